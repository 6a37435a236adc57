// The accounts file of the standalone test server: one command per line, "#" comments.
//   account UIN PASSWORD [echo]   starts an account; the lines below belong to it
//   nick TEXT                     the nick of its details
//   notes TEXT                    the notes of its details
//   group ID NAME
//   contact UIN GROUP ITEM [NICK]
//   awaiting UIN GROUP ITEM [NICK]   a contact that still awaits authorization
//   privacy ITEM MODE
//   parts N...                    items per 13/06 part
//   offline FROM TEXT             a message waiting for the account
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts.h"

namespace vastren::testserver {

struct AccountsFile {
    std::vector<Account> accounts;
    std::vector<std::pair<std::string, OfflineMessage>> offline;  // recipient, message
};

// Nothing, with error naming the line, when a line cannot be read.
std::optional<AccountsFile> ParseAccounts(std::string_view text, std::string& error);

}  // namespace vastren::testserver

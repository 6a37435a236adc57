// The accounts file of the standalone test server, and the demo it serves without one.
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

// How an accounts file is written, for the server's help.
extern const char kAccountsFileFormat[];

// Nothing, with error naming the line, when a line cannot be read.
std::optional<AccountsFile> ParseAccounts(std::string_view text, std::string& error);

// The demo account, 100100 with password demo: contacts online in several states, one
// that echoes and types back, one that asks for authorization, one offline with a message
// waiting, and the accounts of those contacts.
AccountsFile DemoAccounts();

}  // namespace vastren::testserver

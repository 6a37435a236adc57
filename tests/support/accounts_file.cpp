#include "accounts_file.h"

#include <charconv>
#include <sstream>

namespace vastren::testserver {

namespace {

constexpr size_t kMaxAccounts = 10000;

std::optional<uint16_t> Number(const std::string& word) {
    uint16_t value = 0;
    const auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (status != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

bool IsUin(const std::string& word) {
    return !word.empty() && word.size() <= 12 &&
           word.find_first_not_of("0123456789") == std::string::npos;
}

// The rest of the line after the words read so far, without the leading blank.
std::string Rest(std::istringstream& words) {
    std::string rest;
    std::getline(words >> std::ws, rest);
    return rest;
}

class Parser {
public:
    bool line(const std::string& text) {
        std::istringstream words(text);
        std::string command;
        if (!(words >> command) || command[0] == '#') {
            return true;
        }
        if (command == "account") {
            return account(words);
        }
        if (file_.accounts.empty()) {
            return false;
        }
        Account& current = file_.accounts.back();
        if (command == "nick" || command == "notes") {
            (command == "nick" ? current.info.nick : current.info.notes) = Rest(words);
            return true;
        }
        if (command == "group") {
            return group(words, current);
        }
        if (command == "contact" || command == "awaiting") {
            return contact(words, current, command == "awaiting");
        }
        if (command == "privacy") {
            return privacy(words, current);
        }
        if (command == "parts") {
            return parts(words, current);
        }
        if (command == "offline") {
            return offline(words, current);
        }
        return false;
    }

    AccountsFile take() { return std::move(file_); }

private:
    bool account(std::istringstream& words) {
        std::string uin, password, flag;
        if (!(words >> uin >> password) || !IsUin(uin) || file_.accounts.size() >= kMaxAccounts) {
            return false;
        }
        Account account(uin, password);
        if (words >> flag) {
            if (flag != "echo") {
                return false;
            }
            account.echo = true;
        }
        file_.accounts.push_back(std::move(account));
        return true;
    }

    static bool group(std::istringstream& words, Account& current) {
        std::string id;
        const std::optional<uint16_t> groupId = (words >> id) ? Number(id) : std::nullopt;
        if (!groupId) {
            return false;
        }
        current.group(*groupId, Rest(words));
        return true;
    }

    static bool contact(std::istringstream& words, Account& current, bool awaiting) {
        std::string uin, group, item;
        if (!(words >> uin >> group >> item) || !IsUin(uin) || !Number(group) || !Number(item)) {
            return false;
        }
        current.contact(uin, *Number(group), *Number(item), Rest(words), awaiting);
        return true;
    }

    static bool privacy(std::istringstream& words, Account& current) {
        std::string item, mode;
        if (!(words >> item >> mode) || !Number(item) || !Number(mode) || *Number(mode) > 0xFF) {
            return false;
        }
        current.privacy(*Number(item), static_cast<uint8_t>(*Number(mode)));
        return true;
    }

    static bool parts(std::istringstream& words, Account& current) {
        current.listParts.clear();
        std::string count;
        while (words >> count) {
            if (!Number(count) || *Number(count) == 0 || current.listParts.size() >= 100) {
                return false;
            }
            current.listParts.push_back(*Number(count));
        }
        return true;
    }

    bool offline(std::istringstream& words, const Account& current) {
        std::string from;
        if (!(words >> from) || !IsUin(from)) {
            return false;
        }
        file_.offline.emplace_back(current.uin, OfflineMessage{from, Rest(words)});
        return true;
    }

    AccountsFile file_;
};

}  // namespace

std::optional<AccountsFile> ParseAccounts(std::string_view text, std::string& error) {
    Parser parser;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!parser.line(line)) {
            error = "line " + std::to_string(number) + ": " + line;
            return std::nullopt;
        }
    }
    return parser.take();
}

}  // namespace vastren::testserver

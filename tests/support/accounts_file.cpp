/*
 * Turns the text of an accounts file into accounts and the messages waiting for them, one line at
 * a time. ParseAccounts hands each line to a Parser, which picks a handler by the first word and
 * collects the results in one AccountsFile. A line changes the account started last, so an account
 * line has to come before the lines that describe it. The first line that cannot be read ends the
 * parse, and everything read before it is dropped. The demo accounts are built-in text that takes
 * the same path.
 */
#include "accounts_file.h"

#include <charconv>
#include <sstream>

namespace vastren::testserver {

// The parser does not use this text, so a command or flag added to Parser has to be described here
// by hand.
const char kAccountsFileFormat[] =
    "One command per line; blank lines and lines that start with # are skipped.\n"
    "  account UIN PASSWORD [FLAG...]  starts an account; the lines below belong to it.\n"
    "                                  Flags: echo (always online, answers every message\n"
    "                                  with the same text), online (always online, takes\n"
    "                                  messages and drops them), typing (always online,\n"
    "                                  answers each typing notice with its own)\n"
    "  nick TEXT                       the nick in its details\n"
    "  notes TEXT                      the notes in its details\n"
    "  status WORD                     the status it shows while always online: online,\n"
    "                                  away, na, occupied, dnd or free\n"
    "  asks TEXT                       asks for authorization with TEXT whenever an\n"
    "                                  account that lists it logs in\n"
    "  group ID NAME                   a group of its server-stored list (ID 0-65535)\n"
    "  contact UIN GROUP ITEM [NICK]   a contact in group GROUP, item number ITEM\n"
    "  awaiting UIN GROUP ITEM [NICK]  a contact that still awaits authorization\n"
    "  privacy ITEM MODE               the privacy item; MODE 1 allow all, 2 block all,\n"
    "                                  3 allow the permit list, 4 block the deny list,\n"
    "                                  5 allow contacts\n"
    "  parts N...                      items per 13/06 reply part; the rest in a last one\n"
    "  offline FROM TEXT               a message from FROM waiting for the account\n";

namespace {

// An account line that comes when this many accounts are held fails like any other unreadable
// line.
constexpr size_t kMaxAccounts = 10000;

// The owner of the demo has to stay first, and each other account has to be in its list: the demo
// test takes the front account as the owner and looks the rest up there. The offline line stands
// under 100100, which makes 100100 the recipient and 100600 the sender.
constexpr char kDemo[] =
    "account 100100 demo\n"
    "nick Demo\n"
    "group 1 Friends\n"
    "group 2 Work\n"
    "contact 100200 1 11 Alice\n"
    "contact 100300 1 12 Bob\n"
    "contact 100500 1 13 Dave\n"
    "contact 100600 1 14 Frank\n"
    "awaiting 100400 2 21 Carol\n"
    "contact 100999 2 22 Echo\n"
    "contact 100700 2 23 Grace\n"
    "offline 100600 Hello! I wrote this while you were offline.\n"
    "account 100200 demo online\n"
    "nick Alice\n"
    "status free\n"
    "account 100300 demo online\n"
    "nick Bob\n"
    "status away\n"
    "account 100500 demo online\n"
    "nick Dave\n"
    "asks Hi, this is Dave. May I add you to my list?\n"
    "account 100700 demo online\n"
    "nick Grace\n"
    "status occupied\n"
    "account 100400 demo\n"
    "nick Carol\n"
    "account 100600 demo\n"
    "nick Frank\n"
    "account 100999 echo echo typing\n"
    "nick Echo\n"
    "notes Answers every message with the same text, and types when you type.\n";

// The match is exact, case included. An unknown word gives nothing rather than 0, because 0 is a
// real status here, the one for online.
std::optional<uint16_t> StatusNamed(const std::string& word) {
    constexpr std::pair<const char*, uint16_t> kStatuses[] = {
        {"online", 0x0000},   {"away", 0x0001}, {"na", 0x0005},
        {"occupied", 0x0011}, {"dnd", 0x0013},  {"free", 0x0020}};
    for (const auto& [name, status] : kStatuses) {
        if (word == name) {
            return status;
        }
    }
    return std::nullopt;
}

// The whole word has to be a decimal number from 0 to 65535. The check on end refuses "12x", where
// from_chars stops after 12; "70000" fails as out of range, and an empty word or a sign as no
// number.
std::optional<uint16_t> Number(const std::string& word) {
    uint16_t value = 0;
    const auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (status != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// One to twelve digits. The UIN stays text from here on, so leading zeros count: 007 and 7 are
// different accounts.
bool IsUin(const std::string& word) {
    return !word.empty() && word.size() <= 12 &&
           word.find_first_not_of("0123456789") == std::string::npos;
}

// The rest of the line after the words read so far, without the leading blank.
std::string Rest(std::istringstream& words) {
    // When no words are left, getline fails and rest stays empty, so a missing text and an empty
    // one look the same to the caller. Blanks at the end of the text are kept.
    std::string rest;
    std::getline(words >> std::ws, rest);
    return rest;
}

// Keeps the file built so far between lines. A handler may already have changed the current
// account when it returns false, as status and parts do, so the result is of no use after a failed
// line.
class Parser {
public:
    // Returns false for a line that cannot be read. The command is read as a word, so blanks
    // before it, or before a #, make no difference.
    bool line(const std::string& text) {
        std::istringstream words(text);
        std::string command;
        if (!(words >> command) || command[0] == '#') {
            return true;
        }
        if (command == "account") {
            return account(words);
        }
        // Every command below needs an account to work on, and back() on an empty vector is
        // undefined.
        if (file_.accounts.empty()) {
            return false;
        }
        // The reference stays valid for the rest of the call, because the one command that grows
        // the vector has returned above.
        Account& current = file_.accounts.back();
        // A second nick or notes line replaces the first, and a line without text leaves the field
        // empty.
        if (command == "nick" || command == "notes") {
            (command == "nick" ? current.info.nick : current.info.notes) = Rest(words);
            return true;
        }
        if (command == "asks") {
            // Empty text is refused because an empty asksAuthorization stands for an account that
            // does not ask.
            current.asksAuthorization = Rest(words);
            return !current.asksAuthorization.empty();
        }
        if (command == "status") {
            std::string word;
            // A missing word and an unknown one both end up as nothing, and so as a failed line.
            const std::optional<uint16_t> status =
                (words >> word) ? StatusNamed(word) : std::nullopt;
            current.status = status.value_or(0);
            return status.has_value();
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

    // Moves the result out, so it has to be the last call on the parser.
    AccountsFile take() { return std::move(file_); }

private:
    bool account(std::istringstream& words) {
        std::string uin, password, flag;
        // The password is a single word: in "account 1 my pw" the password is "my", and "pw" then
        // fails as an unknown flag.
        if (!(words >> uin >> password) || !IsUin(uin) || file_.accounts.size() >= kMaxAccounts) {
            return false;
        }
        // Built apart from the list and added after its last flag, so a bad flag leaves no
        // half-read account behind.
        Account account(uin, password);
        while (words >> flag) {
            if (flag == "echo") {
                account.echo = true;
            } else if (flag == "typing") {
                account.typesBack = true;
            } else if (flag != "online") {
                return false;
            }
            // Reached for each accepted flag, since echo and typing imply online: "echo" alone
            // sets both echo and online.
            account.online = true;
        }
        file_.accounts.push_back(std::move(account));
        return true;
    }

    // The name is the rest of the line and may hold blanks: "group 1 Good friends" gives group 1
    // the name "Good friends".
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
        // Both numbers are checked here so that they can be dereferenced below. The nick is
        // optional and comes out empty when left off.
        if (!(words >> uin >> group >> item) || !IsUin(uin) || !Number(group) || !Number(item)) {
            return false;
        }
        current.contact(uin, *Number(group), *Number(item), Rest(words), awaiting);
        return true;
    }

    static bool privacy(std::istringstream& words, Account& current) {
        std::string item, mode;
        // The mode has to fit in one byte, or the cast below would cut it: 300 passes Number but
        // would become 44.
        if (!(words >> item >> mode) || !Number(item) || !Number(mode) || *Number(mode) > 0xFF) {
            return false;
        }
        current.privacy(*Number(item), static_cast<uint8_t>(*Number(mode)));
        return true;
    }

    static bool parts(std::istringstream& words, Account& current) {
        // A later parts line replaces an earlier one. Without numbers the sizes stay empty, which
        // sends the list in one piece.
        current.listParts.clear();
        std::string count;
        while (words >> count) {
            // A part of 0 items is refused, and so is a 101st size.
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
        // The recipient is stored by its UIN, not by a reference to the account, which could move
        // as the vector grows.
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

// A mistake in kDemo would give an empty file here without any message; the demo test catches that
// by asking for at least one account.
AccountsFile DemoAccounts() {
    std::string error;
    return ParseAccounts(kDemo, error).value_or(AccountsFile{});
}

}  // namespace vastren::testserver

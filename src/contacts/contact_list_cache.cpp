#include "contacts/contact_list_cache.h"

#include <pugixml.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "contacts/contact_list.h"
#include "foundation/text.h"
#include "history/history.h"
#include "platform/file_replace.h"
#include "platform/file_retry.h"

namespace vastren {
namespace {

// Far above any real list; a larger file is not read at all.
constexpr int64_t kMaxCacheFileBytes = 16 * 1024 * 1024;

// Keeps carriage returns inside texts: an outgoing text may hold CR LF line ends.
constexpr unsigned kParseOptions =
    (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single;

bool IsAscii(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// UINs, and many names, are ASCII, which is its own UTF-8: a save of a long list
// converts them without the two passes of the general conversion.
std::string Utf8(const s_ptr<std::u16string>& text) {
    if (!text) {
        return {};
    }
    if (IsAscii(*text)) {
        return std::string(text->begin(), text->end());
    }
    return WideToUtf8(*text);
}

// The attribute texts of one save, converted in a single reused buffer so that a long
// list needs no allocation per attribute. Each result holds until the next one.
class Utf8Scratch {
public:
    const char* Of(const s_ptr<std::u16string>& text) {
        if (!text) {
            buffer_.clear();
        } else if (IsAscii(*text)) {
            buffer_.assign(text->begin(), text->end());
        } else {
            buffer_ = WideToUtf8(*text);
        }
        return buffer_.c_str();
    }

private:
    std::string buffer_;
};

void SetAttribute(pugi::xml_node element, const char* name, const char* value) {
    element.append_attribute(name).set_value(value);
}

void SetAttribute(pugi::xml_node element, const char* name, const std::string& value) {
    SetAttribute(element, name, value.c_str());
}

void AppendContact(pugi::xml_node parent, const Buddy& contact, Utf8Scratch& scratch) {
    const BuddyState state = contact.State();
    pugi::xml_node element = parent.append_child("Contact");
    SetAttribute(element, "ID", std::to_string(state.itemId));
    SetAttribute(element, "UIN", scratch.Of(state.uin));
    if (state.name) {
        SetAttribute(element, "Name", scratch.Of(state.name));
    }
    if (state.awaitingAuthorization) {
        SetAttribute(element, "NotAuth", "1");
    }
    if (!IsEmptyText(state.outgoingText)) {
        element.append_child("Cache")
            .append_child(pugi::node_pcdata)
            .set_value(Utf8(state.outgoingText).c_str());
    }
}

void BuildDocument(ContactList& list, pugi::xml_node root) {
    const auto guard = list.Lock();
    const t_ptr<BuddyList> all = list.AllContacts();
    const t_ptr<GroupList> groups = list.Groups();
    const std::vector<const Buddy*> listed = all->MemberAddresses();
    Utf8Scratch scratch;
    for (int32_t g = 0; g < groups->Count(); ++g) {
        const t_ptr<Group> group = groups->At(g);
        pugi::xml_node element = root.append_child("Group");
        SetAttribute(element, "ID", std::to_string(group->Id()));
        SetAttribute(element, "Name", Utf8(group->Name()));
        const t_ptr<BuddyList> members = group->Members();
        for (int32_t i = 0; i < members->Count(); ++i) {
            const t_ptr<Buddy> member = members->At(i);
            // UINs are unique among all contacts, so a member that is one of them is
            // the contact its UIN finds.
            if (std::binary_search(listed.begin(), listed.end(), member.get(), std::less<>())) {
                AppendContact(element, *member, scratch);
            } else if (const t_ptr<Buddy> contact = all->FindByUin(member->UinText())) {
                AppendContact(element, *contact, scratch);
            }
        }
    }
    for (int32_t i = 0; i < all->Count(); ++i) {
        if (const t_ptr<Buddy> contact = all->At(i); contact->GroupId() == 0) {
            AppendContact(root, *contact, scratch);
        }
    }
}

struct StringWriter : pugi::xml_writer {
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
    std::string out;
};

// A decimal number as the C run-time reads one: blanks, a sign, then leading digits.
int64_t ParseDecimal(const char* text) {
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = std::min<int64_t>(value * 10 + (*text - '0'), INT32_MAX);
    }
    return negative ? -value : value;
}

std::optional<std::u16string> Attribute(pugi::xml_node element, const char* name) {
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) {
        return std::nullopt;
    }
    return Utf8ToWide(attribute.value());
}

// "Name", or "HName" in place of an empty or missing one.
s_ptr<std::u16string> ReadName(pugi::xml_node element) {
    std::optional<std::u16string> name = Attribute(element, "Name");
    if (!name || name->empty()) {
        if (const std::optional<std::u16string> hex = Attribute(element, "HName")) {
            name = DecodeHexName(*hex);
        }
    }
    return name ? make_s<std::u16string>(std::move(*name)) : nullptr;
}

// All text below a node, as the DOM's text property gives it. Walked without
// recursion, so deep nesting in a hostile file cannot exhaust the stack.
std::string TextOf(pugi::xml_node node) {
    std::string text;
    pugi::xml_node at = node.first_child();
    while (at) {
        if (at.type() == pugi::node_pcdata || at.type() == pugi::node_cdata) {
            text += at.value();
        }
        if (at.first_child()) {
            at = at.first_child();
            continue;
        }
        while (at && at != node && !at.next_sibling()) {
            at = at.parent();
        }
        if (!at || at == node) {
            break;
        }
        at = at.next_sibling();
    }
    return text;
}

// pugixml accepts several top-level elements; a well-formed document has one.
bool IsWellFormedTop(const pugi::xml_document& document) {
    int elements = 0;
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            ++elements;
        } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            return false;
        }
    }
    return elements == 1;
}

bool NameIs(pugi::xml_node node, std::string_view upper) {
    const std::string_view name = node.name();
    return name.size() == upper.size() &&
           std::equal(name.begin(), name.end(), upper.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
           });
}

// The contacts of the file with the ids of the groups they are listed in, added to the
// list together once the file is read: one sort instead of a search and a shift each.
using ReadContacts = std::vector<std::pair<t_ptr<Buddy>, uint16_t>>;

void ReadContact(ContactList& list, pugi::xml_node element, uint16_t groupId, ReadContacts& read) {
    const std::optional<std::u16string> uin = Attribute(element, "UIN");
    if (!uin) {
        return;
    }
    const pugi::xml_attribute id = element.attribute("ID");
    const auto itemId = static_cast<uint16_t>(id ? ParseDecimal(id.value()) : 0);
    const t_ptr<Buddy> contact = list.CreateContact(itemId, *uin, ReadName(element));
    contact->SetAwaitingAuthorization(std::string_view(element.attribute("NotAuth").value()) ==
                                      "1");
    if (const pugi::xml_node cache = element.child("Cache")) {
        contact->SetOutgoingText(make_s<std::u16string>(Utf8ToWide(TextOf(cache))));
    }
    // A repeated UIN would put a second contact under the same key; the first stays.
    read.emplace_back(contact, groupId);
}

void ReadGroup(ContactList& list, pugi::xml_node element, ReadContacts& read) {
    const pugi::xml_attribute id = element.attribute("ID");
    if (!id) {
        return;
    }
    const auto groupId = static_cast<int16_t>(static_cast<uint16_t>(ParseDecimal(id.value())));
    list.Groups()->Append(make_t<Group>(groupId, ReadName(element)));
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            ReadContact(list, child, static_cast<uint16_t>(groupId), read);
        }
    }
}

}  // namespace

std::string ContactListCachePath(const std::string& directory, const std::u16string& uin) {
    return directory + SafeFileName(uin) + ".xml";
}

std::u16string DecodeHexName(const std::u16string& hex) {
    std::u16string name;
    unsigned unit = 0;
    int digits = 0;
    for (const char16_t c : hex) {
        const int value = HexDigitValue(c);
        if (value < 0) {
            continue;
        }
        unit = (unit << 4) | static_cast<unsigned>(value);
        if (++digits == 4) {
            name.push_back(static_cast<char16_t>(unit));
            unit = 0;
            digits = 0;
        }
    }
    return name;
}

std::string SerializeContactListCache(ContactList& list) {
    pugi::xml_document document;
    BuildDocument(list, document.append_child("ContactList"));
    StringWriter writer;
    document.save(writer, "",
                  pugi::format_raw | pugi::format_no_declaration | pugi::format_write_bom,
                  pugi::encoding_utf16_le);
    return std::move(writer.out);
}

bool ParseContactListCache(ContactList& list, std::span<const uint8_t> fileBytes) {
    const auto guard = list.Lock();
    list.Clear();
    if (fileBytes.size() <= 2) {
        return true;  // nothing but the byte order mark: nothing lost
    }
    // The byte order mark is skipped unread; the text ends at its first NUL.
    std::u16string text;
    text.reserve((fileBytes.size() - 2) / 2);
    for (size_t at = 2; at + 1 < fileBytes.size(); at += 2) {
        const auto unit = static_cast<char16_t>(fileBytes[at] | (fileBytes[at + 1] << 8));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(
        text.data(), text.size() * sizeof(char16_t), kParseOptions, pugi::encoding_utf16_le);
    if (!parsed || !IsWellFormedTop(document)) {
        return false;
    }
    const pugi::xml_node root = document.document_element();
    ReadContacts read;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (NameIs(child, "GROUP")) {
            ReadGroup(list, child, read);
        } else if (NameIs(child, "CONTACT")) {
            ReadContact(list, child, 0, read);
        }
    }
    list.AddContacts(read);
    return true;
}

void SaveContactListCache(ContactList& list, const std::string& path) {
    const std::string bytes = SerializeContactListCache(list);
    // Written beside the old cache and renamed over it, so a save cut short never leaves
    // a truncated cache behind.
    ReplaceFileContent(path, bytes.data(), static_cast<int64_t>(bytes.size()), 0600,
                       SharingRetry{});
}

CacheLoad LoadContactListCache(ContactList& list, const std::string& path) {
    const auto guard = list.Lock();
    list.Clear();
    File file = File::open(path, FileAccess::Read, FileShare::None, FileCreate::OpenAlways);
    if (!file.isOpen()) {
        return CacheLoad::Loaded;
    }
    const int64_t size = file.size();
    if (size >= 0 && size <= 2) {
        return CacheLoad::Loaded;
    }
    if (size < 0 || size > kMaxCacheFileBytes) {
        return CacheLoad::Damaged;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const int64_t read = file.read(bytes.data(), size);
    file.close();
    if (read != size) {
        return CacheLoad::Damaged;
    }
    return ParseContactListCache(list, bytes) ? CacheLoad::Loaded : CacheLoad::Damaged;
}

std::optional<std::string> KeepDamagedCache(const std::string& path) {
    constexpr int kMaxKept = 100;
    for (int n = 1; n <= kMaxKept; ++n) {
        const std::string kept = path + ".damaged" + (n == 1 ? "" : "." + std::to_string(n));
        if (!PathExists(kept)) {
            return RenameFile(path, kept) ? std::optional<std::string>(kept) : std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace vastren

// The per-account cache of groups and contacts: "<UIN>.xml" in the program directory,
// UTF-16LE XML behind a byte order mark.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vastren {

class ContactList;

// The directory followed by the UIN (made safe when it is not all digits) and ".xml".
std::string ContactListCachePath(const std::string& directory, const std::u16string& uin);

// The whole file for the list: FF FE and the document in UTF-16LE.
std::string SerializeContactListCache(ContactList& list);
// Replaces the list's groups and contacts with those of a file's bytes. Damaged input
// loads what can be read, or nothing; false when the bytes hold no contact list at all.
bool ParseContactListCache(ContactList& list, std::span<const uint8_t> fileBytes);

// A file that cannot be written leaves the change unsaved, without a report.
void SaveContactListCache(ContactList& list, const std::string& path);
enum class CacheLoad { Loaded, Damaged };
// A missing file is created empty; any failure leaves the list empty. A file that holds
// something but no contact list is damaged: the caller must not save over it.
CacheLoad LoadContactListCache(ContactList& list, const std::string& path);
// Moves a damaged cache aside to "<path>.damaged" (or ".damaged.2" and on, never over an
// earlier one); the new name, or nothing when it could not be moved.
std::optional<std::string> KeepDamagedCache(const std::string& path);

// A name given as four hex digits per UTF-16 code unit; other characters are skipped
// and a trailing group of fewer than four digits is dropped.
std::u16string DecodeHexName(const std::u16string& hex);

}  // namespace vastren

/*
 * Keeps at most one window per UIN text, made on first request and held as a plain pointer that is
 * not deleted here.
 */
#include "contacts/chat_window_registry.h"

#include "contacts/buddy.h"

namespace vastren {

IChatWindow* ChatWindowRegistry::FindOrCreate(ContactList& list, const t_ptr<Buddy>& contact) {
    if (IChatWindow* window = Find(contact->UinText())) {
        return window;
    }
    IChatWindow* window = factory_ ? factory_->CreateChatWindow(list, contact) : nullptr;
    // A null result is not stored, so the next call for this UIN asks the factory again.
    if (window) {
        windows_[contact->UinText()] = window;
    }
    return window;
}

IChatWindow* ChatWindowRegistry::Find(const std::u16string& uin) const {
    const auto found = windows_.find(uin);
    return found != windows_.end() ? found->second : nullptr;
}

}  // namespace vastren

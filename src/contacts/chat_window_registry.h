// The open chat windows of a list, one per contact, and what the model needs of them,
// so that the model does not depend on UI code.
#pragma once

#include <map>
#include <string>

namespace vastren {

class Buddy;
class ContactList;
template <typename T>
class t_ptr;

// An open chat window as the registry sees it. The window framework owns the window;
// the window calls ContactList::ForgetChatWindow when it closes.
class IChatWindow {
public:
    virtual ~IChatWindow() = default;
    virtual void ShowAndBringToTop() = 0;
};

class IChatWindowFactory {
public:
    virtual ~IChatWindowFactory() = default;
    // Creates the chat window of a contact, titled with its UIN; null when it fails.
    // Called with the list's lock held.
    virtual IChatWindow* CreateChatWindow(ContactList& list, const t_ptr<Buddy>& contact) = 0;
};

// Used under the lock of the list it serves.
class ChatWindowRegistry {
public:
    void SetFactory(IChatWindowFactory* factory) { factory_ = factory; }
    // The contact's window, made by the factory when it has none; null without one.
    IChatWindow* FindOrCreate(ContactList& list, const t_ptr<Buddy>& contact);
    void Forget(const std::u16string& uin) { windows_.erase(uin); }
    IChatWindow* Find(const std::u16string& uin) const;

private:
    std::map<std::u16string, IChatWindow*> windows_;
    IChatWindowFactory* factory_ = nullptr;
};

}  // namespace vastren

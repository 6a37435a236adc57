// What the contact list needs of chat windows, so the model does not depend on UI code.
#pragma once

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

}  // namespace vastren

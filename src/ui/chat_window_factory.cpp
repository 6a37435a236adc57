#include "ui/chat_window_factory.h"

#include "contacts/contact_list.h"

namespace vastren {

ChatWindowFactory::ChatWindowFactory(IChainHost* engine, MessageSender sender)
    : engine_(engine),
      sender_(sender ? std::move(sender) : [](ContactList& list, const t_ptr<Buddy>& contact) {
          list.SendMessage(contact);
      }) {}

IChatWindow* ChatWindowFactory::CreateChatWindow(ContactList& list, const t_ptr<Buddy>& contact) {
    // The window map keeps the window alive; the registry holds it plainly.
    const t_ptr<ChatWindow> window =
        ChatWindow::Open(engine_, t_ptr<ContactList>(&list), contact, sender_);
    return window.get();
}

}  // namespace vastren

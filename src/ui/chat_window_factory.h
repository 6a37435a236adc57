// Makes the chat windows the contact list opens; the main window installs one with
// ContactList::SetChatWindowFactory and keeps it as long as the list may use it.
#pragma once

#include "contacts/chat_window_registry.h"
#include "ui/chat_window.h"

namespace vastren {

class IChainHost;

class ChatWindowFactory : public IChatWindowFactory {
public:
    // Without a sender the list's own send operation carries the messages.
    explicit ChatWindowFactory(IChainHost* engine, MessageSender sender = {});

    IChatWindow* CreateChatWindow(ContactList& list, const t_ptr<Buddy>& contact) override;

private:
    IChainHost* const engine_;
    const MessageSender sender_;
};

}  // namespace vastren

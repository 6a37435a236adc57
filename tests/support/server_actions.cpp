// What tests make the server send on their own, outside the request-answer flow.
#include "server_impl.h"

namespace vastren::testserver {

namespace {

// Runs action on the online session of uin under the lock and wakes the loop to send.
template <typename Action>
bool OnSession(TestServer::Impl& impl, const std::string& uin, Action action) {
    // Held over both the lookup and the action: the server's thread works on the same links under
    // this mutex, and link is a bare pointer into that shared state.
    std::lock_guard lock(impl.mutex);
    Link* link = impl.session(uin);
    // With no online session nothing is sent and the loop is not woken. A true result means that
    // the action ran, not that the client has received anything.
    if (!link || !link->online) {
        return false;
    }
    action(impl, *link);
    impl.changed();
    // The loop may be asleep in poll and would otherwise notice the new output only at its next
    // event or time-out.
    impl.wake();
    return true;
}

}  // namespace

// Only the receiver needs a session; from goes straight into the body without a lookup, so a test
// can use a sender that has no account. Request id 0 is used here and in the senders below, as no
// client request is being answered. Capturing by reference is fine because OnSession runs the
// lambda before it returns.
bool TestServer::sendChannel1(const std::string& to, const std::string& from,
                              const std::string& text, bool unicode, uint64_t cookie) {
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) {
        impl.sendSnac(link, 0x0004, 0x0007, 0,
                      Channel1MessageBody(cookie, from, 0, TextFragments(text, unicode)));
    });
}

// Goes out under the same 04/07 as channel 1; the difference lies wholly in the body.
bool TestServer::sendChannel2(const std::string& to, const std::string& from,
                              const std::string& text, bool utf8, uint64_t cookie) {
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) {
        impl.sendSnac(link, 0x0004, 0x0007, 0, Channel2MessageBody(cookie, from, text, utf8));
    });
}

bool TestServer::sendChannel4(const std::string& to, const std::string& from,
                              const std::string& text, uint8_t messageType, uint64_t cookie) {
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) {
        impl.sendSnac(link, 0x0004, 0x0007, 0,
                      Channel4MessageBody(cookie, from, text, messageType));
    });
}

// Status and capabilities come from the arguments, not from a session of uin, so the receiver can
// be told of a state the server itself does not hold.
bool TestServer::sendUserOnline(const std::string& to, const std::string& uin, uint16_t status,
                                bool utf8Capable) {
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) {
        // The relay capability is in every such notice; the UTF-8 one is appended behind it on
        // request.
        Bytes caps = ServerRelayCapability();
        if (utf8Capable) {
            const Bytes utf8 = Utf8Capability();
            caps.insert(caps.end(), utf8.begin(), utf8.end());
        }
        impl.sendSnac(link, 0x0003, 0x000B, 0, UserInfoBlock(uin, status, caps));
    });
}

// Tells only the receiver: a session that uin may have is neither ended nor marked offline.
bool TestServer::sendUserOffline(const std::string& to, const std::string& uin) {
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) {
        impl.sendSnac(link, 0x0003, 0x000C, 0, UserOfflineBody(uin));
    });
}

bool TestServer::sendTyping(const std::string& to, const std::string& from, uint16_t state) {
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) {
        impl.sendSnac(link, 0x0004, 0x0014, 0, TypingBody(from, state));
    });
}

bool TestServer::sendAuthRequest(const std::string& to, const std::string& from,
                                 const std::string& reason) {
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) {
        impl.sendSnac(link, 0x0013, 0x0019, 0, AuthRequestBody(from, reason));
    });
}

// Sends the notice alone; no list is touched here. A test that needs the contact's entry changed
// as well has to call editList.
bool TestServer::sendAuthReply(const std::string& to, const std::string& from, bool granted) {
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) {
        impl.sendSnac(link, 0x0013, 0x001B, 0, AuthReplyBody(from, granted, {}));
    });
}

bool TestServer::sendYouWereAdded(const std::string& to, const std::string& from) {
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) {
        impl.sendSnac(link, 0x0013, 0x001C, 0, YouWereAddedBody(from));
    });
}

// Does not go through OnSession, since an account's list can be edited while nobody is signed on.
// Only the three edit subtypes 08, 09 and 0A pass; any other, or an unknown uin, returns false
// with nothing changed.
bool TestServer::editList(const std::string& uin, uint16_t subtype,
                          const std::vector<SsiItem>& items) {
    if (subtype != 0x0008 && subtype != 0x0009 && subtype != 0x000A) {
        return false;
    }
    const std::lock_guard lock(impl_->mutex);
    if (impl_->accounts.find(uin) == impl_->accounts.end()) {
        return false;
    }
    std::vector<SsiItem> accepted;
    // Fills accepted, so it has to run before the push. The result codes per item are dropped: the
    // call returns true even if items were refused, and only the accepted ones reach the online
    // sessions.
    impl_->applyListEdit(uin, subtype, items, accepted);
    impl_->pushListEdit(uin, subtype, accepted, 0);  // link ids start at 1
    impl_->changed();
    impl_->wake();
    return true;
}

bool TestServer::sendSnac(const std::string& to, uint16_t family, uint16_t subtype, uint16_t flags,
                          uint32_t requestId, const Bytes& body) {
    // The argument order differs between the two calls: flags come before the request id here but
    // last in Impl::sendSnac. Both are integers, so a mix-up would compile.
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) {
        impl.sendSnac(link, family, subtype, requestId, body, flags);
    });
}

// Builds no frame or SNAC header, so the caller supplies whole frames, or broken ones on purpose.
bool TestServer::sendRaw(const std::string& to, const Bytes& bytes) {
    return OnSession(*impl_, to, [&](Impl& impl, Link& link) { impl.sendRaw(link, bytes); });
}

// The channel-4 frame is queued first and the close is set to follow the flush; the other way
// round the client might not get the reason.
bool TestServer::disconnect(const std::string& uin, uint16_t reason) {
    return OnSession(*impl_, uin, [&](Impl& impl, Link& link) {
        impl.sendFrame(link, 4, DisconnectPayload(reason));
        impl.closeAfterFlush(link);
    });
}

bool TestServer::closeSession(const std::string& uin, bool abort) {
    return OnSession(*impl_, uin, [&](Impl& impl, Link& link) {
        // Just sets a flag for the loop, which is woken when the action returns; the descriptor is
        // not closed here because the loop's thread may be polling it. The other branch lets
        // queued output go out first.
        if (abort) {
            link.abort = true;
        } else {
            impl.closeAfterFlush(link);
        }
    });
}

}  // namespace vastren::testserver

// Sending with both confirmation modes and their time-outs, receiving online and
// offline messages, storing them and announcing them.
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/scoped_env.h"
#include "engine/events.h"
#include "messaging_fixture.h"
#include "protocol/family04.h"
#include "unwritable_folder.h"

namespace vastren::testing::messaging {
namespace {

using testserver::ReadMessageText;
using testserver::ReadOutgoingMessage;

// The EXPECT macros are used because the ASSERT ones need a function returning void. A missing or
// unreadable message therefore falls through to cookie 0 instead of dereferencing an empty
// optional, and the failure is still recorded. Call it while exactly one message has gone out
// since the posted events were last cleared.
uint64_t SentCookie(const FakeEngine& engine) {
    const std::vector<SentSnac> sent = SentSnacs(engine);
    EXPECT_EQ(sent.size(), 1U);
    const auto message = sent.empty() ? std::nullopt : ReadOutgoingMessage(sent.front().body);
    EXPECT_TRUE(message.has_value());
    return message ? message->cookie : 0;
}

// The third SYSTEMTIME field is the day of the week, left at 0, so the time reads 22 December
// 2026, 10:30:00. The presence and recipient fields are not touched here; tests that depend on
// them set them on the returned message.
t_ptr<ICQMessage> Message(const std::u16string& from, const std::u16string& text) {
    auto message = make_t<ICQMessage>();
    message->senderUin = from;
    message->text = text;
    message->time = SYSTEMTIME{2026, 12, 0, 22, 10, 30, 0, 0};
    return message;
}

// ---- Sending ----

TEST_F(MessagingTest, AcknowledgedMessageIsStoredAndReported) {
    UseSendingAck(true);
    const t_ptr<Buddy> contact = ContactWithText(u"2000", u"hello");
    list->SendMessage(contact);

    const uint64_t cookie = SentCookie(engine);
    const auto sent = ReadOutgoingMessage(SentSnacs(engine).front().body);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->recipient, "2000");
    EXPECT_EQ(sent->channel, 1);
    {
        // The guard lives in its own block so that the lock is released before the list is used
        // again. With acknowledgement on, the wait is filed under the cookie and nothing is filed
        // under the frame serial.
        const auto guard = list->Lock();
        EXPECT_EQ(list->Pending().uinByCookie.count(cookie), 1U);
        EXPECT_TRUE(list->Pending().uinBySerial.empty());
    }
    EXPECT_TRUE(HistoryOf(u"2000").empty()) << "nothing is stored before the confirmation";

    // The serial is the right one for this message, so the call would confirm it if the mode were
    // not looked at.
    list->MessageFrameWritten(static_cast<int32_t>(SentSnacs(engine).front().serial));
    EXPECT_TRUE(contact->Sending()) << "a written frame does not confirm in this mode";

    list->MessageAcknowledged(cookie);
    EXPECT_FALSE(contact->Sending());
    EXPECT_TRUE(IsEmptyText(contact->OutgoingText()));
    const auto records = HistoryOf(u"2000");
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]->incoming, 0);
    EXPECT_EQ(*records[0]->text, u"hello");
    const auto reports = PostedOf<EventMessageSent>(engine);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(*reports[0]->uin(), u"2000");
    EXPECT_EQ(*reports[0]->line(), u"hello");
    {
        // The cookie must leave both maps together. A timer left behind would later report a
        // failure for a message already stored and reported as sent.
        const auto guard = list->Lock();
        EXPECT_TRUE(list->Pending().uinByCookie.empty());
        EXPECT_TRUE(list->Pending().timerByCookie.empty());
    }
    Advance(kAckTimeoutMs);
    EXPECT_TRUE(PostedOf<EventMessageNotSent>(engine).empty()) << "its time-out finds nothing";
}

// The limit is checked from both sides: at 14,999 ms the message is still being sent, and one
// millisecond later it is reported as not sent. The text stays with the contact, so the user can
// send it again.
TEST_F(MessagingTest, UnacknowledgedMessageTimesOutAfterFifteenSecondsAndKeepsItsText) {
    UseSendingAck(true);
    const t_ptr<Buddy> contact = ContactWithText(u"2000", u"are you there");
    list->SendMessage(contact);
    const uint64_t cookie = SentCookie(engine);

    list->MessageAcknowledged(cookie + 1);  // somebody else's cookie
    Advance(kAckTimeoutMs - 1);
    EXPECT_TRUE(contact->Sending());
    EXPECT_TRUE(PostedOf<EventMessageNotSent>(engine).empty());

    Advance(1);
    ASSERT_EQ(PostedOf<EventMessageNotSent>(engine).size(), 1U);
    EXPECT_EQ(*PostedOf<EventMessageNotSent>(engine)[0]->uin(), u"2000");
    EXPECT_FALSE(contact->Sending());
    EXPECT_EQ(*contact->OutgoingText(), u"are you there");

    Advance(1000);
    // The wait ended at 15 s, so this confirmation finds no message to belong to. If it were
    // accepted, the user would be told both that the message failed and that it was sent, and the
    // history would hold a text that is still waiting to be sent.
    list->MessageAcknowledged(cookie);  // 16 s after sending
    EXPECT_TRUE(PostedOf<EventMessageSent>(engine).empty());
    EXPECT_TRUE(HistoryOf(u"2000").empty());
    EXPECT_EQ(*contact->OutgoingText(), u"are you there");
}

// A refusal is matched by the request id of the SNAC, not by the cookie that an acknowledgement
// carries. Two messages are under way so that a refusal ending too much would show on the second
// one.
TEST_F(MessagingTest, ServerRefusalEndsOnlyItsOwnMessageAtOnceWithTheReason) {
    UseSendingAck(true);
    const t_ptr<Buddy> refused = ContactWithText(u"2000", u"to nobody");
    const t_ptr<Buddy> other = ContactWithText(u"3000", u"to a friend");
    list->SendMessage(refused);
    list->SendMessage(other);
    const std::vector<SentSnac> sent = SentSnacs(engine);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_NE(sent[0].requestId, sent[1].requestId) << "each message can be told apart";

    // Flipping one bit gives an id that is certain to differ from the refused message's own.
    list->MessageRefused(sent[0].requestId ^ 0x40000000, u"no");  // nobody's request
    EXPECT_TRUE(refused->Sending());
    list->MessageRefused(sent[0].requestId, u"the contact is unknown");
    EXPECT_FALSE(refused->Sending());
    EXPECT_TRUE(other->Sending());
    ASSERT_EQ(PostedOf<EventMessageNotSent>(engine).size(), 1U);
    EXPECT_EQ(*PostedOf<EventMessageNotSent>(engine)[0]->uin(), u"2000");
    EXPECT_EQ(PostedOf<EventMessageNotSent>(engine)[0]->reason(), u"the contact is unknown");
    EXPECT_EQ(*refused->OutgoingText(), u"to nobody");
    // The event carries the bare reason, while the notice only has to contain it within its own
    // wording.
    ASSERT_TRUE(list->Notice());
    EXPECT_NE(list->Notice()->find(u"the contact is unknown"), std::u16string::npos);

    Advance(kAckTimeoutMs);
    // One report came from the refusal and one from the second message's time-out. A count of 3
    // would mean that the refused message had left its timer running.
    EXPECT_EQ(PostedOf<EventMessageNotSent>(engine).size(), 2U) << "only the other one timed out";
}

TEST_F(MessagingTest, WrittenFrameConfirmsWithoutAckAndTimesOutAfterFiveSeconds) {
    UseSendingAck(false);
    const t_ptr<Buddy> first = ContactWithText(u"2000", u"one");
    const t_ptr<Buddy> second = ContactWithText(u"3000", u"two");
    list->SendMessage(first);
    list->SendMessage(second);
    const std::vector<SentSnac> sent = SentSnacs(engine);
    ASSERT_EQ(sent.size(), 2U);

    // This is the first message's true cookie, yet it must not confirm anything while
    // acknowledgement is off. Confirmation in this mode comes from the serial of the written
    // frame.
    list->MessageAcknowledged(ReadOutgoingMessage(sent[0].body)->cookie);
    list->MessageFrameWritten(static_cast<int32_t>(sent[0].serial) + 1000);  // not a message
    EXPECT_TRUE(first->Sending());

    list->MessageFrameWritten(static_cast<int32_t>(sent[0].serial));
    EXPECT_FALSE(first->Sending());
    ASSERT_EQ(PostedOf<EventMessageSent>(engine).size(), 1U);
    EXPECT_EQ(HistoryOf(u"2000").size(), 1U);

    // The second message was never confirmed, so it runs into the shorter limit: still sending at
    // 4,999 ms, failed at 5,000 ms. The first message's timer would be due at the same moment, so
    // a single report also shows that confirming it ended its wait.
    Advance(kWrittenTimeoutMs - 1);
    EXPECT_TRUE(second->Sending());
    Advance(1);
    ASSERT_EQ(PostedOf<EventMessageNotSent>(engine).size(), 1U);
    EXPECT_EQ(*PostedOf<EventMessageNotSent>(engine)[0]->uin(), u"3000");
    EXPECT_EQ(*second->OutgoingText(), u"two");
    EXPECT_EQ(PostedOf<EventMessageSent>(engine).size(), 1U) << "the confirmed one stays sent";
}

// Two things follow different clocks here. Which confirmation counts is decided by the mode in
// force when it arrives, while the length of the wait is fixed when the message is sent. After the
// switch the right cookie no longer helps, and the failure comes after 5 s plus 10 s, the full 15
// s of the first mode.
TEST_F(MessagingTest, TimeOutFollowsTheModeTheMessageWasSentIn) {
    UseSendingAck(true);
    const t_ptr<Buddy> contact = ContactWithText(u"2000", u"mode");
    list->SendMessage(contact);
    const uint64_t cookie = SentCookie(engine);
    UseSendingAck(false);
    list->MessageAcknowledged(cookie);  // ignored now
    Advance(kWrittenTimeoutMs);
    EXPECT_TRUE(contact->Sending()) << "the old mode's wait still runs";
    Advance(kAckTimeoutMs - kWrittenTimeoutMs);
    EXPECT_EQ(PostedOf<EventMessageNotSent>(engine).size(), 1U);
}

TEST_F(MessagingTest, DetachedListReportsNoTimeOut) {
    const t_ptr<Buddy> contact = ContactWithText(u"2000", u"late");
    list->SendMessage(contact);
    list->Detach();
    // Cleared after detaching, so that events posted before or during Detach do not count. The
    // time then advanced is the longer of the two limits and so covers either sending mode.
    engine.posted.clear();
    Advance(kAckTimeoutMs);
    EXPECT_TRUE(engine.posted.empty());
}

// One contact and text with the charset expected on the wire. Status -1 is offline. Charset 0 also
// covers text in the code page: the Cyrillic case below expects 0 although it is not ASCII.
struct UnicodeCase {
    bool capable;
    int32_t status;
    uint16_t charset;  // 0 = ASCII, 2 = UTF-16
    std::u16string text;
};

TEST_F(MessagingTest, UnicodeForOnlineCapableContactsAndForTextsBeyondTheCodePage) {
    // Cyrillic fits the page 1251, Greek does not.
    const testing::ScopedEnv page("VASTREN_CODEPAGE", "1251");
    // UTF-16 is expected when the contact is both capable and online, whatever the text, and
    // otherwise when the text does not fit the page. So "hi" to a capable contact goes out as 2 at
    // status 0 or 17 but as 0 at status -1, and one Greek word is enough to turn a mixed text into
    // 2.
    const UnicodeCase cases[] = {
        {true, 0, 2, u"hi"},       {true, -1, 0, u"hi"},        {false, 0, 0, u"hi"},
        {false, -1, 0, u"hi"},     {true, 17, 2, u"hi"},        {false, -1, 0, u"Привет"},
        {false, -1, 2, u"Ελλάδα"}, {false, 0, 2, u"hi Ελλάδα"}, {true, -1, 2, u"日本"}};
    for (const UnicodeCase& c : cases) {
        // Without this the messages of earlier rounds would still be counted and the size check
        // below would fail from the second case on.
        engine.posted.clear();
        const t_ptr<Buddy> contact = ContactWithText(u"2000", c.text);
        contact->SetUnicodeCapable(c.capable);
        contact->SetStatus(c.status);
        list->SendMessage(contact);
        const std::vector<SentSnac> sent = SentSnacs(engine);
        ASSERT_EQ(sent.size(), 1U);
        const auto message = ReadOutgoingMessage(sent[0].body);
        ASSERT_TRUE(message);
        const auto fragments = testserver::Find(message->tlvs, 0x0002);
        ASSERT_TRUE(fragments);
        const auto text = ReadMessageText(*fragments);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->charset, c.charset)
            << c.capable << " " << c.status << " " << WideToUtf8(c.text);
    }
}

TEST_F(MessagingTest, TextTooLongForOneMessageIsNotSentAndKept) {
    UseSendingAck(true);
    // Even at one byte for each character the text alone fills the largest SNAC allowed, which
    // leaves no room for the cookie, the recipient and the other fields around it.
    const std::u16string longText(kMaxMessageSnacSize, u'x');
    const t_ptr<Buddy> contact = ContactWithText(u"2000", longText);
    list->SendMessage(contact);
    EXPECT_TRUE(SentSnacs(engine).empty());
    // The failure is reported inside SendMessage, with no time passing. Nothing may then stay
    // pending, or a time-out would report the same message a second time.
    ASSERT_EQ(PostedOf<EventMessageNotSent>(engine).size(), 1U);
    EXPECT_FALSE(contact->Sending());
    EXPECT_EQ(*contact->OutgoingText(), longText);
    const auto guard = list->Lock();
    EXPECT_TRUE(list->Pending().uinByCookie.empty());
    EXPECT_TRUE(list->Pending().timerByCookie.empty());
}

// ---- Receiving ----

TEST_F(MessagingTest, MessageFromStrangerMakesTemporaryUnreadContactAndIsStoredFirst) {
    auto message = Message(u"4000", u"hi there");
    message->hasStatus = true;
    message->senderStatus = 1;
    list->IncomingMessage(message);

    const t_ptr<Buddy> contact = list->FindContact(u"4000");
    ASSERT_TRUE(contact);
    // Item id 0 marks a contact that has no item on the server, which is what makes it temporary.
    EXPECT_EQ(contact->ItemId(), 0);
    EXPECT_FALSE(contact->Name());
    EXPECT_EQ(contact->Status(), 1);
    EXPECT_TRUE(contact->Unread());
    EXPECT_TRUE(contact->Conversation());
    const auto records = HistoryOf(u"4000");
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]->incoming, 1);
    EXPECT_EQ(*records[0]->text, u"hi there");
    // The hour is the one set by Message(), so the record keeps the time the message carries.
    EXPECT_EQ(records[0]->time.wHour, 10);
    // The order matters to whoever handles the events: the list is announced as changed before the
    // message itself is, and once more afterwards.
    EXPECT_EQ(PostedEvents(engine),
              (std::vector<int32_t>{EventContactListUpdated::kType, EventIncomingMessage::kType,
                                    EventContactListUpdated::kType}));
    EXPECT_EQ(PostedOf<EventIncomingMessage>(engine)[0]->message(), message);
}

// Histories keep their files open between appends; messages from many contacts must not
// leave a pair of files open for each of them.
TEST_F(MessagingTest, MessagesFromManyContactsKeepFewFilesOpen) {
    // Counts the descriptors of this process whose link target lies under the test's directory. It
    // depends on the Linux /proc file system. The error_code overload keeps a link that cannot be
    // read from throwing; such an entry is simply not counted.
    const auto openInDirectory = [this] {
        size_t open = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            open += !error && target.starts_with(directory) ? 1 : 0;
        }
        return open;
    };
    // Three times as many contacts as histories that may stay open, written in two full rounds. By
    // the second round the early contacts' files must have been closed to keep the limit, so their
    // next message has to open them again.
    constexpr int kContacts = 3 * static_cast<int>(kOpenHistories);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kContacts; ++i) {
            list->IncomingMessage(Message(u"40" + std::u16string(1, char16_t(u'A' + i)), u"hi"));
        }
    }
    // Counted before the histories are read back below, because reading could change which files
    // are open. The factor 2 stands for the pair of files of each history.
    EXPECT_LE(openInDirectory(), 2 * kOpenHistories);
    for (int i = 0; i < kContacts; ++i) {
        // Two records show that reopening a history appends to it and does not start it afresh.
        EXPECT_EQ(HistoryOf(u"40" + std::u16string(1, char16_t(u'A' + i))).size(), 2U) << i;
    }
}

TEST_F(MessagingTest, OfflineMessageCarriesNoPresence) {
    auto message = Message(u"4000", u"while you were away");
    message->checkRecipient = true;
    message->recipientUin = u"1000";
    // The status is filled in on purpose. Through IncomingMessage, status 0 would show the sender
    // as online, but a stored message says nothing about the present, so the contact must stay at
    // -1.
    message->hasStatus = true;
    message->senderStatus = 0;
    list->OfflineMessage(message);
    EXPECT_EQ(list->FindContact(u"4000")->Status(), -1);
    EXPECT_EQ(HistoryOf(u"4000").size(), 1U);
    // Compared with an online message, the list update ahead of the message is absent.
    EXPECT_EQ(PostedEvents(engine),
              (std::vector<int32_t>{EventIncomingMessage::kType, EventContactListUpdated::kType}));
}

TEST_F(MessagingTest, MessageForAnotherRecipientLeavesNoTrace) {
    auto message = Message(u"4000", u"not yours");
    message->checkRecipient = true;
    message->recipientUin = u"1001";
    // Both ways in must check the recipient: the account is 1000 and the message names 1001. The
    // refusal has to come before anything else happens, so no contact, event or announcement may
    // appear.
    list->OfflineMessage(message);
    list->IncomingMessage(message);
    EXPECT_FALSE(list->FindContact(u"4000"));
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_TRUE(notifier->kinds.empty());

    // Without the check flag the recipient field is not looked at.
    message->checkRecipient = false;
    list->IncomingMessage(message);
    EXPECT_TRUE(list->FindContact(u"4000"));
}

// Messages, presence and direct requests all lead to creating a contact, so each is tried with an
// empty number. A contact without a number must not get into the list by any of these five calls.
TEST_F(MessagingTest, InputWithoutASenderLeavesNoTrace) {
    const auto online = Message(u"", u"from nobody");
    online->hasStatus = true;
    list->IncomingMessage(online);
    list->OfflineMessage(Message(u"", u"stored for nobody"));
    list->UserOnline(u"", {});
    list->ContactOffline(u"");
    list->EnsureContact(u"");
    EXPECT_EQ(list->AllContacts()->Count(), 0);
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_TRUE(notifier->kinds.empty());
}

// The expected kinds add up from 1 for sound and 2 for vibration, so both together give 3. With
// both off the list of kinds is empty: the notifier is not called at all, not called with 0.
struct NotifyCase {
    bool sound;
    bool vibration;
    std::vector<uint32_t> kinds;
};

TEST_F(MessagingTest, AnnouncementFollowsSoundAndVibrationSettings) {
    const NotifyCase cases[] = {
        {true, true, {3}}, {true, false, {1}}, {false, true, {2}}, {false, false, {}}};
    for (const NotifyCase& c : cases) {
        settings.sound = c.sound;
        settings.vibration = c.vibration;
        // The settings were changed behind the list's back, so it has to be told before the next
        // message arrives.
        list->InvalidateSettings();
        notifier->kinds.clear();
        // The sender is the same in each round and its earlier messages are never marked as read,
        // so this also shows that a contact already unread is announced again.
        list->IncomingMessage(Message(u"4000", u"ping"));
        EXPECT_EQ(notifier->kinds, c.kinds) << c.sound << c.vibration;
    }
}

// A file that does not exist gives an empty string, since the stream yields no bytes. The cache
// test below relies on this after it has removed the file. Binary mode keeps the UTF-16 bytes as
// they are.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The UTF-16LE bytes of an ASCII text, as the cache file holds it.
std::string CacheBytes(const std::string& ascii) {
    std::string out;
    for (const char c : ascii) {
        // Each ASCII character is followed by a zero high byte, so "UIN" becomes 55 00 49 00 4E
        // 00. Characters beyond ASCII would come out wrong.
        out += c;
        out += '\0';
    }
    return out;
}

TEST_F(MessagingTest, StrangersReachTheCacheSoonAfterTheyWriteInOneSave) {
    const std::string cache = list->CachePath();
    const std::string before = FileText(cache);
    for (const char16_t* uin : {u"7001", u"7002", u"7003"}) {
        list->IncomingMessage(Message(uin, u"hello"));
    }
    EXPECT_EQ(FileText(cache), before) << "not saved once per message";
    // The save waits on the test's clock, so nothing reaches the file until this step. One step is
    // enough for all three strangers.
    Advance(kCacheSaveDelayMs);
    const std::string after = FileText(cache);
    for (const char* uin : {"7001", "7002", "7003"}) {
        EXPECT_NE(after.find(CacheBytes(std::string("UIN=\"") + uin + "\"")), std::string::npos)
            << uin;
    }
}

// A burst of server lists costs one save once the list has settled; going offline, detaching
// or dropping the list writes a save still waiting at once.
TEST_F(MessagingTest, ServerListReachesTheCacheOnceSettledAndBeforeTheListEnds) {
    const std::string cache = list->CachePath();
    const auto record = [](const std::u16string& uin, uint16_t itemId) {
        auto contact = make_t<SSIRecord>();
        contact->name = uin;
        contact->itemType = kSsiTypeContact;
        contact->itemId = itemId;
        return contact;
    };
    // A way in which a waiting save has to come about; `end` is run after the server lists have
    // been applied.
    struct Way {
        const char* name;
        std::function<void()> end;
    };
    // The lambdas capture by reference, so each acts on the list created in its own round and not
    // on the one that existed when the table was built.
    const Way ways[] = {
        {"settled", [&] { Advance(kCacheSaveDelayMs); }},
        {"offline", [&] { list->AllOffline(); }},
        {"detached", [&] { list->Detach(); }},
        {"dropped", [&] { list.reset(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The old list has to go before the file does. Dropping a list writes a save that is still
        // waiting, so in the other order the removed file could come back with the old content.
        list.reset();
        std::filesystem::remove(cache);
        ContactListOptions options;
        options.directory = directory;
        options.readSettings = [] { return ContactListSettings{}; };
        // With the test's clock the save delay passes only through Advance, so the check before
        // `way.end()` cannot be upset by real time.
        options.clock = &clock;
        list = ContactList::Create(&engine, Text(u"1000"), std::move(options));
        list->ApplyServerList({record(u"5005", 5)});
        // The second list repeats the first contact and adds one. Both must be in the one save, so
        // it has to be made from the latest state.
        list->ApplyServerList({record(u"5005", 5), record(u"5006", 6)});
        EXPECT_EQ(FileText(cache).find(CacheBytes("UIN=\"5005\"")), std::string::npos)
            << "not saved while the list may still change";
        way.end();
        const std::string saved = FileText(cache);
        EXPECT_NE(saved.find(CacheBytes("UIN=\"5005\"")), std::string::npos);
        EXPECT_NE(saved.find(CacheBytes("UIN=\"5006\"")), std::string::npos);
    }
}

TEST_F(MessagingTest, StrangersBeyondTheBoundAreNotListedButTheirMessagesAreStored) {
    for (int i = 0; i < kMaxTemporaryContacts; ++i) {
        // The numbers run upwards from 1100000, the prefix "1" followed by 100000 + i. The
        // assertion also covers the last place: the contact that reaches the bound is still
        // accepted.
        ASSERT_TRUE(list->FindOrCreateContact(u"1" + *IntToWide(100000 + i)));
    }
    // With the list full, a new number arrives by message, by two kinds of presence and by direct
    // request. None may add a contact, but the message must still not be lost.
    list->IncomingMessage(Message(u"99999", u"still kept"));
    list->ContactOnline(u"99998", kStatusOnline, std::nullopt);
    list->ContactOffline(u"99997");
    list->EnsureContact(u"99996");
    EXPECT_EQ(list->AllContacts()->Count(), kMaxTemporaryContacts);
    // No contact exists that could supply this history, so it is opened directly by folder,
    // account and number.
    const auto records = make_t<History>(directory, u"1000", u"99999")->read(0, 5);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1U);
    EXPECT_EQ(*records->front()->text, u"still kept");
    // A listed stranger still gets its messages as before.
    list->IncomingMessage(Message(u"1100000", u"known"));
    EXPECT_EQ(HistoryOf(u"1100000").size(), 1U);
}

// Contacts count as strangers while they have no server item, however they lost it or got
// one: the bound follows every way an item comes or goes.
TEST_F(MessagingTest, StrangerBoundFollowsItemsGivenAndTaken) {
    // Write N for the bound. The steps below move the number of strangers around N, and a new one
    // is accepted only while the number is below N.
    const auto stranger = [](int i) { return u"1" + *IntToWide(100000 + i); };
    SSIRecordList named;
    for (int i = 0; i < kMaxTemporaryContacts; ++i) {
        ASSERT_TRUE(list->FindOrCreateContact(stranger(i)));
        auto record = make_t<SSIRecord>();
        record->name = stranger(i);
        record->itemType = kSsiTypeContact;
        // Counting starts at 1 because item id 0 would mean no item.
        record->itemId = static_cast<uint16_t>(i + 1);
        named.push_back(record);
    }
    EXPECT_FALSE(list->FindOrCreateContact(u"99999")) << "bound reached";

    // The server list gives each of them an item.
    list->ApplyServerList(named);
    // All N contacts have items now, so the count is 0 and this one makes it 1.
    EXPECT_TRUE(list->FindOrCreateContact(u"99999"));
    // A list without them takes the items away again: one more than the bound now.
    list->ApplyServerList({});
    EXPECT_FALSE(list->FindOrCreateContact(u"99998"));
    // This takes the count from N + 1 to N, which is still too many for another.
    list->RemoveContact(list->FindContact(u"99999"));
    EXPECT_FALSE(list->FindOrCreateContact(u"99998")) << "at the bound";
    // An item given in place frees a place; taken again, the place is gone.
    const t_ptr<Buddy> first = list->FindContact(stranger(0));
    first->SetItemId(60);
    // The item given to the first contact leaves N - 1 strangers, and this one fills the place.
    // Removing it and taking the item away again below ends at N once more.
    EXPECT_TRUE(list->FindOrCreateContact(u"99998"));
    list->RemoveContact(list->FindContact(u"99998"));
    first->SetItemId(0);
    EXPECT_FALSE(list->FindOrCreateContact(u"99997"));
    // Another session deletes the item of a listed contact.
    first->SetItemId(60);
    ASSERT_TRUE(list->FindOrCreateContact(u"99997"));
    auto item = make_t<SSIRecord>();
    item->name = stranger(0);
    item->itemType = kSsiTypeContact;
    item->itemId = 60;
    // Before this call the new contact has brought the count to N. Losing the item makes the first
    // contact a stranger again, N + 1, although nobody called SetItemId on it.
    list->ServerItemsChanged(ServerEdit::Delete, {item});
    EXPECT_EQ(first->ItemId(), 0);
    EXPECT_FALSE(list->FindOrCreateContact(u"99996"));
    // Clearing must reset the count along with the contacts, or the emptied list would go on
    // refusing newcomers.
    list->Clear();
    EXPECT_TRUE(list->FindOrCreateContact(u"99996"));
}

class UnwritableHistoryTest : public MessagingTest,
                              public ::testing::WithParamInterface<Unwritable> {};

// More messages than any count per contact would keep, while the folder takes none.
TEST_P(UnwritableHistoryTest, TheUserIsToldAtOnceAndEveryMessageIsStoredOnceItCanBe) {
    UnwritableFolder folder;
    // The blocked path is the account's history folder. A way that cannot be set up on this
    // machine is skipped and not counted as a failure.
    if (!folder.Block(directory + "1000", GetParam())) {
        GTEST_SKIP() << NameOf(GetParam()) << " cannot be set up here";
    }
    constexpr int kMessages = 300;
    list->IncomingMessage(Message(u"4000", u"m0"));
    ASSERT_TRUE(list->Notice());
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(list->Notice()->rfind(u"Cannot save messages", 0), 0U) << "told at once";
    for (int i = 1; i < kMessages; ++i) {
        list->IncomingMessage(Message(u"4000", u"m" + *IntToWide(i)));
    }
    list->IncomingMessage(Message(u"5000", u"other"));
    EXPECT_EQ(list->UnstoredMessages(u"4000").size(), size_t{kMessages});
    EXPECT_TRUE(HistoryOf(u"4000").empty());

    folder.Unblock();
    // No new message arrives here; the retry on the clock alone has to write what is waiting, for
    // both contacts.
    Advance(kUnstoredRetryMs);
    EXPECT_TRUE(list->UnstoredMessages(u"4000").empty());
    EXPECT_TRUE(list->UnstoredMessages(u"5000").empty());
    // The read asks for twice as many records as were sent, so messages written more than once
    // would show in the count. Records come newest first, which puts m0 at the back.
    const auto records = list->FindContact(u"4000")->GetHistory()->read(0, 2 * kMessages);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), size_t{kMessages});
    EXPECT_EQ(*records->back()->text, u"m0");
    EXPECT_EQ(*records->front()->text, u"m299");
    EXPECT_EQ(HistoryOf(u"5000").size(), 1U);
    EXPECT_NE(list->Notice()->find(u"Messages saved again"), std::u16string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ways, UnwritableHistoryTest,
                         ::testing::Values(Unwritable::FileInTheWay, Unwritable::ReadOnly,
                                           Unwritable::FullDisk),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

TEST_F(MessagingTest, MessagesTheHistoryRefusesAreKeptAndWrittenLaterInOrder) {
    UseSendingAck(true);
    // A file where the account's history folder belongs makes every append fail.
    { std::ofstream(directory + "1000") << "blocker"; }
    list->IncomingMessage(Message(u"4000", u"first"));
    EXPECT_TRUE(HistoryOf(u"4000").empty());
    // Waiting messages are listed oldest first, the reverse of how HistoryOf returns records.
    ASSERT_EQ(list->UnstoredMessages(u"4000").size(), 1U);
    EXPECT_EQ(list->UnstoredMessages(u"4000")[0].text, u"first");
    EXPECT_EQ(PostedOf<EventIncomingMessage>(engine).size(), 1U) << "still shown";

    list->SendMessage(ContactWithText(u"4000", u"reply"));
    list->MessageAcknowledged(SentCookie(engine));
    // The confirmation is reported even though the record could not be written; the reply joins
    // the same queue behind the received message.
    ASSERT_EQ(PostedOf<EventMessageSent>(engine).size(), 1U);
    ASSERT_EQ(list->UnstoredMessages(u"4000").size(), 2U);
    EXPECT_FALSE(list->UnstoredMessages(u"4000")[1].incoming);

    std::filesystem::remove(directory + "1000");
    // This message alone sets off the writing, with no time passing. The two waiting ones must go
    // ahead of it, or the history would show them out of order.
    list->IncomingMessage(Message(u"4000", u"second"));
    EXPECT_TRUE(list->UnstoredMessages(u"4000").empty());
    const auto records = HistoryOf(u"4000");  // newest first
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(*records[0]->text, u"second");
    EXPECT_EQ(*records[1]->text, u"reply");
    EXPECT_EQ(records[1]->incoming, 0);
    EXPECT_EQ(*records[2]->text, u"first");
}

}  // namespace
}  // namespace vastren::testing::messaging

// The chat window on the offscreen phone screen: layouts with the settings, history
// paging, sending online and offline, typing notices on a manual clock, smileys, the
// soft keys and incoming messages.
#include <algorithm>
#include <cstdlib>

#include "chat_test_support.h"
#include "contacts/buddy.h"
#include "contacts/status.h"
#include "foundation/text.h"
#include "history/history.h"
#include "platform/file.h"
#include "protocol/family04.h"
#include "ui/chat_window.h"
#include "ui/chat_window_factory.h"
#include "ui/qt/controls.h"

namespace vastren::testing {
namespace {

// Drives ChatWindow through keys, soft keys and window messages, and checks its lines, text box,
// labels and pixels. The engine only records what is posted, so a test plays the other side
// itself: it changes the contact or the list, then hands the matching event over with Deliver or
// ForwardToWindows. Time moves only when a test advances the manual clock. Lines() runs from the
// newest line to the oldest, so expected lists read bottom to top, and tests paint before they
// read it.
constexpr char16_t kBob[] = u"2000";

SYSTEMTIME At(int day, int hour, int minute) {
    SYSTEMTIME time;
    time.wYear = 2007;
    time.wMonth = 3;
    time.wDay = static_cast<uint16_t>(day);
    time.wHour = static_cast<uint16_t>(hour);
    time.wMinute = static_cast<uint16_t>(minute);
    return time;
}

// A null entry becomes a visible marker, so a comparison fails with a readable list instead of a
// crash.
std::vector<std::u16string> Texts(const std::deque<s_ptr<std::u16string>>& lines) {
    std::vector<std::u16string> out;
    for (const auto& line : lines) {
        out.push_back(line ? *line : u"<null>");
    }
    return out;
}

class ChatWindowTest : public WindowTest {
protected:
    // The send operation given to the factory just notes the text. No message reaches the engine
    // this way, and a confirmation has to be acted out by the test. The note dereferences
    // OutgoingText, so the window must have stored the text on the contact before it calls the
    // operation.
    ChatWindowTest()
        : factory_(&engine_, [this](ContactList&, const t_ptr<Buddy>& contact) {
              sentTexts_.push_back(*contact->OutgoingText());
          }) {
        list_->SetChatWindowFactory(&factory_);
        bob_ = AddContact(kBob, u"Bob");
    }
    // The factory is destroyed before the list, which belongs to the base class, so the list must
    // let go of it here.
    ~ChatWindowTest() override { list_->SetChatWindowFactory(nullptr); }

    // Returns the window the list has registered for the contact, new or already open, or null if
    // there is none. The list keeps it; the pointer is useless once the window is closed.
    ChatWindow* OpenChat(const t_ptr<Buddy>& contact) {
        list_->OpenChatWindow(contact);
        Pump();
        return dynamic_cast<ChatWindow*>(list_->FindChatWindow(contact->UinText()));
    }
    ChatWindow* OpenBob() { return OpenChat(bob_); }

    std::u16string BoxText(ChatWindow* chat) { return chat->TextBox()->Text(); }
    std::u16string LeftLabel() { return phone().chrome().labels[0]; }

    // Paints the window as the screen shows it.
    ScreenImage Paint() {
        Pump();
        return Grab();
    }

    // Presses Up until the view stops moving.
    void ScrollToTheTop(ChatWindow* chat) {
        // An offset of -1 lets the first press happen. The loop then ends when a press leaves the
        // offset as it was, with 150 presses as the limit. Painting after each press gives the
        // window the chance to bring in older messages before the offsets are compared.
        int32_t offset = -1;
        for (int press = 0; press < 150 && chat->ScrollOffset() != offset; ++press) {
            offset = chat->ScrollOffset();
            Key(PhoneKey::Up);
            Paint();
        }
    }

    // Even numbers are received and odd ones sent, so message 0 is Bob's and message 99 is ours.
    // The minute starts again at 60, which means that times repeat and the order rests on the
    // appending alone.
    void FillHistory(int count) {
        for (int i = 0; i < count; ++i) {
            bob_->GetHistory()->append(At(5, 9, i % 60), i % 2 == 0,
                                       u"message " + std::u16string(*IntToWide(i)));
        }
    }

    ChatWindowFactory factory_;
    t_ptr<Buddy> bob_;
    std::vector<std::u16string> sentTexts_;
};

// The config field is the literal content of the settings file, and bottomUp the expected Lines(),
// newest first.
struct SettingsRow {
    const char* name;
    const char* config;
    std::vector<std::u16string> bottomUp;
};

class ChatSettingsTest : public ChatWindowTest,
                         public ::testing::WithParamInterface<SettingsRow> {};

TEST_P(ChatSettingsTest, ShowsTheHistoryWithTheLayoutOfTheSettings) {
    // Written before the chat is opened, so the first layout already uses it.
    WriteConfig(GetParam().config);
    bob_->GetHistory()->append(At(5, 9, 7), false, u"hi");
    bob_->GetHistory()->append(At(5, 9, 8), true, u"hi");
    ChatWindow* chat = OpenBob();
    ASSERT_NE(chat, nullptr);
    const ScreenImage screen = Paint();
    EXPECT_EQ(Texts(chat->Lines()), GetParam().bottomUp);
    // Received lines red, sent ones blue, in the message area above the text box.
    const Area area(0, phone::kClientTop, 176, 182 - 48);
    // The area is 134 pixels high. HasColour needs just one pixel of the exact colour, so the
    // check does not depend on letter shapes.
    EXPECT_TRUE(HasColour(screen, area, MakeRgb(255, 0, 0)));
    EXPECT_TRUE(HasColour(screen, area, MakeRgb(0, 0, 255)));
}

// With the date on, a message takes two lines and the name joins the date line; with the date off,
// the name goes before the text. The two messages are a minute apart, so swapped date lines would
// show.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChatSettingsTest,
    ::testing::Values(
        SettingsRow{"DateAndNames",
                    "SHOW_DT=True\nSHOW_NAMES=True\n",
                    {u"hi", u" 5.03.07  9:08 Bob:", u"hi", u" 5.03.07  9:07 You:"}},
        SettingsRow{"DateOnly",
                    "SHOW_DT=True\nSHOW_NAMES=False\n",
                    {u"hi", u" 5.03.07  9:08", u"hi", u" 5.03.07  9:07"}},
        SettingsRow{"NamesOnly", "SHOW_DT=False\nSHOW_NAMES=True\n", {u"Bob: hi", u"You: hi"}},
        SettingsRow{"NeitherDateNorNames", "SHOW_DT=False\nSHOW_NAMES=False\n", {u"hi", u"hi"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatWindowTest, WrapsALongWordAndParagraphsToTheScreen) {
    WriteConfig("SHOW_DT=False\nSHOW_NAMES=False\n");
    const std::u16string word(80, u'W');
    bob_->GetHistory()->append(At(5, 9, 7), true, word);
    bob_->GetHistory()->append(At(5, 9, 8), true, u"one\r\n\r\ntwo");
    ChatWindow* chat = OpenBob();
    Paint();
    const std::vector<std::u16string> lines = Texts(chat->Lines());
    // Three lines of the newer message and at least two pieces of the word; the indexing below
    // relies on it.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::u16string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::u16string>{u"two", u"", u"one"}));
    std::u16string joined;
    // Walks from the last index down to 3, which is top to bottom on the screen, so the pieces
    // join in reading order.
    for (size_t i = lines.size(); i-- > 3;) {
        joined += lines[i];
    }
    EXPECT_EQ(joined, word);
    // Full pieces of the same size, the rest last.
    EXPECT_GT(lines.size() - 3, 1u);
    // back() is the topmost piece and the entry before it the one just below.
    EXPECT_EQ(lines.back().size(), lines[lines.size() - 2].size());
}

TEST_F(ChatWindowTest, OpensOnTheNewestPageAndUpReadsOlderPagesUpToTheOldestLine) {
    // No settings are written, and the lines expected below show what that gives: names on, dates
    // off, one line per message.
    FillHistory(100);
    ChatWindow* chat = OpenBob();
    Paint();
    const int32_t firstPage = chat->ShownMessages();
    ASSERT_GT(firstPage, 0);
    EXPECT_LT(firstPage, 100);
    EXPECT_EQ(*chat->Lines().front(), u"You: message 99");
    EXPECT_FALSE(chat->HistoryExhausted());

    ScrollToTheTop(chat);
    EXPECT_TRUE(chat->HistoryExhausted());
    EXPECT_EQ(chat->ShownMessages(), 100);
    EXPECT_EQ(*chat->Lines().back(), u"Bob: message 0");
    // At the top: the oldest line is shown and Up goes no further.
    const int32_t top = chat->ScrollOffset();
    // The offset counts lines up from the newest end. If the first page had 10 messages, the top
    // would be at 100 - 10 + 1 = 91, and one Down leads to 90.
    EXPECT_EQ(top, static_cast<int32_t>(chat->Lines().size()) - firstPage + 1);
    Key(PhoneKey::Up);
    Paint();
    EXPECT_EQ(chat->ScrollOffset(), top);
    Key(PhoneKey::Down);
    Paint();
    EXPECT_EQ(chat->ScrollOffset(), top - 1);
}

TEST_F(ChatWindowTest, PagesHeldByAWriterAreReadOnceItLetsGo) {
    FillHistory(100);
    ChatWindow* chat = OpenBob();
    Paint();
    {
        // Opening the index with no sharing keeps the history from reading it as long as the
        // writer lives, which is until the end of this block.
        File writer = File::open(*bob_->GetHistory()->indexFilePath(), FileAccess::ReadWrite,
                                 FileShare::None, FileCreate::OpenExisting);
        ASSERT_TRUE(writer.isOpen());
        for (int press = 0; press < 30; ++press) {
            Key(PhoneKey::Up);
            Paint();
        }
        // A read that fails must not be taken for the end of the history, or the older messages
        // would stay out of reach after the writer has gone.
        EXPECT_FALSE(chat->HistoryExhausted());
    }
    ScrollToTheTop(chat);
    EXPECT_EQ(chat->ShownMessages(), 100);
    EXPECT_EQ(*chat->Lines().back(), u"Bob: message 0");
}

TEST_F(ChatWindowTest, SentOnlineTheMessageAppearsOnConfirmationAndTheBoxIsFreed) {
    // Set before the press: offline, the same key keeps the text and sends nothing.
    engine_.SetOnline(true);
    ChatWindow* chat = OpenBob();
    EXPECT_EQ(LeftLabel(), u"Back");
    Type(u"hello");
    EXPECT_EQ(LeftLabel(), u"Send");
    phone().PressSoftKey(0);
    Pump();
    EXPECT_EQ(sentTexts_, (std::vector<std::u16string>{u"hello"}));
    EXPECT_TRUE(bob_->Sending());
    EXPECT_FALSE(IsWindowEnabled(chat->TextBox()->GetHandle()));
    // The box still holds "hello", but while it is on its way the label is the one of an empty
    // box.
    EXPECT_EQ(LeftLabel(), u"Back");
    // A second press while it is on its way sends nothing more.
    phone().PressSoftKey(0);
    Pump();
    EXPECT_EQ(sentTexts_.size(), 1u);

    // What the messaging layer does on confirmation.
    bob_->GetHistory()->append(At(5, 9, 7), false, u"hello");
    bob_->SetOutgoingText(nullptr);
    bob_->SetSending(false);
    Deliver(make_t<EventMessageSent>(Text(kBob), Text(u"hello")));
    Paint();
    EXPECT_EQ(*chat->Lines().front(), u"You: hello");
    // The message is both in the history and announced by the event, yet counts once.
    EXPECT_EQ(chat->ShownMessages(), 1);
    EXPECT_EQ(BoxText(chat), u"");
    EXPECT_TRUE(IsWindowEnabled(chat->TextBox()->GetHandle()));
    EXPECT_EQ(GetFocus(), chat->TextBox()->GetHandle());
    EXPECT_EQ(LeftLabel(), u"Back");
    // Another contact's confirmation changes nothing here.
    Deliver(make_t<EventMessageSent>(Text(u"3000"), Text(u"other")));
    Paint();
    EXPECT_EQ(chat->Lines().size(), 1u);
}

// The list's own send operation: the server's acknowledgement shows the message, its
// absence leaves the text for another try.
class ChatSendTest : public ChatWindowTest {
protected:
    // Without a send function the factory uses the list's own operation, so real message SNACs
    // reach the recording engine. The list's time-outs are put on the manual clock, or a test
    // would have to wait for them.
    ChatSendTest() : listFactory_(&engine_) {
        list_->SetChatWindowFactory(&listFactory_);
        list_->SetTimeOutClock(&clock_);
        engine_.SetOnline(true);
    }
    // The cookie ties an acknowledgement to its message. The cookies come in sending order, and
    // just from what is still in the engine's posted queue; emptying that queue forgets them.
    std::vector<uint64_t> SentCookies() const {
        std::vector<uint64_t> cookies;
        for (const t_ptr<SNAC>& snac : engine_.SentSnacs()) {
            if (auto message = t_ptr_cast<SNAC_04_06_CLI_SEND_ICBM_CH1>(snac)) {
                cookies.push_back(message->cookie());
            }
        }
        return cookies;
    }

    ChatWindowFactory listFactory_;
};

TEST_F(ChatSendTest, TheAcknowledgedMessageIsShownAndStored) {
    ChatWindow* chat = OpenBob();
    Type(u"hello");
    phone().PressSoftKey(0);
    Pump();
    const std::vector<uint64_t> cookies = SentCookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_FALSE(IsWindowEnabled(chat->TextBox()->GetHandle()));
    // The cookie is already copied, so the queue can be emptied; what is forwarded below then
    // comes from the acknowledgement alone.
    engine_.posted.clear();
    list_->MessageAcknowledged(cookies[0]);
    ForwardToWindows();
    Paint();
    EXPECT_EQ(*chat->Lines().front(), u"You: hello");
    EXPECT_EQ(BoxText(chat), u"");
    EXPECT_TRUE(IsWindowEnabled(chat->TextBox()->GetHandle()));
    const auto stored = bob_->GetHistory()->read(0, 10);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(*stored->front()->text, u"hello");
}

TEST_F(ChatSendTest, AnUnconfirmedMessageKeepsItsTextAndTheKeySendsItAgain) {
    ChatWindow* chat = OpenBob();
    Type(u"hello");
    phone().PressSoftKey(0);
    Pump();
    // Just past 15 seconds, when the list gives up waiting. The clock alone does nothing:
    // FlushTimers makes the list look at it, and ForwardToWindows takes the resulting events to
    // the window.
    clock_.advance(15001);
    list_->FlushTimers();
    ForwardToWindows();
    EXPECT_FALSE(bob_->Sending());
    ASSERT_TRUE(bob_->OutgoingText());
    EXPECT_EQ(*bob_->OutgoingText(), u"hello");
    EXPECT_EQ(BoxText(chat), u"hello");
    EXPECT_TRUE(IsWindowEnabled(chat->TextBox()->GetHandle())) << "open to change or resend";
    EXPECT_EQ(LeftLabel(), u"Send");
    phone().PressSoftKey(0);
    Pump();
    // ForwardToWindows emptied the queue, so one cookie here means that the second press really
    // sent again.
    EXPECT_EQ(SentCookies().size(), 1u);  // the first went with the posts forwarded
    EXPECT_TRUE(bob_->Sending());

    // A chat opened later offers the text in an enabled box.
    clock_.advance(15001);
    list_->FlushTimers();
    ForwardToWindows();
    // Closes the window after the second time-out; the text then survives on the contact and no
    // longer in a box.
    Command(chat->GetHandle(), 41032);
    ChatWindow* again = OpenBob();
    EXPECT_EQ(BoxText(again), u"hello");
    EXPECT_TRUE(IsWindowEnabled(again->TextBox()->GetHandle()));
}

TEST_F(ChatWindowTest, SentOfflineTheTextStaysAndComesBackInALaterChat) {
    ChatWindow* chat = OpenBob();
    Type(u"later");
    phone().PressSoftKey(0);
    Pump();
    // The engine was not set online, so the send operation is not reached. The text goes to the
    // contact, the title tells the user, and the window stays open.
    EXPECT_TRUE(sentTexts_.empty());
    EXPECT_EQ(phone().chrome().title, u"Not connected: text kept");
    ASSERT_TRUE(bob_->OutgoingText());
    EXPECT_EQ(*bob_->OutgoingText(), u"later");
    EXPECT_TRUE(IsWindow(chat->GetHandle()));
    EXPECT_TRUE(IsWindowEnabled(chat->TextBox()->GetHandle()));

    Command(chat->GetHandle(), 41032);
    EXPECT_EQ(list_->FindChatWindow(kBob), nullptr);
    ChatWindow* again = OpenBob();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(BoxText(again), u"later");
    EXPECT_TRUE(IsWindowEnabled(again->TextBox()->GetHandle()));
    EXPECT_EQ(LeftLabel(), u"Send");
    // Restoring the text is not typing.
    EXPECT_EQ(engine_.TypingStates(), (std::vector<uint16_t>{2, 1}));
}

TEST_F(ChatWindowTest, AChatOpenedWhileSendingKeepsTheBoxDisabled) {
    // The state a chat leaves behind when it is closed before the confirmation: text and flag are
    // on the contact, and the new window has to take both over.
    bob_->SetOutgoingText(Text(u"on its way"));
    bob_->SetSending(true);
    ChatWindow* chat = OpenBob();
    EXPECT_EQ(BoxText(chat), u"on its way");
    EXPECT_FALSE(IsWindowEnabled(chat->TextBox()->GetHandle()));
    EXPECT_EQ(LeftLabel(), u"Back");
}

// State 2 announces typing and state 1 its end. The test covers three ways on: emptying the box,
// typing on and on, and falling idle.
TEST_F(ChatWindowTest, TypingSendsTwoRepeatsAfterSevenSecondsAndOneAfterEightIdle) {
    ChatWindow* chat = OpenBob();
    Type(u"a");
    EXPECT_EQ(engine_.TypingStates(), (std::vector<uint16_t>{2}));
    // Emptying the box ends typing at once, without waiting for the idle time, and leaves no timer
    // behind.
    Key(PhoneKey::Backspace);
    EXPECT_EQ(engine_.TypingStates(), (std::vector<uint16_t>{2, 1}));
    EXPECT_FALSE(system().NextTimerDelay().has_value());

    engine_.posted.clear();
    uint32_t repeatAt = 0;
    // Twenty keys, half a second apart. The first one sends 2, and 10 seconds leave room for one
    // repeat but not for a second at 14.
    for (uint32_t elapsed = 0; elapsed < 10000; elapsed += 500) {
        Type(u"x");
        Advance(500);
        if (repeatAt == 0 && engine_.TypingStates().size() == 2) {
            // The time after the advance, since that is when the repeat was seen. The zero test
            // keeps the first sighting.
            repeatAt = elapsed + 500;
        }
    }
    EXPECT_EQ(engine_.TypingStates(), (std::vector<uint16_t>{2, 2}));
    // The one-second range leaves room for the steps in which time is checked.
    EXPECT_GE(repeatAt, 7000u);
    EXPECT_LE(repeatAt, 8000u);

    // The last key went in half a second before the loop ended.
    uint32_t idle = 500;
    // Idle time goes 500, 1500, 2500 and so on, so the checks below accept 8500 or 9500. The limit
    // of 20000 ends the loop if the notice does not come.
    while (engine_.TypingStates().size() == 2 && idle < 20000) {
        Advance(1000);
        idle += 1000;
    }
    EXPECT_EQ(engine_.TypingStates(), (std::vector<uint16_t>{2, 2, 1}));
    EXPECT_GT(idle, 8000u);
    EXPECT_LE(idle, 9500u);
    EXPECT_FALSE(chat->TypingAnnounced());
    // Nothing is announced any more, so nothing wakes the window.
    EXPECT_FALSE(system().NextTimerDelay().has_value());
}

TEST_F(ChatWindowTest, LosingActivationWhileTypingSendsOne) {
    // Gives the foreground another window to go to. No time passes, so the 1 comes from losing
    // activation and not from the idle limit.
    auto main = OpenMainWindow();
    OpenBob();
    Type(u"a");
    SetForegroundWindow(main->GetHandle());
    Pump();
    EXPECT_EQ(engine_.TypingStates(), (std::vector<uint16_t>{2, 1}));
}

// Searches the given level and not the submenus. The result points into the caller's vector, which
// has to outlive it; null means that no item has this text.
const MenuItemView* ItemNamed(const std::vector<MenuItemView>& items, const std::u16string& text) {
    for (const MenuItemView& item : items) {
        if (item.text == text) {
            return &item;
        }
    }
    return nullptr;
}

TEST_F(ChatWindowTest, SmileyFromTheMenuGoesInAtTheCaret) {
    ChatWindow* chat = OpenBob();
    Type(u"ab");
    // Puts the caret between the two letters, so that inserting at the caret can be told from
    // appending: "a:'(b" against "ab:'(".
    Key(PhoneKey::Left);
    Key(PhoneKey::F2);
    const std::optional<std::vector<MenuItemView>> menu = phone().OpenMenu();
    ASSERT_TRUE(menu);
    ASSERT_NE(ItemNamed(*menu, u"Close"), nullptr);
    const MenuItemView* smile = ItemNamed(*menu, u"Smile");
    ASSERT_TRUE(smile);
    EXPECT_EQ(smile->submenu.size(), 9u);
    ASSERT_NE(ItemNamed(smile->submenu, u":'("), nullptr);
    // Takes the path through the submenu, as a user would choose it.
    ASSERT_TRUE(phone().ChooseMenuItem({u"Smile", u":'("}));
    phone().CloseMenu();
    Pump();
    EXPECT_EQ(BoxText(chat), u"a:'(b");
}

TEST_F(ChatWindowTest, LeftSoftKeyOnAnEmptyBoxClosesAndFrontsTheMainWindow) {
    auto main = OpenMainWindow();
    // An empty text, as opposed to none. Closing with an empty box must leave null on the contact,
    // which the last check looks at.
    bob_->SetOutgoingText(Text(u""));
    ChatWindow* chat = OpenBob();
    // Kept apart because the window object is gone after the key press.
    const HWND handle = chat->GetHandle();
    EXPECT_EQ(GetForegroundWindow(), handle);
    phone().PressSoftKey(0);
    Pump();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(list_->FindChatWindow(kBob), nullptr);
    EXPECT_EQ(GetForegroundWindow(), main->GetHandle());
    EXPECT_FALSE(bob_->OutgoingText());
}

TEST_F(ChatWindowTest, OneWindowPerContact) {
    ChatWindow* first = OpenBob();
    ChatWindow* second = OpenBob();
    EXPECT_EQ(first, second);
    // Needs an item id of its own, as 60 is the default and already Bob's.
    ChatWindow* other = OpenChat(AddContact(u"3000", u"Ann", 61));
    EXPECT_NE(other, first);
}

TEST_F(ChatWindowTest, ReceivedMessageAppearsAndMarksUnreadOnlyOutOfFront) {
    auto main = OpenMainWindow();
    ChatWindow* chat = OpenBob();
    // Delivered straight as an event, without going through the list, so the unread mark has to be
    // set by hand. The same object is used again below with another text.
    auto message = make_t<ICQMessage>();
    message->senderUin = kBob;
    message->time = At(5, 9, 7);
    message->text = u"yo";
    bob_->SetUnread(true);  // as the messaging layer marks it
    Deliver(make_t<EventIncomingMessage>(message));
    ScreenImage screen = Paint();
    EXPECT_EQ(*chat->Lines().front(), u"Bob: yo");
    EXPECT_TRUE(chat->LineIncoming().front());
    // The window is in front, so showing the message also counts as reading it.
    EXPECT_FALSE(bob_->Unread());
    EXPECT_TRUE(HasColour(screen, Area(0, phone::kClientTop, 176, 134), MakeRgb(255, 0, 0)));

    SetForegroundWindow(main->GetHandle());
    Pump();
    message->text = u"still there?";
    bob_->SetUnread(true);
    Deliver(make_t<EventIncomingMessage>(message));
    // Behind the main window the mark has to stay, for the contact list to show; it goes when the
    // chat comes to the front again.
    EXPECT_TRUE(bob_->Unread());
    // Another contact's message is not shown here.
    auto stranger = make_t<ICQMessage>();
    // Goes to the same open window, which must compare the sender with its own contact.
    stranger->senderUin = u"4000";
    stranger->text = u"spam";
    Deliver(make_t<EventIncomingMessage>(stranger));
    SetForegroundWindow(chat->GetHandle());
    Paint();
    EXPECT_FALSE(bob_->Unread());
    EXPECT_EQ(Texts(chat->Lines()),
              (std::vector<std::u16string>{u"Bob: still there?", u"Bob: yo"}));
}

TEST_F(ChatWindowTest, AMessageStoredBeforeTheFirstPaintShowsOnce) {
    WriteConfig("SHOW_DT=False\nSHOW_NAMES=True\n");
    FillHistory(3);
    auto message = make_t<ICQMessage>();
    message->senderUin = kBob;
    message->time = At(5, 9, 7);
    message->text = u"just in";
    // The list stores the message and posts its event, which the window gets later.
    const auto receive = [&] {
        list_->IncomingMessage(message);
        // Searched from the back, since earlier events stay in the queue and the newest message
        // event is the one wanted.
        const auto event =
            std::find_if(engine_.posted.rbegin(), engine_.posted.rend(),
                         [](auto& e) { return e->type() == EventIncomingMessage::kType; });
        return event != engine_.posted.rend() ? *event : nullptr;
    };
    const t_ptr<Event> early = receive();
    ASSERT_TRUE(early);
    ChatWindow* chat = OpenBob();
    Paint();
    // By now the first paint has read the message from the history, so its late event must not add
    // it a second time.
    Deliver(early);
    Paint();
    std::vector<std::u16string> expected = {u"Bob: just in", u"Bob: message 2", u"You: message 1",
                                            u"Bob: message 0"};
    EXPECT_EQ(Texts(chat->Lines()), expected);
    // Stored after the read, it comes from its event.
    message->text = u"later";
    // This message is stored when the history has already been read, so ignoring its event would
    // lose it from the view.
    Deliver(receive());
    Paint();
    expected.insert(expected.begin(), u"Bob: later");
    EXPECT_EQ(Texts(chat->Lines()), expected);
}

TEST_F(ChatWindowTest, TitleShowsTypingOrTheStatusName) {
    ChatWindow* chat = OpenBob();
    EXPECT_EQ(GetWindowText(chat->GetHandle()), u"Bob (" + StatusName(STATUS_OFFLINE) + u")");
    // Both are set to show which one wins: typing hides the status name, and "Away" comes out once
    // typing ends.
    bob_->SetStatus(STATUS_AWAY);
    bob_->SetTyping(true);
    // Setting the contact's fields is followed by this event, on which the window makes its title
    // anew.
    Deliver(make_t<EventContactListUpdated>());
    EXPECT_EQ(GetWindowText(chat->GetHandle()), u"Bob (typing...)");
    EXPECT_EQ(phone().chrome().title, u"Bob (typing...)");
    bob_->SetTyping(false);
    Deliver(make_t<EventContactListUpdated>());
    EXPECT_EQ(GetWindowText(chat->GetHandle()), u"Bob (Away)");
}

TEST_F(ChatWindowTest, TextBeyondOneMessageIsRefused) {
    ChatWindow* chat = OpenBob();
    Type(u"ab");
    const std::u16string tooLong(5000, u'x');
    // EM_REPLACESEL puts the whole text in as one edit at the caret, like a paste. An edit that
    // would make the message too long is refused as a whole and not cut, so "ab" is left
    // untouched.
    SendMessage(chat->TextBox()->GetHandle(), EM_REPLACESEL, 0,
                reinterpret_cast<LPARAM>(tooLong.c_str()));
    Pump();
    EXPECT_EQ(BoxText(chat), u"ab");
    // 2 + 2000 characters stay within one message.
    const std::u16string fits(2000, u'y');
    SendMessage(chat->TextBox()->GetHandle(), EM_REPLACESEL, 0,
                reinterpret_cast<LPARAM>(fits.c_str()));
    Pump();
    EXPECT_EQ(BoxText(chat).size(), 2002u);
}

TEST_F(ChatWindowTest, ATypedTextSurvivesTheWindowGoingAnyWay) {
    ChatWindow* chat = OpenBob();
    Type(u"draft");
    // Goes past the soft key and the close command, so keeping the draft has to be tied to the
    // window's destruction itself.
    DestroyWindow(chat->GetHandle());
    Pump();
    EXPECT_EQ(list_->FindChatWindow(kBob), nullptr);
    ASSERT_TRUE(bob_->OutgoingText());
    EXPECT_EQ(*bob_->OutgoingText(), u"draft");
}

TEST_F(ChatWindowTest, ConfigChangeLaysTheHistoryOutAgain) {
    WriteConfig("SHOW_DT=False\nSHOW_NAMES=True\n");
    bob_->GetHistory()->append(At(5, 9, 7), true, u"hi");
    ChatWindow* chat = OpenBob();
    Paint();
    EXPECT_EQ(Texts(chat->Lines()), (std::vector<std::u16string>{u"Bob: hi"}));
    // Rewriting the file changes nothing on the screen yet; the event makes the window read it and
    // lay out again the message it already shows.
    WriteConfig("SHOW_DT=False\nSHOW_NAMES=False\n");
    Deliver(make_t<EventConfigChanged>());
    Paint();
    EXPECT_EQ(Texts(chat->Lines()), (std::vector<std::u16string>{u"hi"}));
}

TEST_F(ChatWindowTest, UntrustedTextDrawsWithoutTrouble) {
    // Combining accents with no base letter, a right-to-left override, a surrogate pair, a run of
    // noncharacters and, at the end, half of a surrogate pair. The test asks that laying out and
    // painting get through this and give some lines, not what they look like.
    const std::u16string hostile = std::u16string(3000, u'\u0301') + u"\u202Eevil\U0001F600" +
                                   std::u16string(500, u'\uFFFF') + u"\xD800";
    bob_->GetHistory()->append(At(5, 9, 7), true, hostile);
    ChatWindow* chat = OpenBob();
    const ScreenImage screen = Paint();
    EXPECT_FALSE(chat->Lines().empty());
    if (const char* dir = std::getenv("VASTREN_SCREENSHOT_DIR")) {
        screen.save(std::string(dir) + "/chat_hostile.png");
    }
}

// The caret line stays in view while typing, above the soft-key bar, drawn on the screen.
TEST_F(ChatWindowTest, TheTextBoxFollowsTheCaretAndShowsItsLinesWhole) {
    ChatWindow* chat = OpenBob();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(phone().TextBoxOnScreen(chat->TextBox()->GetHandle()));
    // One line, three and six lines made with Return, and one paragraph that wraps by itself, so
    // the box has to follow the caret for both kinds of line break.
    const std::vector<std::vector<std::u16string>> typed = {
        {u"WWWW"},
        {u"WWWW", u"WWWW", u"WWWW"},
        {u"WWWW", u"WWWW", u"WWWW", u"WWWW", u"WWWW", u"WWWW"},
        {u"WWW WWW WWW WWW WWW WWW WWW WWW WWW WWW WWW WWW WWW WWW WWW WWW WW"},
    };
    for (const std::vector<std::u16string>& lines : typed) {
        SCOPED_TRACE(lines.size());
        // Empties the box, as the four texts share one window and would otherwise add up.
        chat->TextBox()->SetText(u"");
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i != 0) {
                Key(PhoneKey::Return);
            }
            Type(lines[i]);
        }
        const ScreenImage shot = Paint();
        const std::optional<TextBoxView> view =
            phone().TextBoxOnScreen(chat->TextBox()->GetHandle());
        ASSERT_TRUE(view);
        const Area& caret = view->caret;
        const Area& box = view->box;
        EXPECT_TRUE(box.contains(caret)) << box.bottom() << " " << caret.bottom();
        // The bottom row belongs to the box, so it may be at most the row just above the soft
        // keys.
        EXPECT_LE(box.bottom(), phone::kSoftKeyTop - 1);
        // The caret line's letters are on the screen.
        const Area line(1, caret.top(), 60, caret.height());
        // Looks for black near the left edge of the caret's line, cut to the screen so that no
        // pixel outside the image is read.
        EXPECT_TRUE(HasColour(shot, line.intersected(shot.rect()), MakeRgb(0, 0, 0)));
    }
}

// Checks nothing; it writes a picture when the variable names a directory and is skipped
// otherwise.
TEST_F(ChatWindowTest, Screenshot) {
    const char* dir = std::getenv("VASTREN_SCREENSHOT_DIR");
    if (!dir) {
        GTEST_SKIP() << "set VASTREN_SCREENSHOT_DIR to keep a picture of the chat";
    }
    WriteConfig("SHOW_DT=True\nSHOW_NAMES=True\n");
    bob_->GetHistory()->append(At(5, 9, 7), false, u"hi Bob, are you there?");
    bob_->GetHistory()->append(At(5, 9, 8), true, u"yes, a long reply that wraps onto lines");
    OpenBob();
    Type(u"typing");
    Paint().save(std::string(dir) + "/chat.png");
}

}  // namespace
}  // namespace vastren::testing

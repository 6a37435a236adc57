// A contact list on a fake engine with a manual clock and a recording notifier, and
// readers for the SNACs it posted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "contacts/contact_list.h"
#include "contacts_fixture.h"
#include "fake_engine.h"
#include "history/history.h"
#include "protocol/flap.h"
#include "wire.h"

namespace vastren::testing::messaging {

using testserver::Bytes;

// Runs a ContactList against a FakeEngine, a manual clock and a recording notifier, and turns what
// the list posted into values a test can compare. Events collect in engine.posted. SentSnacs
// decodes the output frames among them, SentKinds shortens those to text, and PostedEvents and
// PostedOf pick out events by type. The readers do not remove anything, so a test clears
// engine.posted to start afresh. MessagingTest wires these parts together and drives settings and
// timers.
class RecordingNotifier : public INotifier {
public:
    void NotifyNewMessage(uint32_t kind) override { kinds.push_back(kind); }
    std::vector<uint32_t> kinds;
};

// One SNAC the list posted for the session connection.
struct SentSnac {
    uint16_t family = 0;
    uint16_t subtype = 0;
    uint32_t requestId = 0;
    Bytes body;
    uint32_t serial = 0;
    bool is(uint16_t f, uint16_t s) const { return family == f && subtype == s; }
};

inline std::vector<SentSnac> SentSnacs(const FakeEngine& engine) {
    std::vector<SentSnac> out;
    for (const t_ptr<Event>& event : engine.posted) {
        if (event->type() != EventOutputFLAPBOS::kType) {
            continue;
        }
        const t_ptr<FLAP>& frame = event->As<EventOutputFLAPBOS>().frame();
        const t_ptr<charvector> bytes = frame->encode();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
        const Bytes all(data, data + bytes->length());
        // The size check comes first, as it guards the reads of all[1] and of the ten SNAC header
        // bytes after the FLAP header. Frames that are too short or on another channel are
        // skipped.
        if (all.size() < kFlapHeaderSize + 10 || all[1] != kChannelSnac) {
            continue;
        }
        SentSnac snac;
        // Numbers are stored high byte first: 00 13 in bytes 6 and 7 gives family 0x13. Bytes 10
        // and 11 are the SNAC flags, which are not kept.
        snac.family = static_cast<uint16_t>(all[6] << 8 | all[7]);
        snac.subtype = static_cast<uint16_t>(all[8] << 8 | all[9]);
        snac.requestId =
            static_cast<uint32_t>(all[12] << 24 | all[13] << 16 | all[14] << 8 | all[15]);
        snac.body.assign(all.begin() + 16, all.end());
        snac.serial = frame->serial();
        out.push_back(std::move(snac));
    }
    return out;
}

// "f/s" for each sent SNAC, e.g. "13/11".
inline std::vector<std::string> SentKinds(const FakeEngine& engine) {
    std::vector<std::string> kinds;
    // Two 16-bit values take at most four hex digits each, so the longest text is nine characters
    // and the terminator.
    char text[16];
    for (const SentSnac& snac : SentSnacs(engine)) {
        std::snprintf(text, sizeof text, "%02X/%02X", snac.family, snac.subtype);
        kinds.emplace_back(text);
    }
    return kinds;
}

// Posted event types other than output frames.
inline std::vector<int32_t> PostedEvents(const FakeEngine& engine) {
    std::vector<int32_t> types;
    for (const t_ptr<Event>& event : engine.posted) {
        if (event->type() != EventOutputFLAPBOS::kType) {
            types.push_back(event->type());
        }
    }
    return types;
}

// The pointers refer to events owned through engine.posted, so use them before clearing it.
template <typename T>
std::vector<const T*> PostedOf(const FakeEngine& engine) {
    std::vector<const T*> found;
    for (const t_ptr<Event>& event : engine.posted) {
        if (event->Is<T>()) {
            found.push_back(&event->As<T>());
        }
    }
    return found;
}

class MessagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory.empty());
        notifier = std::make_shared<RecordingNotifier>();
        ContactListOptions options;
        options.directory = directory;
        options.readSettings = [this] { return settings; };
        // The list gets plain pointers to the clock and the engine, so both have to outlive it.
        options.clock = &clock;
        options.notifier = notifier;
        list = ContactList::Create(&engine, Text(u"1000"), std::move(options));
        engine.SetOnline(true);
    }
    // Drops the fixture's reference to the list while the engine, clock and settings it uses still
    // exist.
    void TearDown() override { list.reset(); }

    void UseSendingAck(bool on) {
        settings.sendingAck = on;
        // Makes the list read the settings again; changing the field alone could leave it with
        // values it already holds.
        list->InvalidateSettings();
    }

    // A listed contact with an outgoing text and its sending flag set, as the chat
    // window leaves it before it calls send.
    t_ptr<Buddy> ContactWithText(const std::u16string& uin, const std::u16string& text) {
        const t_ptr<Buddy> contact = list->FindOrCreateContact(uin);
        // A nonzero item id makes the contact count as listed, since FindOrCreateContact gives a
        // temporary one.
        contact->SetItemId(60);
        contact->SetOutgoingText(Text(text));
        contact->SetSending(true);
        return contact;
    }

    void Advance(uint32_t ms) {
        // The clock has to move first, so that FlushTimers works with the new time.
        clock.advance(ms);
        list->FlushTimers();
    }

    std::vector<t_ptr<HistoryRecord>> HistoryOf(const std::u16string& uin) {
        const t_ptr<Buddy> contact = list->FindContact(uin);
        // An unknown contact, one without a history and a failed read all give an empty vector, so
        // a test cannot tell them apart here.
        if (!contact || !contact->GetHistory()) {
            return {};
        }
        const s_ptr<HistoryRecordList> records = contact->GetHistory()->read(0, 100);
        return records ? *records : std::vector<t_ptr<HistoryRecord>>{};
    }

    FakeEngine engine;
    ManualClock clock{1000};
    std::shared_ptr<RecordingNotifier> notifier;
    const TempDir temp{"vastren-messaging"};
    // Has to stay below temp, because members are initialized in the order of their declaration.
    const std::string directory = temp.slashed();
    ContactListSettings settings;
    t_ptr<ContactList> list;
};

}  // namespace vastren::testing::messaging

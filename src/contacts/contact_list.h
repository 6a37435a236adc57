// The in-memory contact model of one account: groups, every known contact in display
// and UIN order, presence, the notice line and the cache file. Its other jobs have
// classes of their own that it holds and forwards to: ListEditor (the server-list
// edits), MessageDelivery (sending and receiving), HistoryWriter (texts into the
// histories), ChatWindowRegistry and SettingsCache. One recursive lock guards them all;
// it is taken before the engine's lock, never after.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contacts/buddy.h"
#include "contacts/buddy_list.h"
#include "contacts/chat_window_registry.h"
#include "contacts/group_list.h"
#include "contacts/history_writer.h"
#include "contacts/list_editor.h"
#include "contacts/list_lock.h"
#include "contacts/message_delivery.h"
#include "contacts/notifier.h"
#include "contacts/settings_cache.h"
#include "engine/account_list.h"
#include "engine/engine.h"
#include "engine/sequence_handler.h"
#include "foundation/critical_section.h"
#include "foundation/refcount.h"
#include "platform/clock.h"
#include "platform/systemtime.h"
#include "protocol/family13.h"
#include "protocol/tlv.h"

namespace vastren {

class ContactList;
class ICQMessage;
class SNAC;
class TimerThread;

// Senders not on the user's list are listed up to this many; a flood of strangers adds no
// more (their messages still reach the history files).
constexpr int32_t kMaxTemporaryContacts = 1000;
// Changes saved later (new temporary contacts, a server list) reach the cache after this
// wait, many of them in one save.
constexpr uint32_t kCacheSaveDelayMs = 2000;

// Base of the list's own handler in the engine's chain (written by the session code).
class ContactListHandler : public EngineHandler<IChainHost> {
public:
    using EngineHandler::EngineHandler;
    // Ends the online state, if any: the online handler leaves the chain and the online
    // bit clears under the engine's lock; with that lock released, all contacts go
    // offline.
    virtual void LeaveOnline() = 0;
};
using ContactListHandlerFactory =
    std::function<std::unique_ptr<ContactListHandler>(IChainHost* engine, ContactList* list)>;

struct ContactListOptions {
    // The program directory, ending in "/": the cache file and the histories live there.
    // Empty: the process's program directory.
    std::string directory;
    // Empty: a fresh Config is read.
    SettingsReader readSettings;
    // Empty: no handler joins the chain (a list used on its own).
    ContactListHandlerFactory makeHandler;
    // The clock of the send time-outs; null: the system clock. Must outlive the list.
    const IClock* clock = nullptr;
    // Announces new messages; null: no announcement.
    std::shared_ptr<INotifier> notifier;
};

// The engine holds it as its account list (engine/account_list.h).
class ContactList : public IAccountList {
public:
    // Builds the list, puts its handler into the engine's chain and loads the cache.
    static t_ptr<ContactList> Create(IChainHost* engine, s_ptr<std::u16string> ownUin,
                                     ContactListOptions options);
    // An empty list that has not read its cache; Create is the usual way.
    ContactList(IChainHost* engine, s_ptr<std::u16string> ownUin, ContactListOptions options);
    ~ContactList() override;

    ContactList(const ContactList&) = delete;
    ContactList& operator=(const ContactList&) = delete;

    CriticalSectionLock Lock() const;
    CriticalSection* Section() const { return lock_->Section(); }
    IChainHost* Engine() const { return engine_; }
    const std::string& Directory() const { return options_.directory; }

    t_ptr<BuddyList> AllContacts() const;
    t_ptr<GroupList> Groups() const;
    s_ptr<std::u16string> OwnUin() const { return ownUin_; }

    int16_t PrivacyItemId() const;
    void SetPrivacyItemId(int16_t itemId);

    // The display order of all contacts and of the contact's group. Remove says
    // whether the contact was in the all-contacts order.
    bool RemoveFromOrder(const Buddy& contact);
    void InsertIntoOrder(const t_ptr<Buddy>& contact);

    t_ptr<Buddy> FindContact(std::u16string_view uin) const;
    // A contact owned by this list, not yet added anywhere.
    t_ptr<Buddy> CreateContact(uint16_t itemId, const std::u16string& uin,
                               s_ptr<std::u16string> name);
    // Adds a contact this list created; others are ignored.
    void AddContact(const t_ptr<Buddy>& contact);
    // Adds many contacts this list created, in no group and not listed yet, at once, each
    // joining the group of the id beside it: the first of each UIN, and only UINs the list
    // does not hold. Others are ignored.
    void AddContacts(const std::vector<std::pair<t_ptr<Buddy>, uint16_t>>& contacts);
    // Takes a contact out of all contacts (the user deleted it); it no longer refers to
    // this list.
    void RemoveContact(const t_ptr<Buddy>& contact);
    // Forgets every group and contact (before the cache is read).
    void Clear();
    // The contact with this UIN; an unknown one becomes a temporary contact (item id
    // 0, no name, offline), saved to the cache shortly after. Null for an unknown one
    // once kMaxTemporaryContacts are listed. Posts nothing.
    t_ptr<Buddy> FindOrCreateContact(std::u16string_view uin);

    void EnsureContact(const std::u16string& uin);
    void ContactOffline(std::u16string_view uin);
    void ContactOnline(std::u16string_view uin, int32_t status,
                       std::optional<std::span<const uint8_t>> capabilities);
    // The TLVs of an online notice: 0x0006 carries the status, 0x000D the capabilities.
    void UserOnline(std::u16string_view uin, std::span<const t_ptr<TLV>> tlvs);
    // The same, read without making the chain's TLV objects.
    void UserOnline(std::u16string_view uin, const TLVChain& tlvs);
    // Merges the server-stored list into the model; the cache is saved once the list has
    // settled (kCacheSaveDelayMs), or at once on going offline, Detach or the end of the list.
    void ApplyServerList(const SSIRecordList& records);
    // Puts every contact offline and writes a cache save still waiting.
    void AllOffline();

    // What the contact list view shows: a null entry for the notice line, if any, then
    // the listed contacts in display order.
    // The same rows come back until the list changes; they are shared, not to be changed.
    s_ptr<std::vector<t_ptr<Buddy>>> VisibleSnapshot();
    // The row of the contact with this UIN in rows that VisibleSnapshot gave, or -1; a
    // search by display order while rows are current, a walk through them otherwise.
    int32_t VisibleRowOf(const std::vector<t_ptr<Buddy>>& rows, const std::u16string& uin) const;

    s_ptr<std::u16string> Notice() const;
    void SetNotice(s_ptr<std::u16string> notice);
    // Adds a line to the notice; lines beyond kMaxNoticeLength are dropped, so a flood of
    // notices cannot grow it without end.
    void AddNoticeLine(const std::u16string& line);
    static constexpr size_t kMaxNoticeLength = 2000;

    // The smallest item id from 50 up that no contact uses.
    uint16_t FreeItemId() const;

    void SetChatWindowFactory(IChatWindowFactory* factory);
    // Creates the contact's chat window when it has none, then shows it (unlocked).
    void OpenChatWindow(const t_ptr<Buddy>& contact);
    void ForgetChatWindow(const std::u16string& uin);
    IChatWindow* FindChatWindow(const std::u16string& uin) const;

    bool SoundSetting();
    bool VibrationSetting();
    bool ShowOfflineSetting();
    bool SendingAckSetting();
    // The next read takes the settings afresh.
    void InvalidateSettings();

    // Valid while the caller holds Lock().
    PendingSends& Pending() { return delivery_.Pending(); }

    // Messaging. SendMessage runs on the user-interface thread, the rest on the
    // engine's worker thread; all of them under the list's lock.
    // Sends the contact's outgoing text; a text too long for one message is refused
    // and reported as not sent, the text kept.
    void SendMessage(const t_ptr<Buddy>& contact);
    // Confirmation with the sending ack setting off.
    void MessageFrameWritten(int32_t serial);
    // Confirmation with the sending ack setting on.
    void MessageAcknowledged(uint64_t cookie);
    // The server refused the message it was asked with requestId (04/01): not sent at
    // once, the reason told. Nothing when no waiting message has that id.
    void MessageRefused(uint32_t requestId, const std::u16string& reason);
    void IncomingMessage(const t_ptr<ICQMessage>& message);
    void OfflineMessage(const t_ptr<ICQMessage>& message);
    // Marks the contact unread and in conversation and adds the text to its history;
    // a text the history refuses is kept (see UnstoredMessages) and retried first on
    // the next store. False when it could not be written now.
    bool StoreIncoming(const t_ptr<Buddy>& contact, const SYSTEMTIME& time,
                       const std::u16string& text);
    void NotifyNewMessage(const t_ptr<Buddy>& contact);
    std::vector<UnstoredMessage> UnstoredMessages(const std::u16string& uin) const;
    // The end of the offline messages: asks the server to delete them once every held
    // message is in the history (at once when none is held).
    void OfflineMessagesDelivered();
    // Waits until the time-out service has read its clock and run what is due (tests
    // that move a manual clock). Not with the list's lock held.
    void FlushTimers();
    // Replaces the clock of the send time-outs before the first send (for an engine
    // that built the list itself); false once a time-out has been started.
    bool SetTimeOutClock(const IClock* clock);

    // Edits of the user's list, from the user-interface thread. Each acts on the
    // contact with that UIN and does nothing offline (but a move into the contact's own
    // group, which only saves). The model follows an edit once the server accepted it;
    // a refusal leaves it as it was and says why on the notice line.
    // Deletes every server item of the contact.
    void DeleteContact(const std::u16string& uin);
    // A new item in the new group, then the old ones go. With no group at all, group id
    // 0 names a new group called kDefaultGroupName; so does AddNewContact's.
    void MoveContact(const std::u16string& uin, uint16_t groupId);
    void AddNewContact(const std::u16string& uin, s_ptr<std::u16string> nick, uint16_t groupId,
                       bool authorizationRequired);
    // Renames at once and stores the nick on the contact's server item when online.
    void RenameContact(const std::u16string& uin, s_ptr<std::u16string> nick);
    void CreateGroup(const std::u16string& name);
    void RenameGroup(int16_t groupId, const std::u16string& name);
    // Only a group without contacts goes.
    void DeleteGroup(int16_t groupId);
    bool GroupIsEmpty(int16_t groupId) const;
    // The server items of a contact: its own first, then any an earlier move left.
    std::vector<ServerItem> ServerItemsOf(const Buddy& contact) const;
    // Sends an item edit (13/08, 13/09, 13/0A); answered, if any, gets the server's
    // answer on the worker thread under the list's lock.
    void SendEdit(t_ptr<SSIItemsSNAC> edit, EditAnswer answered);
    // The server's 13/0E for the edit sent with that request id.
    void EditAnswered(uint32_t requestId, const std::vector<uint16_t>& results);
    bool EditsPending() const;
    // The session ended: no answer comes for the edits in flight.
    void ForgetPendingEdits();
    // Another session of the account changed the list.
    void ServerItemsChanged(ServerEdit edit, const SSIRecordList& records);
    void RequestAuthorization(const std::u16string& uin);
    void GrantAuthorization(const std::u16string& uin);
    // The user with this UIN authorized the user (worker thread): a contact no longer
    // awaits authorization; for someone not yet a contact it is remembered, so adding
    // them later needs none.
    void AuthorizationGranted(const std::u16string& uin);

    // Wraps the SNAC in a data-channel frame and posts it for the session connection.
    void SendSnac(t_ptr<SNAC> snac) const;
    bool EngineOnline() const;

    // Posts through the engine (which only queues); nothing without an engine.
    void Post(t_ptr<Event> event) const;
    void PostUpdated() const;

    std::string CachePath() const;
    // Saves now; a save waiting for the list to settle is then not needed.
    void SaveCache();
    void LoadCache();

    // Saves the cache, ends the online state and takes the list's handler out of the
    // chain. The engine drops the list afterwards.
    void Detach() override;

private:
    friend class Buddy;
    friend class ListEditor;       // applies another session's item as a server list does
    friend class MessageDelivery;  // its time-outs and the announcement
    friend class HistoryWriter;    // its retries

    void InstallHandler();
    // A listed contact's item id went to or from 0 (Buddy::SetItemId tells).
    void ItemIdChanged(const Buddy& contact, bool nowTemporary);
    void RemoveGroupsNotSeen(const std::vector<int16_t>& seenGroups);
    // Contacts the server list no longer names stay, without a group or an item.
    void ForgetContactsNotSeen(const std::vector<t_ptr<Buddy>>& unseen);
    // An online notice's status TLV value and capability TLV value, where it had them.
    void UserOnlineValues(std::u16string_view uin, std::optional<std::span<const uint8_t>> status,
                          std::optional<std::span<const uint8_t>> capabilities);
    // known: the record's contact when found already; null: searched by UIN. A contact
    // made for this list (joinLater) takes the record's group id without joining yet.
    t_ptr<Buddy> ApplyServerContact(const SSIRecord& record, t_ptr<Buddy> known, bool joinLater);
    struct ResolvedContacts {
        std::vector<t_ptr<Buddy>> byPosition;  // null but for contact records
        std::vector<bool> made;                // the contact is one of fresh
        std::vector<bool> repeated;            // an earlier record has the same UIN
        std::vector<t_ptr<Buddy>> fresh;       // made and added now, in UIN order
        std::vector<t_ptr<Buddy>> unseen;      // listed before, named by no record
    };
    // The contact of each contact record, by the records' positions: the records sorted
    // once by UIN and merged with the UIN order, the contacts the list lacks made and
    // added in one merge, so that a long list in any order costs one sort rather than a
    // search and a shift per contact.
    ResolvedContacts ResolveServerContacts(const SSIRecordList& records);
    // New contacts (in no group yet, in UIN order) join the groups of their ids, one merge
    // per group.
    void JoinGroups(const std::vector<t_ptr<Buddy>>& contacts);
    bool SnapshotCurrent() const;
    // A change of what the snapshot shows that leaves the arrays of all contacts alone.
    void NoteVisibleChange();
    TimerThread& Timers();
    // Runs the job once after the delay, unless one is waiting already (the flag says so);
    // nothing once detached.
    void ScheduleOnce(bool& scheduled, uint32_t delayMs, std::function<void()> job);
    // Saves the cache after kCacheSaveDelayMs, one save for all changes until then.
    void SaveCacheSoon();
    // Writes the waiting save, if any.
    void FlushCacheSave();

    IChainHost* const engine_;
    const s_ptr<std::u16string> ownUin_;
    const ContactListOptions options_;
    const t_ptr<ListLock> lock_;  // also holds the contacts' history folder
    const t_ptr<BuddyList> contacts_;
    const t_ptr<GroupList> groups_;
    int16_t privacyItemId_ = 0;
    ChatWindowRegistry chatWindows_;
    ListEditor editor_;
    ContactListHandler* handler_ = nullptr;  // owned by the engine once in the chain
    s_ptr<std::u16string> notice_;
    s_ptr<std::vector<t_ptr<Buddy>>> snapshot_;
    std::pair<uint64_t, uint64_t> snapshotVersion_;  // of contacts_ and changes_
    uint64_t changes_ = 0;
    SettingsCache settings_;
    HistoryWriter history_;
    MessageDelivery delivery_;
    bool detached_ = false;
    bool cacheSaveScheduled_ = false;
    bool cacheSaveWaiting_ = false;  // a change the cache file does not hold yet
    bool temporaryBoundLogged_ = false;
    // Listed contacts with item id 0, against kMaxTemporaryContacts.
    int32_t temporaryContacts_ = 0;
    // A damaged cache that could not be moved aside is never saved over.
    bool keepCacheFile_ = false;
    const IClock* timeOutClock_ = nullptr;
    // Last member: it goes first, so no time-out runs against a list being torn down.
    std::unique_ptr<TimerThread> timers_;
};

}  // namespace vastren

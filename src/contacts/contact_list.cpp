/*
 * Holds one account's contacts and groups, keeps them in step with the server's list and a cache
 * file, and gives the window its rows. Create builds the list, installs its handler in the engine
 * and loads the cache; Detach stops the timers, saves and takes the handler out again. Server
 * records are matched to the held contacts in UIN order, applied in the order received, then
 * joined to their groups in bulk. List edits, message delivery and history go to helper members
 * that share the same contact list. Methods take the list's lock and call one another while
 * holding it, so it has to be re-entrant. Visible changes are announced by an event posted to the
 * engine, and two counters tell whether the last row snapshot still holds.
 */
#include "contacts/contact_list.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <functional>
#include <set>

#include "config/debug_log.h"
#include "config/program_directory.h"
#include "contacts/contact_list_cache.h"
#include "foundation/text.h"
#include "history/history.h"
#include "platform/memory.h"
#include "platform/timer_thread.h"
#include "protocol/family02.h"
#include "protocol/flap.h"
#include "protocol/userinfo.h"

namespace vastren {
namespace {

constexpr uint16_t kTlvCapabilities = 0x000D;
// Where FreeItemId starts looking. Ids below it come up only after the search has wrapped past
// 65535.
constexpr uint16_t kFirstFreeItemId = 50;

// Null stands for "no nick" whether the TLV is empty or its bytes convert to an empty text, so
// callers need one test.
s_ptr<std::u16string> NickOf(const TLV& tlv) {
    const std::span<const uint8_t> value = tlv.valueBytes();
    if (value.empty()) {
        return nullptr;
    }
    // The converter takes a 32-bit signed length, so a longer value is cut at INT32_MAX instead of
    // turning negative.
    const auto size = static_cast<int32_t>(std::min<size_t>(value.size(), INT32_MAX));
    s_ptr<std::u16string> nick = CodePageToWide(CP_UTF8, value.data(), 0, size);
    return IsEmptyText(nick) ? nullptr : nick;
}

// The nickname a contact record carries: the last nick TLV's, or null.
s_ptr<std::u16string> ServerNick(const SSIRecord& record) {
    s_ptr<std::u16string> nick;
    for (const t_ptr<TLV>& tlv : record.tlvs) {
        if (tlv->type() == kSsiTlvNick) {
            // A later nick TLV with no text sets the result back to null, even if an earlier one
            // had a name.
            nick = NickOf(*tlv);
        }
    }
    return nick;
}

// The constructor builds the history folder from the result, so an empty directory has to be
// replaced before that.
ContactListOptions WithDefaults(ContactListOptions options) {
    if (options.directory.empty()) {
        options.directory = ProgramDirectory();
    }
    return options;
}

}  // namespace

t_ptr<ContactList> ContactList::Create(IChainHost* engine, s_ptr<std::u16string> ownUin,
                                       ContactListOptions options) {
    // The handler factory and the cache loader are both handed the list itself, so they run once
    // the constructor has finished.
    auto list = make_t<ContactList>(engine, std::move(ownUin), std::move(options));
    list->InstallHandler();
    list->LoadCache();
    // Reading a long cache leaves its parsed text free but resident.
    ReturnFreeMemory();
    return list;
}

// A null own UIN becomes an empty text, since the history folder and the cache path dereference
// it. The editor, history and delivery get the same contact list object, not copies. The history's
// callback looks up delivery_ when it is called, not when it is made.
ContactList::ContactList(IChainHost* engine, s_ptr<std::u16string> ownUin,
                         ContactListOptions options)
    : engine_(engine),
      ownUin_(ownUin ? std::move(ownUin) : make_s<std::u16string>()),
      options_(WithDefaults(std::move(options))),
      lock_(make_t<ListLock>(make_t<HistoryFolder>(options_.directory, *ownUin_))),
      contacts_(make_t<BuddyList>()),
      groups_(make_t<GroupList>()),
      editor_(*this, contacts_, groups_),
      settings_(options_.readSettings),
      history_(*this, contacts_, [this] { delivery_.AllStored(); }),
      delivery_(*this, contacts_, history_) {}

ContactList::~ContactList() {
    // A time-out already running finishes against a whole list.
    timers_.reset();
    // Taken after the timers have stopped: their jobs lock the list themselves, so waiting for one
    // with the lock held could hang.
    const auto guard = Lock();
    // Once detached, the account's next list owns the file.
    if (!detached_) {
        FlushCacheSave();
    }
    // Contacts are shared and may outlive the list, so they have to let go of their pointer to it.
    for (int32_t i = 0; i < contacts_->Count(); ++i) {
        contacts_->At(i)->DetachOwner();
    }
}

void ContactList::InstallHandler() {
    if (!engine_ || !options_.makeHandler) {
        return;
    }
    std::unique_ptr<ContactListHandler> handler = options_.makeHandler(engine_, this);
    if (handler) {
        // The engine owns the handler from the next line on. The plain pointer is kept for Detach,
        // and has to be read before the move empties the unique_ptr.
        handler_ = handler.get();
        engine_->AdoptHandler(std::move(handler));
    }
}

CriticalSectionLock ContactList::Lock() const {
    return CriticalSectionLock(lock_->Section());
}

// Gives out the live list, not a copy. A caller that needs several reads to agree has to hold
// Lock() around them.
t_ptr<BuddyList> ContactList::AllContacts() const {
    return contacts_;
}

t_ptr<GroupList> ContactList::Groups() const {
    return groups_;
}

// 0 when the last server list had no permit/deny record, as ApplyServerList resets it first.
int16_t ContactList::PrivacyItemId() const {
    const auto guard = Lock();
    return privacyItemId_;
}

void ContactList::SetPrivacyItemId(int16_t itemId) {
    const auto guard = Lock();
    privacyItemId_ = itemId;
}

// First half of a pair with InsertIntoOrder: a contact leaves the display orders before a field
// that decides its place changes, and goes back afterwards. The result tells of the whole list's
// order, not of the group's.
bool ContactList::RemoveFromOrder(const Buddy& contact) {
    const auto guard = Lock();
    const bool wasInOrder = contacts_->RemoveFromOrder(contact);
    if (const t_ptr<Group> group = contact.GetGroup()) {
        group->Members()->RemoveFromOrder(contact);
    }
    return wasInOrder;
}

void ContactList::InsertIntoOrder(const t_ptr<Buddy>& contact) {
    const auto guard = Lock();
    // Only members go back, so both arrays of a list always hold the same contacts.
    if (contacts_->HasMember(*contact)) {
        contacts_->InsertIntoOrder(contact);
    }
    // Having a group does not make the contact a member of it: ApplyServerContact may set the
    // group id before the contact joins.
    if (const t_ptr<Group> group = contact->GetGroup()) {
        if (group->Members()->HasMember(*contact)) {
            group->Members()->InsertIntoOrder(contact);
        }
    }
}

t_ptr<Buddy> ContactList::FindContact(std::u16string_view uin) const {
    const auto guard = Lock();
    return contacts_->FindByUin(uin);
}

// Makes the contact without listing it. The caller adds it and, for item id 0, counts it in
// temporaryContacts_.
t_ptr<Buddy> ContactList::CreateContact(uint16_t itemId, const std::u16string& uin,
                                        s_ptr<std::u16string> name) {
    return make_t<Buddy>(this, itemId, std::u16string(uin), std::move(name));
}

// Takes contacts made for this list; null or another list's contact is ignored. Item id 0 marks a
// temporary contact, one without an item on the server, and temporaryContacts_ has to match the
// number of those listed.
void ContactList::AddContact(const t_ptr<Buddy>& contact) {
    const auto guard = Lock();
    if (!contact || contact->Owner() != this) {
        return;
    }
    // Membership is read before the add, as afterwards a contact that was already listed looks
    // like a new one. The second check below leaves out a contact that Add did not take.
    const bool joins = contact->ItemId() == 0 && !contacts_->HasMember(*contact);
    contacts_->Add(contact);
    if (joins && contacts_->HasMember(*contact)) {
        ++temporaryContacts_;
    }
}

// Adds many contacts at once, each with its group id: the ids are written in place, the list takes
// the contacts in one step, and JoinGroups then fills the groups. This avoids a separate move into
// the group for each contact.
void ContactList::AddContacts(const std::vector<std::pair<t_ptr<Buddy>, uint16_t>>& contacts) {
    const auto guard = Lock();
    std::vector<t_ptr<Buddy>> fresh;
    fresh.reserve(contacts.size());
    for (const auto& [contact, groupId] : contacts) {
        // A contact in a group or in the list already keeps its place as it is.
        if (contact && contact->owner_ == this && contact->groupId_ == 0 &&
            !contacts_->HasMember(*contact)) {
            contact->groupId_ = groupId;
            fresh.push_back(contact);
        }
    }
    // Contacts are counted and joined from what AddAll reports as added, not from what was
    // offered. JoinGroups needs them in UIN order.
    const std::vector<t_ptr<Buddy>> added = contacts_->AddAll(fresh);
    temporaryContacts_ += static_cast<int32_t>(std::count_if(
        added.begin(), added.end(), [](const t_ptr<Buddy>& c) { return c->itemId_ == 0; }));
    JoinGroups(added);
}

void ContactList::RemoveContact(const t_ptr<Buddy>& contact) {
    const auto guard = Lock();
    if (contact && contacts_->HasMember(*contact)) {
        // The count drops with the membership. A contact that is not listed was not counted and is
        // left alone.
        if (contact->ItemId() == 0) {
            --temporaryContacts_;
        }
        contacts_->Remove(contact);
        contact->DetachOwner();
    }
}

void ContactList::Clear() {
    const auto guard = Lock();
    // Done before the list is emptied, while the contacts can still be reached through it.
    for (int32_t i = 0; i < contacts_->Count(); ++i) {
        contacts_->At(i)->DetachOwner();
    }
    contacts_->Clear();
    groups_->Clear();
    temporaryContacts_ = 0;
}

// Looks up and creates under one lock, so two threads cannot both make a contact for the same UIN.
// The new contact is temporary and has no name. Null means that the bound on temporary contacts is
// reached, which callers have to check. No update is posted here; that is left to the callers.
t_ptr<Buddy> ContactList::FindOrCreateContact(std::u16string_view uin) {
    const auto guard = Lock();
    t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (contact) {
        return contact;
    }
    if (temporaryContacts_ >= kMaxTemporaryContacts) {
        // Logged once in the list's life, or a run of unknown senders would fill the log. Clear
        // does not reset this.
        if (!temporaryBoundLogged_) {
            temporaryBoundLogged_ = true;
            WriteDebugLog("contacts: " + std::to_string(kMaxTemporaryContacts) +
                          " temporary contacts listed; further senders are not listed");
        }
        return nullptr;
    }
    contact = CreateContact(0, std::u16string(uin), nullptr);
    contacts_->Add(contact);
    ++temporaryContacts_;
    // A crash must not lose the contact whose history files are already on disk.
    SaveCacheSoon();
    return contact;
}

// Meant for a change between zero and nonzero, as each call moves the count by one. A contact not
// yet listed is skipped because it is counted when it joins.
void ContactList::ItemIdChanged(const Buddy& contact, bool nowTemporary) {
    const auto guard = Lock();
    if (contacts_->HasMember(contact)) {
        temporaryContacts_ += nowTemporary ? 1 : -1;
    }
}

// Runs a job after a delay unless one is already waiting under the same flag, so ten calls within
// the delay give one run. After Detach nothing is scheduled, since Timers() would start a new
// thread.
void ContactList::ScheduleOnce(bool& scheduled, uint32_t delayMs, std::function<void()> job) {
    const auto guard = Lock();
    if (scheduled || detached_) {
        return;
    }
    scheduled = true;
    // The job keeps the list and the flag by address, so the flag must live as long as the list.
    // Detach and the destructor stop the timers before either goes away.
    Timers().Schedule(delayMs, [this, &scheduled, job = std::move(job)] {
        const auto guard = Lock();
        // Cleared before the job runs, so that the job, or a change made after it, can schedule
        // the next run.
        scheduled = false;
        job();
    });
}

// Lists an unknown UIN as offline and leaves a known contact untouched, whatever its status.
void ContactList::EnsureContact(const std::u16string& uin) {
    const auto guard = Lock();
    if (uin.empty() || contacts_->FindByUin(uin)) {
        return;
    }
    if (const t_ptr<Buddy> contact = FindOrCreateContact(uin)) {
        // Status -1 is offline throughout the list.
        contact->SetStatus(-1);
        PostUpdated();
    }
}

void ContactList::ContactOffline(std::u16string_view uin) {
    if (uin.empty()) {
        return;  // no one to show or to cache
    }
    const auto guard = Lock();
    const t_ptr<Buddy> contact = FindOrCreateContact(uin);
    // An update is posted on a real change only, so repeated offline notices do not make the
    // window redraw.
    if (contact && contact->Status() != -1) {
        contact->SetStatus(-1);
        PostUpdated();
    }
}

void ContactList::ContactOnline(std::u16string_view uin, int32_t status,
                                std::optional<std::span<const uint8_t>> capabilities) {
    if (uin.empty()) {
        return;
    }
    const auto guard = Lock();
    const t_ptr<Buddy> contact = FindOrCreateContact(uin);
    if (!contact) {
        return;
    }
    if (contact->Status() != status) {
        contact->SetStatus(status);
        PostUpdated();
    }
    // Without a capability list the last known answer stays. A list that is present but lacks the
    // UTF-8 capability clears it.
    if (capabilities) {
        contact->SetUnicodeCapable(HasCapability(*capabilities, Utf8Capability()));
    }
}

void ContactList::UserOnline(std::u16string_view uin, std::span<const t_ptr<TLV>> tlvs) {
    // Tells a missing TLV (nullopt) from an empty one. The span stays valid after the local
    // pointer is gone because tlvs still holds the TLV.
    const auto value = [tlvs](uint16_t type) -> std::optional<std::span<const uint8_t>> {
        const t_ptr<TLV> tlv = FindTLV(tlvs, type);
        return tlv ? std::optional(tlv->valueBytes()) : std::nullopt;
    };
    UserOnlineValues(uin, value(kUserStatusTlvType), value(kTlvCapabilities));
}

void ContactList::UserOnline(std::u16string_view uin, const TLVChain& tlvs) {
    UserOnlineValues(uin, tlvs.find(kUserStatusTlvType), tlvs.find(kTlvCapabilities));
}

void ContactList::UserOnlineValues(std::u16string_view uin,
                                   std::optional<std::span<const uint8_t>> status,
                                   std::optional<std::span<const uint8_t>> capabilities) {
    // A status TLV too short for its status word counts as absent.
    const int32_t value = status ? ReadUserStatus(*status).value_or(UserStatus{}).status : 0;
    ContactOnline(uin, value, capabilities);
}

// Brings one contact up to its server record; the caller holds the lock. A contact passed as known
// saves the lookup. With joinLater the group id is just noted and JoinGroups makes the contact a
// member later, otherwise it moves at once. A record without a nick leaves the name as it is.
t_ptr<Buddy> ContactList::ApplyServerContact(const SSIRecord& record, t_ptr<Buddy> known,
                                             bool joinLater) {
    const s_ptr<std::u16string> nick = ServerNick(record);
    const bool awaitingAuthorization =
        std::any_of(record.tlvs.begin(), record.tlvs.end(),
                    [](const t_ptr<TLV>& tlv) { return tlv->type() == kSsiTlvAwaitingAuth; });
    bool made = false;
    t_ptr<Buddy> contact = known ? std::move(known) : contacts_->FindOrAdd(record.name, [&] {
        made = true;
        return CreateContact(record.itemId, record.name, nick);
    });
    // Counts a contact made here. Those passed in as known were counted when they were listed.
    if (made && record.itemId == 0) {
        ++temporaryContacts_;
    }
    if (joinLater) {
        contact->groupId_ = record.groupId;
    } else {
        contact->MoveToGroup(record.groupId);
    }
    if (nick) {
        contact->SetName(nick);
    }
    // Read in place under the list's lock: most contacts of a list applied again keep both.
    if (contact->itemId_ != record.itemId) {
        contact->SetItemId(record.itemId);
    }
    if (contact->awaitingAuthorization_ != awaitingAuthorization) {
        contact->SetAwaitingAuthorization(awaitingAuthorization);
    }
    return contact;
}

namespace {

// A contact record's UIN as the sort of a long list needs it: its numeric key, and the
// eight code units after the beginning that all the list's UINs share, packed so that
// integer order is code-unit order. The sort then rarely reads the texts themselves.
struct NamedRecord {
    // Compared first: texts whose numbers differ are ordered by it alone.
    UinKey key;
    std::array<uint64_t, 2> units;
    // Borrowed from the record list, which has to outlive the sorted records.
    const SSIRecord* record;
    // Index in the whole record list, with null and other entries counted, so it can index the
    // arrays of ResolvedContacts. It also orders records of the same UIN.
    size_t position;
};

// Puts the first unit in the highest 16 bits and leaves missing units zero, so a text sorts before
// its own continuation. "1234567" from 4 packs '5', '6', '7' as 0x0035003600370000 in the first
// word. Equal packs do not prove equal texts, as more units may follow.
std::array<uint64_t, 2> PackUnits(std::u16string_view text, size_t from) {
    std::array<uint64_t, 2> packed{};
    for (size_t i = 0; i < 8 && from + i < text.size(); ++i) {
        packed[i / 4] |= uint64_t{text[from + i]} << (48 - 16 * (i % 4));
    }
    return packed;
}

// The first units of a text, kept while the sort keys are made so that the texts of a
// long list are read once.
struct TextHead {
    // Room for a shared beginning of up to 8 units plus the 8 that are packed.
    static constexpr size_t kUnits = 16;
    explicit TextHead(std::u16string_view text)
        : size(static_cast<uint8_t>(std::min(text.size(), kUnits))) {
        std::copy_n(text.begin(), size, units.begin());
    }
    std::array<char16_t, kUnits> units{};
    // Below kUnits the head is the whole text; at kUnits the text may go on.
    uint8_t size;
};

// The order of CompareUins.
int CompareNamed(const NamedRecord& a, const NamedRecord& b) {
    // A number too long for a value (which is then 0) orders by its digits, not by the
    // units; texts without digits and numbers of equal value order by their units.
    const bool unitsDecide = a.key.digits == b.key.digits && a.key.value == b.key.value &&
                             (a.key.digits == 0 || a.key.value != 0);
    if (unitsDecide && a.units != b.units) {
        return a.units < b.units ? -1 : 1;
    }
    return CompareUins(a.record->name, a.key, b.record->name, b.key);
}

// The contact records in UIN order; records of one UIN in the order given.
std::vector<NamedRecord> SortedByUin(const SSIRecordList& records) {
    std::vector<NamedRecord> named;
    named.reserve(records.size());
    std::vector<TextHead> heads;
    heads.reserve(records.size());
    size_t position = 0;
    const std::u16string* first = nullptr;
    size_t shared = 0;
    for (const t_ptr<SSIRecord>& entry : records) {
        if (entry && entry->itemType == kSsiTypeContact) {
            const std::u16string& name = entry->name;
            // An empty text is a beginning of every other: it shortens nothing.
            if (!first && !name.empty()) {
                first = &name;
                shared = name.size();
            } else if (!name.empty()) {
                // Can only shrink, as the comparison stops at the current length. With "123456789"
                // first, "123456012" cuts 9 to 6 and "1299" then cuts it to 2.
                shared = static_cast<size_t>(
                    std::mismatch(first->begin(), first->begin() + static_cast<ptrdiff_t>(shared),
                                  name.begin(), name.end())
                        .first -
                    first->begin());
            }
            // The units are filled in below. named and heads grow together, so one index serves
            // both.
            named.push_back({UinKey(name), {}, entry.get(), position});
            heads.emplace_back(name);
        }
        ++position;
    }
    for (size_t i = 0; i < named.size(); ++i) {
        const TextHead& head = heads[i];
        // The head is enough if it reaches 8 units past the shared beginning or holds the whole
        // text. With 10 shared units, a text of 12 is packed from its head, while one of 20 is
        // read again.
        named[i].units = shared + 8 <= TextHead::kUnits || head.size < TextHead::kUnits
                             ? PackUnits({head.units.data(), head.size}, shared)
                             : PackUnits(named[i].record->name, shared);
    }
    std::sort(named.begin(), named.end(), [](const NamedRecord& a, const NamedRecord& b) {
        const int order = CompareNamed(a, b);
        // The position settles ties, which std::sort would leave in no set order. The first record
        // of a repeated UIN therefore comes first, as ResolveServerContacts needs.
        return order != 0 ? order < 0 : a.position < b.position;
    });
    return named;
}

}  // namespace

// Walks the sorted records and the held contacts side by side, so each is passed once. Held 100,
// 200, 300 and records 300, 250, 100, 250: 100 matches, 200 is unseen, 250 is made for position 1
// and repeated at position 3, and 300 matches position 0. The results are stored by record
// position, so the caller can go through the records in their own order.
ContactList::ResolvedContacts ContactList::ResolveServerContacts(const SSIRecordList& records) {
    std::vector<NamedRecord> named = SortedByUin(records);
    // Plain pointers, kept alive by the list while the caller holds the lock.
    const std::vector<Buddy*> held = contacts_->UinItems();
    ResolvedContacts resolved;
    resolved.byPosition.resize(records.size());
    resolved.made.resize(records.size());
    resolved.repeated.resize(records.size());
    auto next = held.begin();
    // Moves past the held contacts that sort before the current record. No later record can match
    // them, so they are unseen.
    const auto skipTo = [&](const auto& isBefore) {
        for (; next != held.end() && isBefore(*next); ++next) {
            resolved.unseen.emplace_back(*next);
        }
    };
    for (size_t i = 0; i < named.size(); ++i) {
        const NamedRecord& n = named[i];
        // Equal UINs are neighbours after the sort, so looking one back is enough, also for a
        // third or fourth repeat.
        if (i > 0 && CompareNamed(named[i - 1], n) == 0) {
            // The same UIN again, later in the records: the contact of the first.
            resolved.byPosition[n.position] = resolved.byPosition[named[i - 1].position];
            // Copied too, so that a repeat of a new contact also leaves joining the group to
            // JoinGroups.
            resolved.made[n.position] = resolved.made[named[i - 1].position];
            resolved.repeated[n.position] = true;
            continue;
        }
        const auto order = [&](const Buddy* contact) {
            return CompareUins(contact->UinText(), contact->UinOrderKey(), n.record->name, n.key);
        };
        skipTo([&](const Buddy* contact) { return order(contact) < 0; });
        if (next != held.end() && order(*next) == 0) {
            // Stepping past the match keeps it from being taken as unseen later.
            resolved.byPosition[n.position] = t_ptr<Buddy>(*next++);
        } else {
            resolved.byPosition[n.position] =
                CreateContact(n.record->itemId, n.record->name, ServerNick(*n.record));
            resolved.made[n.position] = true;
            resolved.fresh.push_back(resolved.byPosition[n.position]);
        }
    }
    // Contacts that sort after the last record are in no record either.
    skipTo([](const Buddy*) { return true; });
    // The new contacts were made while walking in UIN order, which this call relies on.
    contacts_->AddMissingSorted(resolved.fresh);
    // Counted here because ApplyServerContact gets these contacts as known and does not count
    // them.
    temporaryContacts_ +=
        static_cast<int32_t>(std::count_if(resolved.fresh.begin(), resolved.fresh.end(),
                                           [](const t_ptr<Buddy>& c) { return c->ItemId() == 0; }));
    return resolved;
}

// Makes contacts members of the groups their ids name. They have to come in UIN order; splitting
// them by group keeps that order within each group. A contact whose group is not known keeps its
// id and joins nothing.
void ContactList::JoinGroups(const std::vector<t_ptr<Buddy>>& contacts) {
    std::map<uint16_t, std::vector<t_ptr<Buddy>>> byGroup;
    for (const t_ptr<Buddy>& contact : contacts) {
        if (contact->groupId_ != 0) {
            byGroup[contact->groupId_].push_back(contact);
        }
    }
    for (const auto& [id, members] : byGroup) {
        // Group ids above 32767 turn negative here, as 40000 becomes -25536. ApplyServerList
        // stores them with the same cast, so they still match.
        if (const t_ptr<Group> group = groups_->FindById(static_cast<int16_t>(id))) {
            // New contacts are in no group yet, and come in UIN order.
            group->Members()->AddMissingSorted(members);
        }
    }
    // Group ids may have been written in place, and they decide which rows are visible, so an
    // earlier snapshot no longer counts.
    ++changes_;
}

// Makes the list match a full server list. Contacts are matched first, then the records are
// applied in their own order, and groups are filled and pruned last because a contact may come
// before its group.
void ContactList::ApplyServerList(const SSIRecordList& records) {
    const auto guard = Lock();
    privacyItemId_ = 0;
    std::vector<int16_t> seenGroups;
    // Contacts named before their group: they join it once every group is known.
    std::vector<t_ptr<Buddy>> awaitingGroup;
    // Extra items of the previous list are dropped before this pass collects its own.
    editor_.ForgetExtraItems();
    ResolvedContacts resolved = ResolveServerContacts(records);
    size_t position = 0;
    for (const t_ptr<SSIRecord>& entry : records) {
        t_ptr<Buddy>& known = resolved.byPosition[position];
        const bool made = resolved.made[position];
        // Advanced before the null check, so that skipped entries do not shift the results against
        // the records.
        const bool repeated = resolved.repeated[position++];
        if (!entry) {
            continue;
        }
        const SSIRecord& record = *entry;
        switch (record.itemType) {
            case kSsiTypeGroup: {
                // In a contact 0 means no group, so no group is made under that id.
                if (record.groupId == 0) {
                    break;
                }
                const auto id = static_cast<int16_t>(record.groupId);
                t_ptr<Group> group = groups_->FindById(id);
                if (!group) {
                    group = make_t<Group>(id, make_s<std::u16string>(record.name));
                    groups_->Append(group);
                }
                group->SetName(make_s<std::u16string>(record.name));
                seenGroups.push_back(id);
                break;
            }
            case kSsiTypePermitDeny:
                privacyItemId_ = static_cast<int16_t>(record.itemId);
                break;
            case kSsiTypeContact: {
                // A UIN listed twice (moved by a client that updated the item in place):
                // the last item is the contact's own, the earlier ones are kept for delete.
                if (repeated && known->ItemId() != 0) {
                    editor_.KeepExtraItem(record.name,
                                          ServerItem{known->GroupId(), known->ItemId()});
                }
                const t_ptr<Buddy> contact = ApplyServerContact(record, std::move(known), made);
                // New contacts are left out here, as JoinGroups takes them below.
                if (!made && contact->GroupId() != 0 && !contact->GetGroup()) {
                    awaitingGroup.push_back(contact);
                }
                break;
            }
            default:
                break;
        }
    }
    for (const t_ptr<Buddy>& contact : awaitingGroup) {
        // Asked again now that the group records are in. If the server sent no such group, the
        // contact stays outside the groups.
        if (const t_ptr<Group> group = contact->GetGroup()) {
            group->Members()->Add(contact);
        }
    }
    JoinGroups(resolved.fresh);
    // Runs after the joins, so a contact that has just joined a group missing from this list is
    // moved out along with the others.
    RemoveGroupsNotSeen(seenGroups);
    ForgetContactsNotSeen(resolved.unseen);
    // A long list takes long to write; logins and list reloads come in bursts.
    SaveCacheSoon();
    PostUpdated();
}

void ContactList::RemoveGroupsNotSeen(const std::vector<int16_t>& seenGroups) {
    const std::set<int16_t> seen(seenGroups.begin(), seenGroups.end());
    // Goes from the end, as removing a group shifts those after it.
    for (int32_t g = groups_->Count() - 1; g >= 0; --g) {
        const t_ptr<Group> group = groups_->At(g);
        if (seen.count(group->Id()) != 0) {
            continue;
        }
        // A copy, because moving a contact out changes the member list being walked.
        const t_ptr<BuddyList> members = group->Members()->Copy();
        for (int32_t i = members->Count() - 1; i >= 0; --i) {
            members->At(i)->MoveToGroup(0);
        }
        groups_->Remove(group);
    }
}

// Contacts the server no longer lists are kept as temporary ones instead of being removed. Those
// that were temporary before pass through here as well.
void ContactList::ForgetContactsNotSeen(const std::vector<t_ptr<Buddy>>& unseen) {
    for (const t_ptr<Buddy>& contact : unseen) {
        contact->MoveToGroup(0);
        contact->SetItemId(0);
    }
}

void ContactList::AllOffline() {
    const auto guard = Lock();
    // The next session gets the offline messages again and asks for its own delete.
    delivery_.ForgetOfflineDelete();
    // Writes a save that is still waiting now, instead of leaving it to its timer.
    FlushCacheSave();
    // Every contact changes at once: the fields in place, then each order sorted once
    // instead of moving every contact out of its place and back.
    for (Buddy* contact : contacts_->OrderItems()) {
        contact->status_ = -1;
        contact->typing_ = false;
    }
    // The fields were written without taking the contacts out of their order, so it is stale until
    // sorted. VisibleRowOf searches it by halves and would miss contacts otherwise.
    contacts_->SortOrder();
    for (int32_t g = 0; g < groups_->Count(); ++g) {
        groups_->At(g)->Members()->SortOrder();
    }
    PostUpdated();
}

// The list's version covers changes inside it; changes_ covers what it cannot see, such as the
// notice, the settings and group ids set in place. The caller holds the lock.
bool ContactList::SnapshotCurrent() const {
    return snapshot_ && snapshotVersion_ == std::pair{contacts_->Version(), changes_};
}

// Reuses the last rows until something visible changes, then builds a new vector. Rows given out
// earlier are not altered, so a reader can go on using them without the lock.
s_ptr<std::vector<t_ptr<Buddy>>> ContactList::VisibleSnapshot() {
    const auto guard = Lock();
    if (SnapshotCurrent()) {
        return snapshot_;
    }
    const std::vector<Buddy*> order = contacts_->OrderItems();
    auto rows = make_s<std::vector<t_ptr<Buddy>>>();
    rows->reserve(order.size() + 1);
    if (!IsEmptyText(notice_)) {
        // A null first row stands for the notice.
        rows->push_back(nullptr);
    }
    const bool showOffline = ShowOfflineSetting();
    for (Buddy* contact : order) {
        // With offline contacts hidden, one still shows if it has unread messages, an open
        // conversation, is typing or is in no group.
        if (showOffline || contact->status_ != -1 || contact->unread_ || contact->conversation_ ||
            contact->typing_ || contact->groupId_ == 0) {
            rows->emplace_back(contact);
        }
    }
    snapshot_ = rows;
    snapshotVersion_ = {contacts_->Version(), changes_};
    return rows;
}

// Gives the index in rows with the notice row counted: with a notice and two contacts, the second
// is at 2. Gives -1 for an unknown UIN or a contact that is hidden.
int32_t ContactList::VisibleRowOf(const std::vector<t_ptr<Buddy>>& rows,
                                  const std::u16string& uin) const {
    const auto guard = Lock();
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact) {
        return -1;
    }
    // The notice row is null and the comparison below dereferences its rows, so it is stepped
    // over.
    const auto first = !rows.empty() && !rows.front() ? rows.begin() + 1 : rows.begin();
    if (&rows == snapshot_.get() && SnapshotCurrent()) {
        // The rows follow the display order, which the contact's fields still give.
        const auto found = std::lower_bound(first, rows.end(), contact,
                                            [](const t_ptr<Buddy>& row, const t_ptr<Buddy>& key) {
                                                return CompareDisplayOrder(*row, *key) < 0;
                                            });
        // For a hidden contact the search ends at the place where it would stand, so the row found
        // has to be the contact itself.
        return found != rows.end() && *found == contact ? static_cast<int32_t>(found - rows.begin())
                                                        : -1;
    }
    // Other or older rows may no longer follow the contacts' present fields, so they are searched
    // one by one.
    const auto found = std::find(first, rows.end(), contact);
    return found != rows.end() ? static_cast<int32_t>(found - rows.begin()) : -1;
}

// For changes to a contact that decide whether it shows but leave the list's version as it was.
void ContactList::NoteVisibleChange() {
    const auto guard = Lock();
    ++changes_;
}

s_ptr<std::u16string> ContactList::Notice() const {
    const auto guard = Lock();
    return notice_;
}

void ContactList::SetNotice(s_ptr<std::u16string> notice) {
    const auto guard = Lock();
    notice_ = std::move(notice);
    // A notice adds or removes the first row, so the snapshot has to be rebuilt.
    ++changes_;
    PostUpdated();
}

void ContactList::AddNoticeLine(const std::u16string& line) {
    const auto guard = Lock();
    const std::u16string before = IsEmptyText(notice_) ? std::u16string() : *notice_ + u"\r\n";
    // A line that does not fit is dropped whole and the earlier ones stay. The line break counts:
    // 10 units and a line of 5 make 17.
    if (before.size() + line.size() <= kMaxNoticeLength) {
        SetNotice(make_s<std::u16string>(before + line));
    }
}

// Gives the lowest unused id from 50 up: with 50 and 51 taken, 52. The ids of contacts, the
// editor's items and the privacy item count as used. The id is not reserved, so two calls with no
// change between them give the same one.
uint16_t ContactList::FreeItemId() const {
    const auto guard = Lock();
    // On the heap because the table takes 8 KB.
    auto used = std::make_unique<std::bitset<65536>>();
    for (int32_t i = 0; i < contacts_->Count(); ++i) {
        used->set(contacts_->At(i)->ItemId());
    }
    editor_.MarkItemIdsInUse(*used);
    used->set(static_cast<uint16_t>(privacyItemId_));
    uint16_t id = kFirstFreeItemId;
    // At most one full turn of the 16-bit range; a full table gives 50 again.
    for (uint32_t tries = 0; tries < 65536 && used->test(id); ++tries) {
        ++id;
    }
    return id;
}

void ContactList::SetChatWindowFactory(IChatWindowFactory* factory) {
    const auto guard = Lock();
    chatWindows_.SetFactory(factory);
}

void ContactList::OpenChatWindow(const t_ptr<Buddy>& contact) {
    if (!contact) {
        return;
    }
    IChatWindow* window = nullptr;
    {
        const auto guard = Lock();
        window = chatWindows_.FindOrCreate(*this, contact);
    }
    if (window) {
        // Called after the lock is released, so that window code does not run with the list
        // locked.
        window->ShowAndBringToTop();
    }
}

void ContactList::ForgetChatWindow(const std::u16string& uin) {
    const auto guard = Lock();
    chatWindows_.Forget(uin);
}

IChatWindow* ContactList::FindChatWindow(const std::u16string& uin) const {
    const auto guard = Lock();
    return chatWindows_.Find(uin);
}

bool ContactList::SoundSetting() {
    const auto guard = Lock();
    return settings_.Get().sound;
}

bool ContactList::VibrationSetting() {
    const auto guard = Lock();
    return settings_.Get().vibration;
}

bool ContactList::ShowOfflineSetting() {
    const auto guard = Lock();
    return settings_.Get().showOffline;
}

bool ContactList::SendingAckSetting() {
    const auto guard = Lock();
    return settings_.Get().sendingAck;
}

void ContactList::InvalidateSettings() {
    const auto guard = Lock();
    settings_.Invalidate();
    // Whether offline contacts show is one of these settings, so the rows may change with them.
    ++changes_;
}

// Starts the timer thread on first use. A clock given to SetTimeOutClock comes before the one in
// the options, and the system clock is the last resort.
TimerThread& ContactList::Timers() {
    const auto guard = Lock();
    if (!timers_) {
        const IClock* chosen = timeOutClock_ ? timeOutClock_ : options_.clock;
        const IClock& clock = chosen ? *chosen : SystemClock::instance();
        timers_ = std::make_unique<TimerThread>(clock);
    }
    return *timers_;
}

void ContactList::FlushTimers() {
    TimerThread* timers = nullptr;
    {
        const auto guard = Lock();
        timers = timers_.get();
    }
    if (timers) {
        // Called without the lock, which the jobs being flushed take themselves.
        timers->Flush();
    }
}

bool ContactList::SetTimeOutClock(const IClock* clock) {
    const auto guard = Lock();
    // A running timer thread already took its clock when it was made, so a change would come too
    // late. The clock is kept by address and has to outlive its use.
    if (timers_) {
        return false;
    }
    timeOutClock_ = clock;
    return true;
}

// The outcome of a sent message comes back through the three methods below, each with its own key:
// a serial for the written frame, a cookie for the acknowledgement and a request id for a refusal.
void ContactList::SendMessage(const t_ptr<Buddy>& contact) {
    delivery_.SendMessage(contact);
}

void ContactList::MessageFrameWritten(int32_t serial) {
    delivery_.MessageFrameWritten(serial);
}

void ContactList::MessageAcknowledged(uint64_t cookie) {
    delivery_.MessageAcknowledged(cookie);
}

void ContactList::MessageRefused(uint32_t requestId, const std::u16string& reason) {
    delivery_.MessageRefused(requestId, reason);
}

void ContactList::IncomingMessage(const t_ptr<ICQMessage>& message) {
    // Live and offline messages take the same path; the flag tells them apart.
    delivery_.ReceiveMessage(message, true);
}

void ContactList::OfflineMessage(const t_ptr<ICQMessage>& message) {
    delivery_.ReceiveMessage(message, false);
}

bool ContactList::StoreIncoming(const t_ptr<Buddy>& contact, const SYSTEMTIME& time,
                                const std::u16string& text) {
    return delivery_.StoreIncoming(contact, time, text);
}

void ContactList::NotifyNewMessage(const t_ptr<Buddy>& contact) {
    delivery_.NotifyNewMessage(contact);
}

std::vector<UnstoredMessage> ContactList::UnstoredMessages(const std::u16string& uin) const {
    return history_.UnstoredMessages(uin);
}

void ContactList::OfflineMessagesDelivered() {
    delivery_.OfflineMessagesDelivered();
}

void ContactList::DeleteContact(const std::u16string& uin) {
    editor_.DeleteContact(uin);
}

void ContactList::MoveContact(const std::u16string& uin, uint16_t groupId) {
    editor_.MoveContact(uin, groupId);
}

void ContactList::AddNewContact(const std::u16string& uin, s_ptr<std::u16string> nick,
                                uint16_t groupId, bool authorizationRequired) {
    editor_.AddNewContact(uin, std::move(nick), groupId, authorizationRequired);
}

void ContactList::RenameContact(const std::u16string& uin, s_ptr<std::u16string> nick) {
    editor_.RenameContact(uin, std::move(nick));
}

void ContactList::CreateGroup(const std::u16string& name) {
    editor_.CreateGroup(name);
}

void ContactList::RenameGroup(int16_t groupId, const std::u16string& name) {
    editor_.RenameGroup(groupId, name);
}

void ContactList::DeleteGroup(int16_t groupId) {
    editor_.DeleteGroup(groupId);
}

bool ContactList::GroupIsEmpty(int16_t groupId) const {
    return editor_.GroupIsEmpty(groupId);
}

std::vector<ServerItem> ContactList::ServerItemsOf(const Buddy& contact) const {
    return editor_.ServerItemsOf(contact);
}

// The callback goes to the editor with the edit; the server's results come back later through
// EditAnswered under a request id.
void ContactList::SendEdit(t_ptr<SSIItemsSNAC> edit, EditAnswer answered) {
    editor_.SendEdit(std::move(edit), std::move(answered));
}

void ContactList::EditAnswered(uint32_t requestId, const std::vector<uint16_t>& results) {
    editor_.EditAnswered(requestId, results);
}

bool ContactList::EditsPending() const {
    return editor_.EditsPending();
}

void ContactList::ForgetPendingEdits() {
    editor_.ForgetPendingEdits();
}

void ContactList::ServerItemsChanged(ServerEdit edit, const SSIRecordList& records) {
    editor_.ServerItemsChanged(edit, records);
}

void ContactList::RequestAuthorization(const std::u16string& uin) {
    editor_.RequestAuthorization(uin);
}

void ContactList::GrantAuthorization(const std::u16string& uin) {
    editor_.GrantAuthorization(uin);
}

void ContactList::AuthorizationGranted(const std::u16string& uin) {
    editor_.AuthorizationGranted(uin);
}

void ContactList::SendSnac(t_ptr<SNAC> snac) const {
    if (snac) {
        Post(make_t<EventOutputFLAPBOS>(make_t<FLAP_GENERAL>(std::move(snac))));
    }
}

// Tests one bit of the state and ignores the others. Without an engine the list counts as offline.
bool ContactList::EngineOnline() const {
    return engine_ && (engine_->GetState() & kStateOnline) != 0;
}

// Without an engine events are dropped, so the list can be used on its own.
void ContactList::Post(t_ptr<Event> event) const {
    if (engine_) {
        engine_->Post(std::move(event));
    }
}

void ContactList::PostUpdated() const {
    Post(make_t<EventContactListUpdated>());
}

std::string ContactList::CachePath() const {
    return ContactListCachePath(options_.directory, *ownUin_);
}

void ContactList::SaveCache() {
    const auto guard = Lock();
    // Cleared first, so that a timer still running for this save finds nothing left to write.
    cacheSaveWaiting_ = false;
    // Set when a damaged file could not be moved aside; nothing is then written over it.
    if (!keepCacheFile_) {
        SaveContactListCache(*this, CachePath());
        // The text of a long list is large and made of many pieces; once written, its
        // space would stay resident between the contacts.
        ReturnFreeMemory();
    }
}

// The waiting flag says that changes are unsaved, the scheduled flag that a timer is running. If
// SaveCache is called directly in between, the timer fires and writes nothing. Further calls do
// not push the timer back, so a steady stream of changes cannot put off the save for ever.
void ContactList::SaveCacheSoon() {
    const auto guard = Lock();
    cacheSaveWaiting_ = true;
    ScheduleOnce(cacheSaveScheduled_, kCacheSaveDelayMs, [this] { FlushCacheSave(); });
}

void ContactList::FlushCacheSave() {
    const auto guard = Lock();
    if (cacheSaveWaiting_) {
        SaveCache();
    }
}

void ContactList::LoadCache() {
    const auto guard = Lock();
    keepCacheFile_ = false;
    if (LoadContactListCache(*this, CachePath()) == CacheLoad::Loaded) {
        return;
    }
    // Saving over it would lose the contacts and unsent texts it may still hold.
    const std::optional<std::string> kept = KeepDamagedCache(CachePath());
    // If the file could not be moved, SaveCache leaves it alone for the rest of this list's life,
    // unless it is loaded again.
    keepCacheFile_ = !kept;
    // Turns "a/b/list.bad" into "list.bad" for the notice, while the log gets the full path.
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole text is kept.
    const std::string name = kept ? kept->substr(kept->rfind('/') + 1) : std::string();
    WriteDebugLog("contact list cache damaged: " + CachePath() +
                  (kept ? ", kept as " + *kept : ", could not be moved; not saved over"));
    AddNoticeLine(kept ? u"Contact list file was damaged; kept as " + Utf8ToWide(name)
                       : std::u16string(u"Contact list file is damaged; changes are not saved"));
}

void ContactList::Detach() {
    // Time-outs still waiting would report to an engine that is letting the list go.
    // The timer stops outside the lock, which a running time-out may be waiting for.
    std::unique_ptr<TimerThread> timers;
    {
        const auto guard = Lock();
        // Set before the timers stop, so that a job still running cannot schedule another through
        // ScheduleOnce.
        detached_ = true;
        timers = std::move(timers_);
    }
    timers.reset();
    history_.RetryUnstored();  // a last try for what the history could not take yet
    if (const size_t holders = history_.HolderCount(); holders != 0) {
        WriteDebugLog("history: messages of " + std::to_string(holders) +
                      " contacts could not be written before the end");
    }
    // Writes whether or not a save was waiting. From here on the destructor leaves the file alone.
    SaveCache();
    if (handler_) {
        // The handler is told before it is removed: the engine owns it, so the pointer may be dead
        // after RemoveHandler and is cleared.
        handler_->LeaveOnline();
        if (engine_) {
            engine_->RemoveHandler(handler_);
        }
        handler_ = nullptr;
    }
}

}  // namespace vastren

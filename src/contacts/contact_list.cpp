#include "contacts/contact_list.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <functional>
#include <set>
#include <unordered_set>

#include "config/config.h"
#include "config/debug_log.h"
#include "config/program_directory.h"
#include "contacts/contact_list_cache.h"
#include "foundation/text.h"
#include "history/history.h"
#include "platform/memory.h"
#include "platform/timer_thread.h"

namespace vastren {
namespace {

constexpr uint16_t kTlvOnlineStatus = 0x0006;
constexpr uint16_t kTlvCapabilities = 0x000D;
constexpr uint16_t kFirstFreeItemId = 50;

// The UTF-8 messages capability, 0946134E-4C7F-11D1-8222-444553540000.
constexpr std::array<uint8_t, 16> kUtf8Capability = {
    0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};

bool HasUtf8Capability(std::span<const uint8_t> block) {
    for (size_t at = 0; at + kUtf8Capability.size() <= block.size(); at += kUtf8Capability.size()) {
        if (std::equal(kUtf8Capability.begin(), kUtf8Capability.end(), block.begin() + at)) {
            return true;
        }
    }
    return false;
}

s_ptr<std::u16string> NickOf(const TLV& tlv) {
    const std::span<const uint8_t> value = tlv.valueBytes();
    if (value.empty()) {
        return nullptr;
    }
    const auto size = static_cast<int32_t>(std::min<size_t>(value.size(), INT32_MAX));
    s_ptr<std::u16string> nick = CodePageToWide(CP_UTF8, value.data(), 0, size);
    return IsEmptyText(nick) ? nullptr : nick;
}

// The nickname a contact record carries: the last nick TLV's, or null.
s_ptr<std::u16string> ServerNick(const SSIRecord& record) {
    s_ptr<std::u16string> nick;
    for (const t_ptr<TLV>& tlv : record.tlvs) {
        if (tlv->type() == kSsiTlvNick) {
            nick = NickOf(*tlv);
        }
    }
    return nick;
}

ContactListOptions WithDefaults(ContactListOptions options) {
    if (options.directory.empty()) {
        options.directory = ProgramDirectory();
    }
    return options;
}

}  // namespace

ContactListSettings ReadSettingsFromConfig() {
    const auto config = make_t<Config>();
    config->load();
    ContactListSettings settings;
    settings.sound = config->sound;
    settings.vibration = config->vibro;
    settings.showOffline = config->showOffline;
    settings.sendingAck = config->sendingAck;
    return settings;
}

t_ptr<ContactList> ContactList::Create(IChainHost* engine, s_ptr<std::u16string> ownUin,
                                       ContactListOptions options) {
    auto list = make_t<ContactList>(engine, std::move(ownUin), std::move(options));
    list->InstallHandler();
    list->LoadCache();
    // Reading a long cache leaves its parsed text free but resident.
    ReturnFreeMemory();
    return list;
}

ContactList::ContactList(IChainHost* engine, s_ptr<std::u16string> ownUin,
                         ContactListOptions options)
    : engine_(engine),
      ownUin_(ownUin ? std::move(ownUin) : make_s<std::u16string>()),
      options_(WithDefaults(std::move(options))),
      lock_(make_t<ListLock>()),
      historyFolder_(make_t<HistoryFolder>(options_.directory, *ownUin_)),
      contacts_(make_t<BuddyList>()),
      groups_(make_t<GroupList>()) {}

ContactList::~ContactList() {
    // A time-out already running finishes against a whole list.
    timers_.reset();
    const auto guard = Lock();
    // Once detached, the account's next list owns the file.
    if (!detached_) {
        FlushCacheSave();
    }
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
        handler_ = handler.get();
        engine_->AdoptHandler(std::move(handler));
    }
}

CriticalSectionLock ContactList::Lock() const {
    return CriticalSectionLock(lock_->Section());
}

t_ptr<BuddyList> ContactList::AllContacts() const {
    return contacts_;
}

t_ptr<GroupList> ContactList::Groups() const {
    return groups_;
}

int16_t ContactList::PrivacyItemId() const {
    const auto guard = Lock();
    return privacyItemId_;
}

void ContactList::SetPrivacyItemId(int16_t itemId) {
    const auto guard = Lock();
    privacyItemId_ = itemId;
}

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
    if (const t_ptr<Group> group = contact->GetGroup()) {
        if (group->Members()->HasMember(*contact)) {
            group->Members()->InsertIntoOrder(contact);
        }
    }
}

t_ptr<Buddy> ContactList::FindContact(const std::u16string& uin) const {
    const auto guard = Lock();
    return contacts_->FindByUin(uin);
}

t_ptr<Buddy> ContactList::CreateContact(uint16_t itemId, const std::u16string& uin,
                                        s_ptr<std::u16string> name) {
    return make_t<Buddy>(this, itemId, make_s<std::u16string>(uin), std::move(name));
}

void ContactList::AddContact(const t_ptr<Buddy>& contact) {
    const auto guard = Lock();
    if (!contact || contact->Owner() != this) {
        return;
    }
    const bool joins = contact->ItemId() == 0 && !contacts_->HasMember(*contact);
    contacts_->Add(contact);
    if (joins && contacts_->HasMember(*contact)) {
        ++temporaryContacts_;
    }
}

void ContactList::RemoveContact(const t_ptr<Buddy>& contact) {
    const auto guard = Lock();
    if (contact && contacts_->HasMember(*contact)) {
        if (contact->ItemId() == 0) {
            --temporaryContacts_;
        }
        contacts_->Remove(contact);
        contact->DetachOwner();
    }
}

void ContactList::Clear() {
    const auto guard = Lock();
    for (int32_t i = 0; i < contacts_->Count(); ++i) {
        contacts_->At(i)->DetachOwner();
    }
    contacts_->Clear();
    groups_->Clear();
    temporaryContacts_ = 0;
}

t_ptr<Buddy> ContactList::FindOrCreateContact(const std::u16string& uin) {
    const auto guard = Lock();
    t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (contact) {
        return contact;
    }
    if (temporaryContacts_ >= kMaxTemporaryContacts) {
        if (!temporaryBoundLogged_) {
            temporaryBoundLogged_ = true;
            WriteDebugLog("contacts: " + std::to_string(kMaxTemporaryContacts) +
                          " temporary contacts listed; further senders are not listed");
        }
        return nullptr;
    }
    contact = CreateContact(0, uin, nullptr);
    contacts_->Add(contact);
    ++temporaryContacts_;
    // A crash must not lose the contact whose history files are already on disk.
    SaveCacheSoon();
    return contact;
}

void ContactList::ItemIdChanged(const Buddy& contact, bool nowTemporary) {
    const auto guard = Lock();
    if (contacts_->HasMember(contact)) {
        temporaryContacts_ += nowTemporary ? 1 : -1;
    }
}

void ContactList::ScheduleOnce(bool& scheduled, uint32_t delayMs, std::function<void()> job) {
    const auto guard = Lock();
    if (scheduled || detached_) {
        return;
    }
    scheduled = true;
    Timers().Schedule(delayMs, [this, &scheduled, job = std::move(job)] {
        const auto guard = Lock();
        scheduled = false;
        job();
    });
}

void ContactList::EnsureContact(const std::u16string& uin) {
    const auto guard = Lock();
    if (uin.empty() || contacts_->FindByUin(uin)) {
        return;
    }
    if (const t_ptr<Buddy> contact = FindOrCreateContact(uin)) {
        contact->SetStatus(-1);
        PostUpdated();
    }
}

void ContactList::ContactOffline(const std::u16string& uin) {
    if (uin.empty()) {
        return;  // no one to show or to cache
    }
    const auto guard = Lock();
    const t_ptr<Buddy> contact = FindOrCreateContact(uin);
    if (contact && contact->Status() != -1) {
        contact->SetStatus(-1);
        PostUpdated();
    }
}

void ContactList::ContactOnline(const std::u16string& uin, int32_t status,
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
    if (capabilities) {
        contact->SetUnicodeCapable(HasUtf8Capability(*capabilities));
    }
}

void ContactList::UserOnline(const std::u16string& uin, const TLVList& tlvs) {
    // A status TLV too short for its status word counts as absent.
    int32_t status = 0;
    if (const t_ptr<TLV> statusTlv = FindTLV(tlvs, kTlvOnlineStatus)) {
        if (const std::span<const uint8_t> value = statusTlv->valueBytes(); value.size() >= 4) {
            status = (value[2] << 8) | value[3];
        }
    }
    std::optional<std::span<const uint8_t>> capabilities;
    const t_ptr<TLV> capabilitiesTlv = FindTLV(tlvs, kTlvCapabilities);
    if (capabilitiesTlv) {
        capabilities = capabilitiesTlv->valueBytes();
    }
    ContactOnline(uin, status, capabilities);
}

t_ptr<Buddy> ContactList::ApplyServerContact(const SSIRecord& record, t_ptr<Buddy> known,
                                             bool joinLater) {
    const s_ptr<std::u16string> nick = ServerNick(record);
    const bool awaitingAuthorization =
        std::any_of(record.tlvs.begin(), record.tlvs.end(),
                    [](const t_ptr<TLV>& tlv) { return tlv->type() == kSsiTlvAwaitingAuth; });
    bool made = false;
    const t_ptr<Buddy> contact = known ? std::move(known) : contacts_->FindOrAdd(record.name, [&] {
        made = true;
        return CreateContact(record.itemId, record.name, nick);
    });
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
    contact->SetItemId(record.itemId);
    contact->SetAwaitingAuthorization(awaitingAuthorization);
    return contact;
}

ContactList::ResolvedContacts ContactList::ResolveServerContacts(const SSIRecordList& records) {
    struct Named {
        UinKey key;
        const SSIRecord* record;
        size_t position;
    };
    std::vector<Named> named;
    size_t position = 0;
    for (const t_ptr<SSIRecord>& entry : records) {
        if (entry && entry->itemType == kSsiTypeContact && !entry->name.empty()) {
            named.push_back({UinKey(entry->name), entry.get(), position});
        }
        ++position;
    }
    const auto compare = [](const Named& a, const Named& b) {
        return CompareUins(a.record->name, a.key, b.record->name, b.key);
    };
    // Stable, so the first record of a UIN listed twice is the one that makes its contact.
    std::stable_sort(named.begin(), named.end(),
                     [&](const Named& a, const Named& b) { return compare(a, b) < 0; });
    const std::vector<Buddy*> held = contacts_->UinItems();
    ResolvedContacts resolved;
    std::vector<t_ptr<Buddy>>& contactOf = resolved.byPosition;
    std::vector<t_ptr<Buddy>>& fresh = resolved.fresh;
    contactOf.resize(position);
    resolved.made.resize(position);
    auto next = held.begin();
    for (size_t i = 0; i < named.size(); ++i) {
        const Named& n = named[i];
        if (i > 0 && compare(named[i - 1], n) == 0) {
            contactOf[n.position] = contactOf[named[i - 1].position];
            resolved.made[n.position] = resolved.made[named[i - 1].position];
            continue;
        }
        const auto beforeRecord = [&](const Buddy* contact) {
            return CompareUins(contact->UinText(), contact->UinOrderKey(), n.record->name, n.key);
        };
        while (next != held.end() && beforeRecord(*next) < 0) {
            ++next;
        }
        if (next != held.end() && beforeRecord(*next) == 0) {
            contactOf[n.position] = t_ptr<Buddy>(*next);
        } else {
            contactOf[n.position] =
                CreateContact(n.record->itemId, n.record->name, ServerNick(*n.record));
            resolved.made[n.position] = true;
            fresh.push_back(contactOf[n.position]);
        }
    }
    contacts_->AddAll(fresh);
    temporaryContacts_ += static_cast<int32_t>(std::count_if(
        fresh.begin(), fresh.end(), [](const t_ptr<Buddy>& c) { return c->ItemId() == 0; }));
    return resolved;
}

void ContactList::JoinGroups(const std::vector<t_ptr<Buddy>>& contacts) {
    std::map<uint16_t, std::vector<t_ptr<Buddy>>> byGroup;
    for (const t_ptr<Buddy>& contact : contacts) {
        if (contact->groupId_ != 0) {
            byGroup[contact->groupId_].push_back(contact);
        }
    }
    for (const auto& [id, members] : byGroup) {
        if (const t_ptr<Group> group = groups_->FindById(static_cast<int16_t>(id))) {
            group->Members()->AddAll(members);
        }
    }
    ++changes_;
}

void ContactList::ApplyServerList(const SSIRecordList& records) {
    const auto guard = Lock();
    privacyItemId_ = 0;
    std::vector<int16_t> seenGroups;
    // The contacts the records named; a contact's UIN is unique in the list, so this
    // tells seen UINs apart without keeping copies of them.
    std::vector<const Buddy*> seenContacts;
    // Contacts named before their group: they join it once every group is known.
    std::vector<t_ptr<Buddy>> awaitingGroup;
    std::unordered_set<const Buddy*> seenSoFar;
    extraItems_.clear();
    ResolvedContacts resolved = ResolveServerContacts(records);
    size_t position = 0;
    for (const t_ptr<SSIRecord>& entry : records) {
        t_ptr<Buddy>& known = resolved.byPosition[position];
        const bool made = resolved.made[position++];
        if (!entry) {
            continue;
        }
        const SSIRecord& record = *entry;
        switch (record.itemType) {
            case kSsiTypeGroup: {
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
                if (known && known->ItemId() != 0 && seenSoFar.count(known.get()) != 0) {
                    KeepExtraItem(record.name, ServerItem{known->GroupId(), known->ItemId()});
                }
                const t_ptr<Buddy> contact = ApplyServerContact(record, std::move(known), made);
                if (!made && contact->GroupId() != 0 && !contact->GetGroup()) {
                    awaitingGroup.push_back(contact);
                }
                seenSoFar.insert(contact.get());
                seenContacts.push_back(contact.get());
                break;
            }
            default:
                break;
        }
    }
    for (const t_ptr<Buddy>& contact : awaitingGroup) {
        if (const t_ptr<Group> group = contact->GetGroup()) {
            group->Members()->Add(contact);
        }
    }
    JoinGroups(resolved.fresh);
    RemoveGroupsNotSeen(seenGroups);
    ForgetContactsNotSeen(std::move(seenContacts));
    // A long list takes long to write; logins and list reloads come in bursts.
    SaveCacheSoon();
    PostUpdated();
}

void ContactList::RemoveGroupsNotSeen(const std::vector<int16_t>& seenGroups) {
    const std::set<int16_t> seen(seenGroups.begin(), seenGroups.end());
    for (int32_t g = groups_->Count() - 1; g >= 0; --g) {
        const t_ptr<Group> group = groups_->At(g);
        if (seen.count(group->Id()) != 0) {
            continue;
        }
        const t_ptr<BuddyList> members = group->Members()->Copy();
        for (int32_t i = members->Count() - 1; i >= 0; --i) {
            members->At(i)->MoveToGroup(0);
        }
        groups_->Remove(group);
    }
}

void ContactList::ForgetContactsNotSeen(std::vector<const Buddy*> seen) {
    // std::less orders any pointers, related or not.
    std::sort(seen.begin(), seen.end(), std::less<>());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    // The seen contacts are all in the list; as many as it holds means the server named
    // every one (the usual case) and nothing is forgotten.
    if (seen.size() == static_cast<size_t>(contacts_->Count())) {
        return;
    }
    std::vector<t_ptr<Buddy>> all;
    all.reserve(static_cast<size_t>(contacts_->Count()));
    for (int32_t i = 0; i < contacts_->Count(); ++i) {
        all.push_back(contacts_->At(i));
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const t_ptr<Buddy>& contact = *it;
        if (!std::binary_search(seen.begin(), seen.end(), contact.get(), std::less<>())) {
            contact->MoveToGroup(0);
            contact->SetItemId(0);
        }
    }
}

void ContactList::AllOffline() {
    const auto guard = Lock();
    // The next session gets the offline messages again and asks for its own delete.
    offlineDeleteWaiting_ = false;
    FlushCacheSave();
    // Every contact changes at once: the fields in place, then each order sorted once
    // instead of moving every contact out of its place and back.
    for (Buddy* contact : contacts_->OrderItems()) {
        contact->status_ = -1;
        contact->typing_ = false;
    }
    contacts_->SortOrder();
    for (int32_t g = 0; g < groups_->Count(); ++g) {
        groups_->At(g)->Members()->SortOrder();
    }
    PostUpdated();
}

bool ContactList::SnapshotCurrent() const {
    return snapshot_ && snapshotVersion_ == std::pair{contacts_->Version(), changes_};
}

s_ptr<std::vector<t_ptr<Buddy>>> ContactList::VisibleSnapshot() {
    const auto guard = Lock();
    if (SnapshotCurrent()) {
        return snapshot_;
    }
    const std::vector<Buddy*> order = contacts_->OrderItems();
    auto rows = make_s<std::vector<t_ptr<Buddy>>>();
    rows->reserve(order.size() + 1);
    if (!IsEmptyText(notice_)) {
        rows->push_back(nullptr);
    }
    const bool showOffline = ShowOfflineSetting();
    for (Buddy* contact : order) {
        if (showOffline || contact->status_ != -1 || contact->unread_ || contact->conversation_ ||
            contact->typing_ || contact->groupId_ == 0) {
            rows->emplace_back(contact);
        }
    }
    snapshot_ = rows;
    snapshotVersion_ = {contacts_->Version(), changes_};
    return rows;
}

int32_t ContactList::VisibleRowOf(const std::vector<t_ptr<Buddy>>& rows,
                                  const std::u16string& uin) const {
    const auto guard = Lock();
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact) {
        return -1;
    }
    const auto first = !rows.empty() && !rows.front() ? rows.begin() + 1 : rows.begin();
    if (&rows == snapshot_.get() && SnapshotCurrent()) {
        // The rows follow the display order, which the contact's fields still give.
        const auto found = std::lower_bound(first, rows.end(), contact,
                                            [](const t_ptr<Buddy>& row, const t_ptr<Buddy>& key) {
                                                return CompareDisplayOrder(*row, *key) < 0;
                                            });
        return found != rows.end() && *found == contact ? static_cast<int32_t>(found - rows.begin())
                                                        : -1;
    }
    const auto found = std::find(first, rows.end(), contact);
    return found != rows.end() ? static_cast<int32_t>(found - rows.begin()) : -1;
}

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
    ++changes_;
    PostUpdated();
}

void ContactList::AddNoticeLine(const std::u16string& line) {
    const auto guard = Lock();
    const std::u16string before = IsEmptyText(notice_) ? std::u16string() : *notice_ + u"\r\n";
    if (before.size() + line.size() <= kMaxNoticeLength) {
        SetNotice(make_s<std::u16string>(before + line));
    }
}

uint16_t ContactList::FreeItemId() const {
    const auto guard = Lock();
    auto used = std::make_unique<std::bitset<65536>>();
    for (int32_t i = 0; i < contacts_->Count(); ++i) {
        used->set(contacts_->At(i)->ItemId());
    }
    // Item ids are unique in the whole server list, not only per group.
    for (const auto& [uin, items] : extraItems_) {
        for (const ServerItem& item : items) {
            used->set(item.itemId);
        }
    }
    for (const uint16_t reserved : reservedItemIds_) {
        used->set(reserved);
    }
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
    chatWindowFactory_ = factory;
}

void ContactList::OpenChatWindow(const t_ptr<Buddy>& contact) {
    if (!contact) {
        return;
    }
    IChatWindow* window = nullptr;
    {
        const auto guard = Lock();
        const auto found = chatWindows_.find(contact->UinText());
        if (found != chatWindows_.end()) {
            window = found->second;
        } else if (chatWindowFactory_) {
            window = chatWindowFactory_->CreateChatWindow(*this, contact);
            if (window) {
                chatWindows_[contact->UinText()] = window;
            }
        }
    }
    if (window) {
        window->ShowAndBringToTop();
    }
}

void ContactList::ForgetChatWindow(const std::u16string& uin) {
    const auto guard = Lock();
    chatWindows_.erase(uin);
}

IChatWindow* ContactList::FindChatWindow(const std::u16string& uin) const {
    const auto guard = Lock();
    const auto found = chatWindows_.find(uin);
    return found != chatWindows_.end() ? found->second : nullptr;
}

const ContactListSettings& ContactList::Settings() {
    if (!settings_) {
        settings_ = options_.readSettings ? options_.readSettings() : ReadSettingsFromConfig();
    }
    return *settings_;
}

bool ContactList::SoundSetting() {
    const auto guard = Lock();
    return Settings().sound;
}

bool ContactList::VibrationSetting() {
    const auto guard = Lock();
    return Settings().vibration;
}

bool ContactList::ShowOfflineSetting() {
    const auto guard = Lock();
    return Settings().showOffline;
}

bool ContactList::SendingAckSetting() {
    const auto guard = Lock();
    return Settings().sendingAck;
}

void ContactList::InvalidateSettings() {
    const auto guard = Lock();
    settings_.reset();
    ++changes_;
}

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
    cacheSaveWaiting_ = false;
    if (!keepCacheFile_) {
        SaveContactListCache(*this, CachePath());
        // The text of a long list is large and made of many pieces; once written, its
        // space would stay resident between the contacts.
        ReturnFreeMemory();
    }
}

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
    keepCacheFile_ = !kept;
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
        detached_ = true;
        timers = std::move(timers_);
    }
    timers.reset();
    RetryUnstored();  // a last try for what the history could not take yet
    if (const auto guard = Lock(); !unstored_.empty()) {
        WriteDebugLog("history: messages of " + std::to_string(unstored_.size()) +
                      " contacts could not be written before the end");
    }
    SaveCache();
    if (handler_) {
        handler_->LeaveOnline();
        if (engine_) {
            engine_->RemoveHandler(handler_);
        }
        handler_ = nullptr;
    }
}

}  // namespace vastren

/*
 * Turns server-stored list items into SSIRecord objects and back, and builds or reads the family
 * 0x13 bodies around them. A list reply goes through SSIRecordBatch::read, which measures the body
 * first and then puts the batch, its pointer array and its records into one block. The batch and
 * its records share that block through holds_, and whoever gives back the last hold frees it.
 * Items of edits are read one at a time by ReadSSIItem into blocks of their own. Outgoing edits go
 * through ItemsBody and WriteSSIItem, which drop a record that does not fit instead of failing.
 */
#include "protocol/family13.h"

#include <algorithm>

#include "foundation/text.h"
#include "protocol/writer.h"

namespace vastren {

namespace {

// The rows of 13/18 and 13/1A carry no maker, because their constructors need a UIN and a reason.
// Code that makes SNACs from these rows has to expect null there.
constexpr CatalogueEntry kEntries[] = {
    {SNAC_13_02_CLI_SSI_RIGHTS_REQUEST::kIndex, 0x13, 0x02, "SNAC_13_02_CLI_SSI_RIGHTS_REQUEST",
     SnacDirection::Out, &MakeDefault<SNAC_13_02_CLI_SSI_RIGHTS_REQUEST>},
    {SNAC_13_03_SRV_SSI_RIGHTS_REPLY::kIndex, 0x13, 0x03, "SNAC_13_03_SRV_SSI_RIGHTS_REPLY",
     SnacDirection::In, &MakeDefault<SNAC_13_03_SRV_SSI_RIGHTS_REPLY>},
    {SNAC_13_05_CLI_SSI_CHECKOUT::kIndex, 0x13, 0x05, "SNAC_13_05_CLI_SSI_CHECKOUT",
     SnacDirection::Out, &MakeDefault<SNAC_13_05_CLI_SSI_CHECKOUT>},
    {SNAC_13_06_SRV_SSI_REPLY::kIndex, 0x13, 0x06, "SNAC_13_06_SRV_SSI_REPLY", SnacDirection::In,
     &MakeDefault<SNAC_13_06_SRV_SSI_REPLY>},
    {SNAC_13_07_CLI_SSI_ACTIVATE::kIndex, 0x13, 0x07, "SNAC_13_07_CLI_SSI_ACTIVATE",
     SnacDirection::Out, &MakeDefault<SNAC_13_07_CLI_SSI_ACTIVATE>},
    {SNAC_13_08_CLI_SSI_ADD::kIndex, 0x13, 0x08, "SNAC_13_08_CLI_SSI_ADD", SnacDirection::Both,
     &MakeDefault<SNAC_13_08_CLI_SSI_ADD>},
    {SNAC_13_09_CLI_SSI_UPDATE::kIndex, 0x13, 0x09, "SNAC_13_09_CLI_SSI_UPDATE",
     SnacDirection::Both, &MakeDefault<SNAC_13_09_CLI_SSI_UPDATE>},
    {SNAC_13_0A_CLI_SSI_DELETE::kIndex, 0x13, 0x0A, "SNAC_13_0A_CLI_SSI_DELETE",
     SnacDirection::Both, &MakeDefault<SNAC_13_0A_CLI_SSI_DELETE>},
    {SNAC_13_0E_SRV_SSI_MOD_ACK::kIndex, 0x13, 0x0E, "SNAC_13_0E_SRV_SSI_MOD_ACK",
     SnacDirection::In, &MakeDefault<SNAC_13_0E_SRV_SSI_MOD_ACK>},
    {SNAC_13_0F_SRV_CONTACT_LIST_UP_TO_DATE::kIndex, 0x13, 0x0F,
     "SNAC_13_0F_SRV_CONTACT_LIST_UP_TO_DATE", SnacDirection::In,
     &MakeDefault<SNAC_13_0F_SRV_CONTACT_LIST_UP_TO_DATE>},
    {SNAC_13_11_CLI_SSI_EDIT_BEGIN::kIndex, 0x13, 0x11, "SNAC_13_11_CLI_SSI_EDIT_BEGIN",
     SnacDirection::Out, &MakeDefault<SNAC_13_11_CLI_SSI_EDIT_BEGIN>},
    {SNAC_13_12_CLI_SSI_EDIT_END::kIndex, 0x13, 0x12, "SNAC_13_12_CLI_SSI_EDIT_END",
     SnacDirection::Out, &MakeDefault<SNAC_13_12_CLI_SSI_EDIT_END>},
    {SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST::kIndex, 0x13, 0x18,
     "SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST", SnacDirection::Out, nullptr},
    {SNAC_13_19_SRV_SSI_AUTH_REQUEST::kIndex, 0x13, 0x19, "SNAC_13_19_SRV_SSI_AUTH_REQUEST",
     SnacDirection::In, &MakeDefault<SNAC_13_19_SRV_SSI_AUTH_REQUEST>},
    {SNAC_13_1A_CLI_SSI_AUTH_REPLY::kIndex, 0x13, 0x1A, "SNAC_13_1A_CLI_SSI_AUTH_REPLY",
     SnacDirection::Out, nullptr},
    {SNAC_13_1B_SRV_SSI_AUTH_REPLY::kIndex, 0x13, 0x1B, "SNAC_13_1B_SRV_SSI_AUTH_REPLY",
     SnacDirection::In, &MakeDefault<SNAC_13_1B_SRV_SSI_AUTH_REPLY>},
    {SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED::kIndex, 0x13, 0x1C, "SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED",
     SnacDirection::In, &MakeDefault<SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED>},
};

constexpr size_t kMaxLength16 = 0xFFFF;
constexpr size_t kMaxUinBytes = 0xFF;
// A channel-2 payload holds the 10-byte SNAC header and the body in a 16-bit length.
constexpr size_t kMaxSnacBody = 0xFFFF - 10;
// A reason may take what a frame has left beside the longest UIN and the fixed fields.
constexpr size_t kMaxReasonBytes = kMaxSnacBody - (1 + kMaxUinBytes) - 1 - 2 - 2;
constexpr uint8_t kAuthGranted = 1;
// Name length, group id, item id, type and TLV block length.
constexpr size_t kMinItemSize = 10;

// The limit counts converted bytes, not characters of the text.
void AppendCut(charvector& out, const charvector& bytes, size_t limit) {
    out.append(bytes.data(),
               static_cast<int32_t>(std::min(static_cast<size_t>(bytes.length()), limit)));
}

// UIN length byte and UIN, cut to what the byte can say.
void AppendUin(charvector& out, const std::u16string& uin) {
    const t_ptr<charvector> bytes = WideToAnsiBytes(uin);
    out.appendByte(
        static_cast<uint8_t>(std::min(static_cast<size_t>(bytes->length()), kMaxUinBytes)));
    AppendCut(out, *bytes, kMaxUinBytes);
}

// One limit serves both 13/18 and 13/1A: it sets aside the flag byte of the one and the two
// closing bytes of the other. It comes to 65525 - 256 - 1 - 2 - 2 = 65264, which the 16-bit length
// can say. The length and the cut must use the same limit, or the reader would lose its place.
void AppendReason(charvector& out, const std::u16string& reason) {
    const t_ptr<charvector> bytes = WideToAnsiBytes(reason);
    AppendUInt16BE(out, static_cast<uint16_t>(
                            std::min(static_cast<size_t>(bytes->length()), kMaxReasonBytes)));
    AppendCut(out, *bytes, kMaxReasonBytes);
}

t_ptr<charvector> ItemsBody(const SSIRecordList& records) {
    auto body = make_t<charvector>();
    for (const t_ptr<SSIRecord>& record : records) {
        // A null record and one that WriteSSIItem refuses both end up as null here and are
        // skipped.
        const t_ptr<charvector> item = record ? WriteSSIItem(*record) : nullptr;
        if (!item) {
            continue;
        }
        // The loop goes on after an item that is too big, since a later one may still fit. With
        // 65500 bytes written, a 40-byte item is left out, but a 25-byte one fills the body to
        // exactly 65525.
        if (static_cast<size_t>(body->length()) + static_cast<size_t>(item->length()) >
            kMaxSnacBody) {
            continue;
        }
        AppendBytes(*body, *item);
    }
    return body;
}

}  // namespace

std::span<const CatalogueEntry> Family13Entries() {
    return kEntries;
}

// The order of the TLVs counts, and lists of different length differ. Two null TLVs are equal, a
// null and a real one are not. home_ is left out, so a record of a batch equals its copy.
bool operator==(const SSIRecord& a, const SSIRecord& b) {
    return a.name == b.name && a.itemType == b.itemType && a.itemId == b.itemId &&
           a.groupId == b.groupId &&
           std::equal(
               a.tlvs.begin(), a.tlvs.end(), b.tlvs.begin(), b.tlvs.end(),
               [](const t_ptr<TLV>& x, const t_ptr<TLV>& y) { return x && y ? *x == *y : x == y; });
}

std::ostream& operator<<(std::ostream& out, const SSIRecord& record) {
    out << "SSIRecord{\"" << WideToUtf8(record.name) << "\" type " << record.itemType << " item "
        << record.itemId << " group " << record.groupId;
    for (const t_ptr<TLV>& tlv : record.tlvs) {
        if (tlv) {
            out << ' ' << *tlv;
        }
    }
    return out << '}';
}

// Only a contact's name is a UIN; the others are texts, cut as texts are.
SSIRecord::SSIRecord(std::span<const uint8_t> wireName, uint16_t itemType, uint16_t itemId,
                     uint16_t groupId, std::span<const t_ptr<TLV>> sharedTlvs, uint32_t home)
    : name(itemType == kSsiTypeContact ? WireName(wireName) : WireText(wireName)),
      itemType(itemType),
      itemId(itemId),
      groupId(groupId),
      tlvs(sharedTlvs),
      home_(home) {}

// A destroying delete is called with the record still alive, so it has to run the destructor
// itself. That lets it read home_ first, which is gone afterwards.
void SSIRecord::operator delete(SSIRecord* record, std::destroying_delete_t, size_t size) {
    const uint32_t home = record->home_;
    record->~SSIRecord();
    // No record of a batch can have home 0, as the batch object itself lies at the start of the
    // block.
    if (home == 0) {
        FreeBlock(record, size);
        return;
    }
    // home is the distance in bytes from the start of the block, so going back by it finds the
    // batch. The hold is given back after the destructor, because letGo may free the memory the
    // record lay in.
    reinterpret_cast<SSIRecordBatch*>(reinterpret_cast<char*>(record) - home)->letGo(1);
}

namespace {

// An item's fixed part and where its name and TLV block lie.
struct ItemHead {
    // Both spans point into the bytes being read and are valid only as long as those are.
    std::span<const uint8_t> name;
    uint16_t groupId;
    uint16_t itemId;
    uint16_t itemType;
    std::span<const uint8_t> block;
};

// Checks no bounds: the caller makes sure that two bytes are there. 0x01 0x31 gives 0x0131.
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The head of the item at the start of bytes, and the length of the whole item; 0 when it
// does not fit. Walked over plain pointers: list replies hold many small items.
[[gnu::always_inline]] inline size_t ItemAt(std::span<const uint8_t> bytes, ItemHead& head) {
    const uint8_t* const p = bytes.data();
    const size_t room = bytes.size();
    if (room < kMinItemSize) {
        return 0;
    }
    const size_t nameLength = Be16(p);
    // room is at least 10 here, so the subtraction cannot wrap. Passing this check also means that
    // the four fields after the name are there to be read.
    if (room - kMinItemSize < nameLength) {
        return 0;
    }
    const uint8_t* const fields = p + 2 + nameLength;
    const size_t blockLength = Be16(fields + 6);
    if (room - kMinItemSize - nameLength < blockLength) {
        return 0;
    }
    // Filled only once both lengths have proved to fit, so a failed call leaves head as it was.
    head.name = {p + 2, nameLength};
    head.groupId = Be16(fields);
    head.itemId = Be16(fields + 2);
    head.itemType = Be16(fields + 4);
    head.block = {fields + 8, blockLength};
    // A 6-byte name and an 8-byte TLV block give 24. A whole item is never shorter than 10 bytes,
    // which leaves 0 free to mean failure.
    return kMinItemSize + nameLength + blockLength;
}

// Counts the whole TLVs up to the first that overruns the block. In 13 bytes, a TLV with a 2-byte
// value takes 6; if the next claims 5 bytes, only 3 are left after its header, so the count is 1.
// at never passes the end, so the subtractions do not wrap.
size_t CountTLVs(std::span<const uint8_t> block) {
    size_t count = 0;
    for (size_t at = 0; block.size() - at >= 4; ++count) {
        const size_t length = Be16(block.data() + at + 2);
        if (block.size() - at - 4 < length) {
            break;
        }
        at += 4 + length;
    }
    return count;
}

}  // namespace

t_ptr<SSIRecord> ReadSSIItem(SpanReader& reader) {
    ItemHead head;
    // A reader that is already truncated yields no further item, even if bytes remain.
    const size_t length = reader.truncated() ? 0 : ItemAt(reader.rest(), head);
    if (length == 0) {
        reader.skip(reader.remaining() + 1);  // marks it truncated
        return nullptr;
    }
    reader.skip(length);
    // Home 0 and no shared TLVs: this record owns its block and its TLV vector. It is held before
    // the TLVs are read, so an exception there still frees it.
    t_ptr<SSIRecord> record =
        HoldNew(new SSIRecord(head.name, head.itemType, head.itemId, head.groupId, {}, 0));
    // A reader of its own, limited to the block, keeps a bad TLV from marking the caller's reader
    // truncated or moving it into the next item.
    SpanReader tlvs(head.block);
    ReadTLVChain(tlvs, record->tlvs.own_);
    return record;
}

t_ptr<SSIRecordBatch> SSIRecordBatch::read(const t_ptr<charvector>& body) {
    SpanReader reader(*body);
    reader.skip(1);  // format version
    const uint16_t count = reader.u16();
    // A body too short for version and count gives no items, and the result is then an empty
    // batch, not null.
    const std::span<const uint8_t> items =
        reader.truncated() ? std::span<const uint8_t>() : reader.rest();
    // The count is the server's word: the items and TLVs are counted first, so the block
    // holds what the body really has.
    size_t itemCount = 0;
    size_t tlvCount = 0;
    // Stops at the count or at the first item that does not fit: a count of 500 over three whole
    // items gives 3. Bytes after the last counted item are not looked at.
    for (size_t at = 0; itemCount < count; ++itemCount) {
        ItemHead head;  // of this walk alone, so that only the lengths are kept
        const size_t length = ItemAt(items.subspan(at), head);
        if (length == 0) {
            break;
        }
        tlvCount += CountTLVs(head.block);
        at += length;
    }
    // The records follow the batch object and the pointer array. As both sizes are multiples of
    // the record's alignment, so is the offset of each record.
    static_assert(sizeof(SSIRecordBatch) % alignof(SSIRecord) == 0 &&
                  sizeof(t_ptr<SSIRecord>) % alignof(SSIRecord) == 0);
    // With sizes of, say, 40 for the batch, 8 for a pointer and 96 for a record, three items take
    // 40 + 24 + 288 = 352 bytes, and the records lie at 64, 160 and 256. The count is 16-bit, so
    // 32 bits are enough for the size and the offsets.
    const size_t size =
        sizeof(SSIRecordBatch) + itemCount * (sizeof(t_ptr<SSIRecord>) + sizeof(SSIRecord));
    // Made before the block is allocated, so an exception here leaves no raw memory behind.
    TLVChainBuilder chain(body, tlvCount);
    char* const memory = static_cast<char*>(AllocateBlock(size));
    SSIRecordBatch* const batch = ::new (memory) SSIRecordBatch(size);
    t_ptr<SSIRecordBatch> held = HoldNew(batch);
    t_ptr<SSIRecord>* const slot = batch->entries();
    auto home =
        static_cast<uint32_t>(sizeof(SSIRecordBatch) + itemCount * sizeof(t_ptr<SSIRecord>));
    // Walks the same items again. They are known to fit, so ItemAt does not return 0 here.
    for (size_t at = 0; batch->size_ < itemCount; home += sizeof(SSIRecord)) {
        ItemHead head{};
        at += ItemAt(items.subspan(at), head);
        const std::span<const t_ptr<TLV>> tlvs = chain.read(head.block);
        ::new (slot + batch->size_) t_ptr<SSIRecord>(HoldNew(::new (memory + home) SSIRecord(
            head.name, head.itemType, head.itemId, head.groupId, tlvs, home)));
        // Nobody else holds the batch while it is read.
        batch->holds_.store(batch->holds_.load(std::memory_order_relaxed) + 1,
                            std::memory_order_relaxed);
        // Raised only when the slot is filled and its hold counted. Should a later item throw, the
        // batch's delete walks exactly the finished slots.
        ++batch->size_;
    }
    // The records keep only spans into this chain, so the batch has to own it for as long as any
    // of them lives.
    batch->tlvs_ = std::move(chain).take();
    return held;
}

void SSIRecordBatch::operator delete(SSIRecordBatch* batch, std::destroying_delete_t, size_t) {
    // Holds are added up and given back in one step. If one of three items is still held
    // elsewhere, this gives back 1 + 2 = 3 of the 4 holds, and the block stays until that item
    // goes.
    int32_t gone = 1;  // the batch's own hold
    t_ptr<SSIRecord>* const entries = batch->entries();
    for (uint32_t i = 0; i < batch->size_; ++i) {
        // Taken out of the slot without a release, so that destroying the slot does not touch the
        // count.
        SSIRecord* const record = entries[i].detach();
        std::destroy_at(&entries[i]);
        // Every item of a batch lies in its block. Held by this slot alone, nobody else can
        // count it meanwhile.
        if (record->refCount() == 1) {
            // Destroyed directly and not through its operator delete, which would give back the
            // same hold a second time.
            record->~SSIRecord();
            ++gone;
        } else {
            // If another holder has let go in the meantime, this release is the last one, and the
            // record's own delete gives back its hold. The batch's hold still keeps the block
            // until the loop is over.
            record->release();
        }
    }
    batch->letGo(gone);
}

void SSIRecordBatch::letGo(int32_t holds) {
    if (!ReleaseHolds(holds_, holds)) {
        return;
    }
    // Copied out first, as the member is gone once the destructor has run.
    const uint32_t size = blockSize_;
    // The batch's members are destroyed here and not in its operator delete: tlvs_ has to stay
    // while items that outlived the batch still point into the chain.
    this->~SSIRecordBatch();
    FreeBlock(this, size);
}

// position moves only when an item was read, so after a null result it still marks where the bad
// item starts. A 24-byte item at 3 moves it to 27.
t_ptr<SSIRecord> ReadSSIItem(const charvector& bytes, int32_t& position) {
    if (position < 0) {
        return nullptr;
    }
    SpanReader reader(bytes, static_cast<size_t>(position));
    t_ptr<SSIRecord> record = ReadSSIItem(reader);
    if (record) {
        position = static_cast<int32_t>(reader.position());
    }
    return record;
}

t_ptr<charvector> WriteSSIItem(const SSIRecord& record) {
    const t_ptr<charvector> name = WideToAnsiBytes(record.name);
    size_t blockSize = 0;
    for (const t_ptr<TLV>& tlv : record.tlvs) {
        // One null or oversized TLV refuses the whole item; it is not written with that TLV
        // missing. The second loop relies on this and uses the pointers unchecked.
        if (!tlv || static_cast<size_t>(tlv->value()->length()) > kMaxLength16) {
            return nullptr;
        }
        blockSize += 4 + static_cast<size_t>(tlv->value()->length());
    }
    // Without this check the casts below would wrap: a length of 65537 would be written as 1.
    if (static_cast<size_t>(name->length()) > kMaxLength16 || blockSize > kMaxLength16) {
        return nullptr;
    }
    // The 10 fixed bytes are five 16-bit fields. A 6-byte name and one TLV with a 4-byte value
    // make 10 + 6 + 8 = 24.
    auto out = make_t<charvector>(static_cast<int32_t>(10 + name->length() + blockSize));
    AppendUInt16BE(*out, static_cast<uint16_t>(name->length()));
    AppendBytes(*out, *name);
    // Group, item, type and block length must keep this order, because ItemAt reads them at
    // offsets 0, 2, 4 and 6 after the name.
    AppendUInt16BE(*out, record.groupId);
    AppendUInt16BE(*out, record.itemId);
    AppendUInt16BE(*out, record.itemType);
    AppendUInt16BE(*out, static_cast<uint16_t>(blockSize));
    for (const t_ptr<TLV>& tlv : record.tlvs) {
        const t_ptr<charvector> encoded = tlv->encode();
        AppendBytes(*out, *encoded);
    }
    return out;
}

SNAC_13_02_CLI_SSI_RIGHTS_REQUEST::SNAC_13_02_CLI_SSI_RIGHTS_REQUEST() : SNAC(kIndex) {
    setRequestId(0x02);
}

SNAC_13_03_SRV_SSI_RIGHTS_REPLY::SNAC_13_03_SRV_SSI_RIGHTS_REPLY() : SNAC(kIndex) {}

SNAC_13_05_CLI_SSI_CHECKOUT::SNAC_13_05_CLI_SSI_CHECKOUT() : SNAC(kIndex) {
    setRequestId(0x00010005);
    auto body = make_t<charvector>();
    body->resize(6);  // time of the last change and item count, both 0
    setBody(body);
}

SNAC_13_06_SRV_SSI_REPLY::SNAC_13_06_SRV_SSI_REPLY() : SNAC(kIndex) {}

const t_ptr<SSIRecordBatch>& SNAC_13_06_SRV_SSI_REPLY::records() const {
    // An empty batch is not null, so a reply without items is read only once too. A body set after
    // the first call does not show up in the result.
    if (!records_) {
        records_ = SSIRecordBatch::read(body());
    }
    return records_;
}

SNAC_13_07_CLI_SSI_ACTIVATE::SNAC_13_07_CLI_SSI_ACTIVATE() : SNAC(kIndex) {
    setRequestId(0x07);
}

// No count leads these bodies, so the end of the bytes ends the list. After two whole items and a
// cut third, the two are returned.
SSIRecordList ReadSSIItems(const charvector& body) {
    SSIRecordList records;
    SpanReader reader(body);
    while (!reader.atEnd()) {
        t_ptr<SSIRecord> record = ReadSSIItem(reader);
        if (!record) {
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Nothing is kept: each call reads the body again and makes new records, so changing one does not
// affect the SNAC.
SSIRecordList SSIItemsSNAC::records() const {
    return ReadSSIItems(*body());
}

SNAC_13_08_CLI_SSI_ADD::SNAC_13_08_CLI_SSI_ADD() : SSIItemsSNAC(kIndex) {}

// Add and delete set no request id of their own here, unlike update; setEditRequestId can give
// them one.
SNAC_13_08_CLI_SSI_ADD::SNAC_13_08_CLI_SSI_ADD(const SSIRecordList& records)
    : SSIItemsSNAC(kIndex) {
    setBody(ItemsBody(records));
}

SNAC_13_09_CLI_SSI_UPDATE::SNAC_13_09_CLI_SSI_UPDATE() : SSIItemsSNAC(kIndex) {}

SNAC_13_09_CLI_SSI_UPDATE::SNAC_13_09_CLI_SSI_UPDATE(const SSIRecordList& records)
    : SSIItemsSNAC(kIndex) {
    setRequestId(0x09);
    setBody(ItemsBody(records));
}

SNAC_13_0A_CLI_SSI_DELETE::SNAC_13_0A_CLI_SSI_DELETE() : SSIItemsSNAC(kIndex) {}

SNAC_13_0A_CLI_SSI_DELETE::SNAC_13_0A_CLI_SSI_DELETE(const SSIRecordList& records)
    : SSIItemsSNAC(kIndex) {
    setBody(ItemsBody(records));
}

SNAC_13_0E_SRV_SSI_MOD_ACK::SNAC_13_0E_SRV_SSI_MOD_ACK() : SNAC(kIndex) {}

// A single byte left over at the end is ignored: 5 bytes give two codes.
std::vector<uint16_t> SNAC_13_0E_SRV_SSI_MOD_ACK::results() const {
    std::vector<uint16_t> results;
    SpanReader reader(*body());
    while (reader.remaining() >= 2) {
        results.push_back(reader.u16());
    }
    return results;
}

SNAC_13_0F_SRV_CONTACT_LIST_UP_TO_DATE::SNAC_13_0F_SRV_CONTACT_LIST_UP_TO_DATE() : SNAC(kIndex) {}

SNAC_13_11_CLI_SSI_EDIT_BEGIN::SNAC_13_11_CLI_SSI_EDIT_BEGIN() : SNAC(kIndex) {
    setRequestId(0x11);
}

SNAC_13_12_CLI_SSI_EDIT_END::SNAC_13_12_CLI_SSI_EDIT_END() : SNAC(kIndex) {
    setRequestId(0x12);
}

// UIN 12345 with reason "hi" gives 1 + 5 bytes of UIN, 2 + 2 of reason and the two closing zero
// bytes, 12 in all.
SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST::SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST(
    const std::u16string& uin, const std::u16string& reason)
    : SNAC(kIndex) {
    auto body = make_t<charvector>();
    AppendUin(*body, uin);
    AppendReason(*body, reason);
    AppendUInt16BE(*body, 0);
    setBody(body);
}

// There is no way to refuse through this constructor: the flag is always kAuthGranted. It stands
// between UIN and reason, where granted() looks for it in 13/1B.
SNAC_13_1A_CLI_SSI_AUTH_REPLY::SNAC_13_1A_CLI_SSI_AUTH_REPLY(const std::u16string& uin,
                                                             const std::u16string& reason)
    : SNAC(kIndex) {
    auto body = make_t<charvector>();
    AppendUin(*body, uin);
    body->appendByte(kAuthGranted);
    AppendReason(*body, reason);
    setBody(body);
}

// A caller has to tell null from an empty string. A body of 05 and three more bytes gives an empty
// string, and after is then left untouched.
s_ptr<std::u16string> ReadLeadingUin(const charvector& body, size_t* after) {
    if (body.empty()) {
        return nullptr;
    }
    SpanReader reader(body);
    const std::span<const uint8_t> uin = reader.bytes(reader.u8());
    if (reader.truncated()) {
        return make_s<std::u16string>();
    }
    if (after) {
        *after = reader.position();
    }
    return make_s<std::u16string>(WireName(uin));
}

SNAC_13_19_SRV_SSI_AUTH_REQUEST::SNAC_13_19_SRV_SSI_AUTH_REQUEST() : SNAC(kIndex) {}

s_ptr<std::u16string> SNAC_13_19_SRV_SSI_AUTH_REQUEST::uin() const {
    return ReadLeadingUin(*body());
}

SNAC_13_1B_SRV_SSI_AUTH_REPLY::SNAC_13_1B_SRV_SSI_AUTH_REPLY() : SNAC(kIndex) {}

s_ptr<std::u16string> SNAC_13_1B_SRV_SSI_AUTH_REPLY::uin() const {
    return ReadLeadingUin(*body());
}

bool SNAC_13_1B_SRV_SSI_AUTH_REPLY::granted() const {
    size_t after = 0;
    // A UIN that was read sets after to at least 1, for its length byte, even when the UIN is
    // empty. So 0 can only mean that it was cut.
    if (!ReadLeadingUin(*body(), &after) || after == 0) {
        return false;
    }
    SpanReader reader(*body(), after);
    const uint8_t flag = reader.u8();
    // A body that ends right after the UIN has no flag and counts as not granted. For 02 '4' '2'
    // 01, after is 3 and the flag read there is 1, so the result is true.
    return !reader.truncated() && flag == kAuthGranted;
}

SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED::SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED() : SNAC(kIndex) {}

s_ptr<std::u16string> SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED::uin() const {
    return ReadLeadingUin(*body());
}

}  // namespace vastren

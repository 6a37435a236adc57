/*
 * Supplies the catalogue rows for family 0x01 and builds or reads the SNAC bodies that need more
 * than a default form. Outgoing constructors assemble a big-endian body in a charvector and hand
 * it over with setBody; the incoming side reads group ids and user info out of a received body.
 * One constant list of family versions feeds both the 80-byte ready body, laid out at compile
 * time, and the pairs a caller can pass to the 01/17 constructor. The catalogue reaches the rows
 * through Family01Entries.
 */
#include "protocol/family01.h"

#include <algorithm>
#include <array>

#include "protocol/catalogue.h"
#include "protocol/tlv.h"
#include "protocol/userinfo.h"
#include "protocol/writer.h"

namespace vastren {

namespace {

// Each index must be unique, lie within 1 to 59 and equal the kIndex of its class. BuildRows
// ignores an index outside that range and keeps the first row that claims one.
constexpr CatalogueEntry kEntries[] = {
    {1, 0x01, 0x01, "SNAC_01_01_GEN_ERROR", SnacDirection::In, &MakeDefault<SNAC_01_01_GEN_ERROR>},
    {2, 0x01, 0x02, "SNAC_01_02_CLI_READY", SnacDirection::Out, &MakeDefault<SNAC_01_02_CLI_READY>},
    {3, 0x01, 0x03, "SNAC_01_03_SRV_FAMILIES", SnacDirection::In,
     &MakeDefault<SNAC_01_03_SRV_FAMILIES>},
    {4, 0x01, 0x04, "SNAC_01_04_CLI_SERVICExREQ", SnacDirection::Out,
     &MakeDefault<SNAC_01_04_CLI_SERVICExREQ>},
    {5, 0x01, 0x06, "SNAC_01_06_CLI_RATES_REQUEST", SnacDirection::Out,
     &MakeDefault<SNAC_01_06_CLI_RATES_REQUEST>},
    {6, 0x01, 0x07, "SNAC_01_07_SRV_RATE_LIMIT_INFO", SnacDirection::In,
     &MakeDefault<SNAC_01_07_SRV_RATE_LIMIT_INFO>},
    {7, 0x01, 0x08, "SNAC_01_08_CLI_RATES_ACK", SnacDirection::Out, nullptr},
    {8, 0x01, 0x0E, "SNAC_01_0E_CLI_REQ_SELFINFO", SnacDirection::Out,
     &MakeDefault<SNAC_01_0E_CLI_REQ_SELFINFO>},
    {9, 0x01, 0x0F, "SNAC_01_0F_SRV_ONLINExINFO", SnacDirection::In,
     &MakeDefault<SNAC_01_0F_SRV_ONLINExINFO>},
    {10, 0x01, 0x11, "SNAC_01_11_CLI_SET_IDLE_TIME", SnacDirection::Out, nullptr},
    {11, 0x01, 0x13, "SNAC_01_13_SRV_MOTD", SnacDirection::In, &MakeDefault<SNAC_01_13_SRV_MOTD>},
    {12, 0x01, 0x17, "SNAC_01_17_CLI_FAMILIES_VERSIONS", SnacDirection::Out, nullptr},
    {13, 0x01, 0x18, "SNAC_01_18_SRV_FAMILIES_VERSIONS", SnacDirection::In,
     &MakeDefault<SNAC_01_18_SRV_FAMILIES_VERSIONS>},
    {14, 0x01, 0x1E, "SNAC_01_1E_CLI_SET_STATUS", SnacDirection::Out, nullptr},
};

// The order here is the order on the wire in both 01/02 and 01/17.
constexpr FamilyVersion kFamilyTable[] = {
    {0x0001, 4}, {0x0013, 4}, {0x0002, 1}, {0x0003, 1}, {0x0015, 1},
    {0x0004, 1}, {0x0006, 1}, {0x0009, 1}, {0x000A, 1}, {0x000B, 1},
};

// Ten families at 8 bytes each. Adding a family means raising this by 8, or BuildClientReady
// leaves the surplus entry out while FamilyTable still lists it.
constexpr size_t kClientReadySize = 80;
// Our own tool identification, the same for every family.
constexpr uint16_t kToolId = 0x0110;
constexpr uint16_t kToolVersion = 0x0001;

// Writes four 16-bit values per family, high byte first. The second entry, 0x0013 version 4, lands
// at offset 8 as 00 13 00 04 01 10 00 01.
constexpr std::array<uint8_t, kClientReadySize> BuildClientReady() {
    std::array<uint8_t, kClientReadySize> table{};
    size_t at = 0;
    auto put16 = [&](uint16_t value) {
        table[at++] = static_cast<uint8_t>(value >> 8);
        table[at++] = static_cast<uint8_t>(value & 0xFF);
    };
    for (const FamilyVersion& entry : kFamilyTable) {
        // Stops before a record that would not fit whole, so a longer family table cannot write
        // past the array.
        if (at + 8 > table.size()) {
            break;
        }
        put16(entry.family);
        put16(entry.version);
        put16(kToolId);
        put16(kToolVersion);
    }
    return table;
}

constexpr std::array<uint8_t, kClientReadySize> kClientReady = BuildClientReady();

// Bytes per rate class record; these records come before the group lists and are skipped unread.
constexpr size_t kRateClassRecordSize = 35;
constexpr uint16_t kDirectConnectionTlvType = 0x000C;

}  // namespace

// BuildRows keeps pointers to these rows, so they must stay in static storage.
std::span<const CatalogueEntry> Family01Entries() {
    return kEntries;
}

std::span<const FamilyVersion> FamilyTable() {
    return kFamilyTable;
}

std::span<const uint8_t> ClientReadyTable() {
    return kClientReady;
}

// The field widths add up to kDirectConnectionBlockSize: 4 + 4 + 1 + 2, six times 4, then 2 make
// 37. Changing a field means changing that constant too.
t_ptr<charvector> DirectConnectionBlock() {
    auto block = make_t<charvector>(kDirectConnectionBlockSize);
    AppendUInt32BE(*block, 0);  // internal IP address
    AppendUInt32BE(*block, 0);  // internal port
    block->appendByte(0);       // connection type
    AppendUInt16BE(*block, 8);  // direct-connection protocol version
    AppendUInt32BE(*block, 0);  // direct-connection cookie
    AppendUInt32BE(*block, 0);  // web front port
    AppendUInt32BE(*block, 3);  // client features
    AppendUInt32BE(*block, 0);  // info update time
    AppendUInt32BE(*block, 0);  // extended info update time
    AppendUInt32BE(*block, 0);  // extended status update time
    AppendUInt16BE(*block, 0);  // reserved
    return block;
}

// The body holds a class count, that many 35-byte class records, then one group record per class:
// id, pair count and 4 bytes per pair. With 2 classes the first group record starts at offset 2 +
// 70 = 72.
std::vector<uint16_t> ReadRateGroupIds(const charvector& body) {
    SpanReader reader(body);
    const uint16_t classCount = reader.u16();
    reader.skip(kRateClassRecordSize * classCount);
    std::vector<uint16_t> ids;
    for (uint16_t i = 0; i < classCount && reader.has(4); ++i) {
        // A second reader looks at the record header, so the main reader stays at the record's
        // start until its full size is known.
        SpanReader record(reader.rest());
        const uint16_t id = record.u16();
        const uint16_t pairs = record.u16();
        // Counts the 4 header bytes as well: 3 pairs give 16. An id is kept only when its whole
        // record is present.
        const size_t size = 4 + 4 * size_t{pairs};
        if (!reader.has(size)) {
            break;
        }
        ids.push_back(id);
        reader.skip(size);
    }
    return ids;
}

SNAC_01_02_CLI_READY::SNAC_01_02_CLI_READY() : SNAC(kIndex) {
    const std::span<const uint8_t> table = ClientReadyTable();
    auto body = make_t<charvector>(static_cast<int32_t>(kClientReadySize));
    // Clamping the copy and then resizing keeps the body at 80 bytes even if the table's length
    // should differ.
    const size_t used = std::min(table.size(), kClientReadySize);
    body->append(table.data(), static_cast<int32_t>(used));
    body->resize(static_cast<int32_t>(kClientReadySize));
    setBody(body);
}

// Two bytes per id in the order given, so ids from ReadRateGroupIds go back in wire order; an
// empty list gives an empty body.
SNAC_01_08_CLI_RATES_ACK::SNAC_01_08_CLI_RATES_ACK(const std::vector<uint16_t>& groupIds)
    : SNAC(kIndex) {
    setRequestId(8);
    auto body = make_t<charvector>(static_cast<int32_t>(groupIds.size() * 2));
    for (const uint16_t id : groupIds) {
        AppendUInt16BE(*body, id);
    }
    setBody(body);
}

// The decoding runs under once_ and fills mutable fields, which lets the const getters share one
// result. The body must be set before the first getter call, and the returned reference is good
// only as long as this object.
const SNAC_01_0F_SRV_ONLINExINFO::Decoded& SNAC_01_0F_SRV_ONLINExINFO::decoded() const {
    once_.run([this] {
        UserInfoBlock block = ReadUserInfoBlock(*body());
        decoded_.uin = std::move(block.uin);
        // The loop does not stop at the first status TLV: a later readable one replaces the
        // earlier values, and one that cannot be read leaves them as they are. With none, both
        // stay 0.
        for (const t_ptr<TLV>& tlv : block.tlvs) {
            if (tlv->type() != kUserStatusTlvType) {
                continue;
            }
            if (const std::optional<UserStatus> status = ReadUserStatus(tlv->valueBytes())) {
                decoded_.statusFlags = status->flags;
                decoded_.status = status->status;
            }
        }
    });
    return decoded_;
}

const std::u16string& SNAC_01_0F_SRV_ONLINExINFO::uin() const {
    return decoded().uin;
}

uint16_t SNAC_01_0F_SRV_ONLINExINFO::statusFlags() const {
    return decoded().statusFlags;
}

uint16_t SNAC_01_0F_SRV_ONLINExINFO::status() const {
    return decoded().status;
}

SNAC_01_11_CLI_SET_IDLE_TIME::SNAC_01_11_CLI_SET_IDLE_TIME() : SNAC(kIndex) {
    setRequestId(17);
    auto body = make_t<charvector>(4);
    AppendUInt32BE(*body, 0);
    setBody(body);
}

SNAC_01_17_CLI_FAMILIES_VERSIONS::SNAC_01_17_CLI_FAMILIES_VERSIONS(
    const std::vector<uint16_t>& families, const std::vector<uint16_t>& versions)
    : SNAC(kIndex) {
    setRequestId(0x17);
    // Three families with two versions give two pairs and an 8-byte body.
    const size_t pairs = std::min(families.size(), versions.size());
    auto body = make_t<charvector>(static_cast<int32_t>(pairs * 4));
    for (size_t i = 0; i < pairs; ++i) {
        AppendUInt16BE(*body, families[i]);
        AppendUInt16BE(*body, versions[i]);
    }
    setBody(body);
}

// Takes pairs that are already matched, so nothing is cut; the ten entries of FamilyTable give 40
// bytes.
SNAC_01_17_CLI_FAMILIES_VERSIONS::SNAC_01_17_CLI_FAMILIES_VERSIONS(
    std::span<const FamilyVersion> table)
    : SNAC(kIndex) {
    setRequestId(0x17);
    auto body = make_t<charvector>(static_cast<int32_t>(table.size() * 4));
    for (const FamilyVersion& entry : table) {
        AppendUInt16BE(*body, entry.family);
        AppendUInt16BE(*body, entry.version);
    }
    setBody(body);
}

// The status value is the flags followed by the status, so status 0x0020 becomes 01 00 00 20. Both
// TLVs are encoded first because the body is sized from their lengths, and the status TLV goes
// ahead of the direct-connection one.
SNAC_01_1E_CLI_SET_STATUS::SNAC_01_1E_CLI_SET_STATUS(uint16_t status) : SNAC(kIndex) {
    setRequestId(0x1E);
    auto value = make_t<charvector>(4);
    AppendUInt16BE(*value, kStatusFlags);
    AppendUInt16BE(*value, status);
    const t_ptr<charvector> statusTlv = MakeTLV(kUserStatusTlvType, value)->encode();
    const t_ptr<charvector> dcTlv =
        MakeTLV(kDirectConnectionTlvType, DirectConnectionBlock())->encode();
    auto body = make_t<charvector>(statusTlv->length() + dcTlv->length());
    AppendBytes(*body, *statusTlv);
    AppendBytes(*body, *dcTlv);
    setBody(body);
}

}  // namespace vastren

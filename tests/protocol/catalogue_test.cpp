/*
 * Checks the SNAC catalogue against a table written out by hand. Every row of kRows becomes its
 * own test, which looks the entry up by index and by family and subtype and then examines the
 * default object. The remaining tests cover what lies outside the table, optional outputs, the
 * per-family tables and the lookup used for received pairs. Index 0 means "not found" throughout,
 * as the rows start at 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/bytes.h"
#include "protocol/catalogue.h"

namespace vastren {
namespace {

using testing::ToBytes;

// Stands outside the range of a request id. The column is 64 bits wide so that it can hold this
// value next to every unsigned 32-bit id.
constexpr int32_t kNone = -1;

// The expected values for one catalogue entry. The last two columns describe the default object
// and are compared only if the row has one; a row marked kNone leaves its bodyLength unused.
struct Row {
    int32_t index;
    uint16_t family;
    uint16_t subtype;
    const char* className;
    SnacDirection direction;
    int64_t requestId;  // kNone: no default form
    int32_t bodyLength;
};

// Found by GoogleTest through overload lookup, so a failing row is reported by index and class
// name instead of as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.index << " " << row.className;
}

using D = SnacDirection;

// Every row of the catalogue with its default form (request id, body length).
const Row kRows[] = {
    {1, 0x01, 0x01, "SNAC_01_01_GEN_ERROR", D::In, 0, 0},
    {2, 0x01, 0x02, "SNAC_01_02_CLI_READY", D::Out, 0, 80},
    {3, 0x01, 0x03, "SNAC_01_03_SRV_FAMILIES", D::In, 0, 0},
    {4, 0x01, 0x04, "SNAC_01_04_CLI_SERVICExREQ", D::Out, 0, 0},
    {5, 0x01, 0x06, "SNAC_01_06_CLI_RATES_REQUEST", D::Out, 6, 0},
    {6, 0x01, 0x07, "SNAC_01_07_SRV_RATE_LIMIT_INFO", D::In, 0, 0},
    {7, 0x01, 0x08, "SNAC_01_08_CLI_RATES_ACK", D::Out, kNone, 0},
    {8, 0x01, 0x0E, "SNAC_01_0E_CLI_REQ_SELFINFO", D::Out, 14, 0},
    {9, 0x01, 0x0F, "SNAC_01_0F_SRV_ONLINExINFO", D::In, 0, 0},
    {10, 0x01, 0x11, "SNAC_01_11_CLI_SET_IDLE_TIME", D::Out, kNone, 0},
    {11, 0x01, 0x13, "SNAC_01_13_SRV_MOTD", D::In, 0, 0},
    {12, 0x01, 0x17, "SNAC_01_17_CLI_FAMILIES_VERSIONS", D::Out, kNone, 0},
    {13, 0x01, 0x18, "SNAC_01_18_SRV_FAMILIES_VERSIONS", D::In, 0, 0},
    {14, 0x01, 0x1E, "SNAC_01_1E_CLI_SET_STATUS", D::Out, kNone, 0},
    {15, 0x02, 0x02, "SNAC_02_02_CLI_LOCATION_RIGHTS_REQ", D::Out, 2, 0},
    {16, 0x02, 0x03, "SNAC_02_03_SRV_LOCATION_RIGHTS_REPLY", D::In, 0, 0},
    {17, 0x02, 0x04, "SNAC_02_04_CLI_SET_LOCATION_INFO", D::Out, 4, 68},
    {18, 0x03, 0x02, "SNAC_03_02_CLI_BUDDYLIST_RIGHTS_REQ", D::Out, 2, 0},
    {19, 0x03, 0x03, "SNAC_03_03_SRV_BUDDYLIST_RIGHTS_REPLY", D::In, 0, 0},
    {20, 0x03, 0x04, "SNAC_03_04_CLI_BUDDYLIST_ADD", D::Out, kNone, 0},
    {21, 0x03, 0x0B, "SNAC_03_0B_SRV_USER_ONLINE", D::In, 0, 0},
    {22, 0x03, 0x0C, "SNAC_03_0C_SRV_USER_OFFLINE", D::In, 0, 0},
    {23, 0x04, 0x02, "SNAC_04_02_CLI_SET_ICBM_PARAMS", D::Out, kNone, 0},
    {24, 0x04, 0x04, "SNAC_04_04_CLI_ICBM_PARAM_REQ", D::Out, 4, 0},
    {25, 0x04, 0x05, "SNAC_04_05_SRV_ICBM_PARAMS", D::In, 0, 0},
    {26, 0x04, 0x06, "SNAC_04_06_CLI_SEND_ICBM_CH1", D::Out, kNone, 0},
    {27, 0x04, 0x07, "SNAC_04_07_SRV_CLIENT_ICBM", D::In, 0, 0},
    {28, 0x04, 0x0B, "SNAC_04_0B_CLI_ICBM_SEND_ACK", D::Both, 0, 0},
    {29, 0x04, 0x0C, "SNAC_04_0C_SRV_MSG_ACK", D::In, 0, 0},
    {30, 0x04, 0x14, "SNAC_04_14_TYPING_NOTIFICATION", D::Both, 0, 0},
    {31, 0x07, 0x02, "SNAC_07_02_CLI_ACCOUNTxINFOxREQ", D::Out, 0, 12},
    {32, 0x07, 0x03, "SNAC_07_03_SRV_ACCOUNTxINFOxREPLY", D::In, 0, 0},
    {33, 0x09, 0x02, "SNAC_09_02_CLI_PRIVACY_RIGHTS_REQ", D::Out, 2, 0},
    {34, 0x09, 0x03, "SNAC_09_03_SRV_PRIVACY_RIGHTS_REPLY", D::In, 0, 0},
    {35, 0x0B, 0x02, "SNAC_0B_02_SRV_SET_MIN_REPORT_INTERVAL", D::In, 0, 0},
    {36, 0x13, 0x02, "SNAC_13_02_CLI_SSI_RIGHTS_REQUEST", D::Out, 2, 0},
    {37, 0x13, 0x03, "SNAC_13_03_SRV_SSI_RIGHTS_REPLY", D::In, 0, 0},
    {38, 0x13, 0x05, "SNAC_13_05_CLI_SSI_CHECKOUT", D::Out, 0x00010005, 6},
    {39, 0x13, 0x06, "SNAC_13_06_SRV_SSI_REPLY", D::In, 0, 0},
    {40, 0x13, 0x07, "SNAC_13_07_CLI_SSI_ACTIVATE", D::Out, 7, 0},
    {41, 0x13, 0x08, "SNAC_13_08_CLI_SSI_ADD", D::Both, 0, 0},
    {42, 0x13, 0x09, "SNAC_13_09_CLI_SSI_UPDATE", D::Both, 0, 0},
    {43, 0x13, 0x0A, "SNAC_13_0A_CLI_SSI_DELETE", D::Both, 0, 0},
    {44, 0x13, 0x0E, "SNAC_13_0E_SRV_SSI_MOD_ACK", D::In, 0, 0},
    {45, 0x13, 0x0F, "SNAC_13_0F_SRV_CONTACT_LIST_UP_TO_DATE", D::In, 0, 0},
    {46, 0x13, 0x11, "SNAC_13_11_CLI_SSI_EDIT_BEGIN", D::Out, 17, 0},
    {47, 0x13, 0x12, "SNAC_13_12_CLI_SSI_EDIT_END", D::Out, 18, 0},
    {48, 0x13, 0x18, "SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST", D::Out, kNone, 0},
    {49, 0x13, 0x19, "SNAC_13_19_SRV_SSI_AUTH_REQUEST", D::In, 0, 0},
    {50, 0x13, 0x1A, "SNAC_13_1A_CLI_SSI_AUTH_REPLY", D::Out, kNone, 0},
    {51, 0x13, 0x1B, "SNAC_13_1B_SRV_SSI_AUTH_REPLY", D::In, 0, 0},
    {52, 0x13, 0x1C, "SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED", D::In, 0, 0},
    {53, 0x15, 0x01, "SNAC_15_01_SRV_ICQEXT_ERROR", D::In, 0, 0},
    {54, 0x15, 0x02, "SNAC_15_02_CLI_META_REQ", D::Out, kNone, 0},
    {55, 0x15, 0x03, "SNAC_15_03_SRV_META_REPLY", D::In, 0, 0},
    {56, 0x17, 0x02, "SNAC_17_02_CLI_MD5_LOGIN", D::Out, kNone, 0},
    {57, 0x17, 0x03, "SNAC_17_03_SRV_LOGIN_REPLY", D::In, 0, 0},
    {58, 0x17, 0x06, "SNAC_17_06_CLI_AUTH_KEY_REQUEST", D::Out, kNone, 0},
    {59, 0x17, 0x07, "SNAC_17_07_SRV_AUTH_KEY_RESPONSE", D::In, 0, 0},
};

class CatalogueRow : public ::testing::TestWithParam<Row> {};

TEST_P(CatalogueRow, EntryLookupAndDefaultForm) {
    const Row& row = GetParam();
    const CatalogueEntry* entry = FindCatalogueEntry(row.index);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->index, row.index);
    EXPECT_STREQ(entry->className, row.className);
    EXPECT_EQ(entry->direction, row.direction);
    // The way back: the pair must lead to the same index that the entry was fetched by.
    EXPECT_EQ(CatalogueLookup(row.family, row.subtype), row.index);

    // Start at values that no row has as its family or subtype, so the comparisons below can only
    // pass if the call has filled them in.
    uint16_t family = 0;
    uint16_t subtype = 0;
    t_ptr<SNAC> object;
    ASSERT_TRUE(GetCatalogueEntry(row.index, &family, &subtype, &object));
    EXPECT_EQ(family, row.family);
    EXPECT_EQ(subtype, row.subtype);
    // A row without a default form still counts as found: the call returns true and gives the
    // pair, and only the object stays null.
    if (row.requestId == kNone) {
        EXPECT_EQ(object, nullptr);
        return;
    }
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->catalogueIndex(), row.index);
    EXPECT_EQ(object->family(), row.family);
    EXPECT_EQ(object->subtype(), row.subtype);
    EXPECT_EQ(object->flags(), 0);
    // The ids differ from row to row, so each is pinned: 01/06 carries 6, the subtype again, while
    // 13/05 carries 0x00010005.
    EXPECT_EQ(object->requestId(), static_cast<uint32_t>(row.requestId));
    EXPECT_EQ(object->body()->length(), row.bodyLength);
}

INSTANTIATE_TEST_SUITE_P(All, CatalogueRow, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // Class names serve as test names because they are unique and consist
                             // of letters, digits and underscores, which is what GoogleTest
                             // accepts.
                             return std::string(info.param.className);
                         });

TEST(Catalogue, NamedLookups) {
    EXPECT_EQ(CatalogueLookup(0x0001, 0x0003), 3);
    // A known family with a subtype the table lacks gives 0, just as a wholly unknown pair does.
    EXPECT_EQ(CatalogueLookup(0x0001, 0x0005), 0);
    EXPECT_EQ(CatalogueLookup(0x0000, 0x0000), 0);
    EXPECT_EQ(CatalogueLookup(0xFFFF, 0xFFFF), 0);
    EXPECT_EQ(CatalogueLookup(0x0013, 0x001C), 52);
    EXPECT_EQ(CatalogueLookup(0x0015, 0x0003), 55);
}

TEST(Catalogue, IndicesOutsideTheTableGiveNothing) {
    // The first two values are the nearest neighbours of the valid range 1 to kCatalogueSize,
    // where an off-by-one would show.
    for (const int32_t index : {0, kCatalogueSize + 1, -1, 999, 1000}) {
        // Marker values: a failed lookup must leave the caller's variables as they were, not set
        // them to zero.
        uint16_t family = 0xAAAA;
        uint16_t subtype = 0xBBBB;
        t_ptr<SNAC> object;
        EXPECT_FALSE(GetCatalogueEntry(index, &family, &subtype, &object)) << index;
        EXPECT_EQ(family, 0xAAAA);
        EXPECT_EQ(subtype, 0xBBBB);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(FindCatalogueEntry(index), nullptr);
    }
}

// Each output pointer may be null and is then skipped, and the object may be left out of the call
// altogether. Entry 5 is 01/06, hence subtype 0x06 and request id 6.
TEST(Catalogue, OnlyWhatIsAskedForIsGiven) {
    uint16_t subtype = 0;
    EXPECT_TRUE(GetCatalogueEntry(5, nullptr, &subtype));
    EXPECT_EQ(subtype, 0x06);
    t_ptr<SNAC> object;
    EXPECT_TRUE(GetCatalogueEntry(5, nullptr, nullptr, &object));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->requestId(), 6u);
}

// Callers receive an object of their own, so what one does to it cannot reach the next one who
// asks for the same index.
TEST(Catalogue, EveryDefaultFormIsANewObject) {
    t_ptr<SNAC> first;
    t_ptr<SNAC> second;
    GetCatalogueEntry(9, nullptr, nullptr, &first);
    GetCatalogueEntry(9, nullptr, nullptr, &second);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
}

TEST(Catalogue, FamilyTablesAgreeWithThemselves) {
    const std::span<const CatalogueEntry> families[] = {
        Family01Entries(), Family02Entries(), Family03Entries(), Family04Entries(),
        Family07Entries(), Family09Entries(), Family0BEntries(), Family13Entries(),
        Family15Entries(), Family17Entries()};
    // Runs parallel to the list above: position f names the family that every entry of families[f]
    // must carry. A new family needs a place in both.
    const uint16_t familyIds[] = {0x01, 0x02, 0x03, 0x04, 0x07, 0x09, 0x0B, 0x13, 0x15, 0x17};
    // One slot more than there are rows, so that an index from 1 to kCatalogueSize can be used
    // directly; slot 0 stays unused.
    std::vector<bool> seen(kCatalogueSize + 1, false);
    for (size_t f = 0; f < std::size(families); ++f) {
        for (const CatalogueEntry& entry : families[f]) {
            EXPECT_EQ(entry.family, familyIds[f]) << entry.className;
            // These bounds are asserted, not just expected, because the index is used on the
            // vector right below.
            ASSERT_GE(entry.index, 1);
            ASSERT_LE(entry.index, kCatalogueSize);
            EXPECT_FALSE(seen[static_cast<size_t>(entry.index)]) << "index claimed twice";
            seen[static_cast<size_t>(entry.index)] = true;
            // Compares addresses: the lookup must hand out the family table's own entry and not a
            // copy of it.
            EXPECT_EQ(FindCatalogueEntry(entry.index), &entry);
        }
    }
}

// A received pair is looked up once for its row and the object refine is asked on; the
// answer agrees with the lookups by index for every row.
TEST(Catalogue, ReceivedKindAgreesWithTheRows) {
    // Walks the indices instead of kRows, so a row added to the catalogue is covered without
    // touching this test.
    for (int32_t index = 1; index <= kCatalogueSize; ++index) {
        const CatalogueEntry* entry = FindCatalogueEntry(index);
        ASSERT_NE(entry, nullptr) << index;
        const ReceivedKind* kind = FindReceivedKind(entry->family, entry->subtype);
        ASSERT_NE(kind, nullptr) << entry->className;
        EXPECT_EQ(kind->entry, entry) << entry->className;
        // Pointer equality again: both ways of asking must reach one shared prototype, unlike
        // GetCatalogueEntry, which makes a new object per call.
        EXPECT_EQ(kind->prototype, CataloguePrototype(index)) << entry->className;
        // A prototype exists exactly when the entry has a makeDefault function; for the other rows
        // both sides are null.
        EXPECT_EQ(kind->prototype != nullptr, entry->makeDefault != nullptr) << entry->className;
    }
}

// Several pairs match a real one in their low bytes only. 0x0001/0x0103 would turn into 01/03,
// which is index 3, if the subtype were cut to 8 bits, and 0x0103/0x0003 would do the same through
// the family. Both halves have to be compared in full.
TEST(Catalogue, UnknownReceivedPairsGiveNothing) {
    const std::pair<uint16_t, uint16_t> pairs[] = {
        {0x0000, 0x0000}, {0x0001, 0x0000}, {0x0001, 0x0005}, {0x0005, 0x0001},
        {0x0001, 0x0040}, {0x0001, 0x0103}, {0x0013, 0xFFFF}, {0x0020, 0x0002},
        {0x0103, 0x0003}, {0x8001, 0x0001}, {0xFFFF, 0xFFFF}};
    for (const auto& [family, subtype] : pairs) {
        EXPECT_EQ(FindReceivedKind(family, subtype), nullptr) << family << "/" << subtype;
        EXPECT_EQ(CatalogueLookup(family, subtype), 0) << family << "/" << subtype;
    }
}

// Two threads look up the same pair at once. Each writes only its own variable, and the joins make
// both results visible before they are compared.
TEST(Catalogue, ConcurrentReadersAgree) {
    int32_t a = -1;
    int32_t b = -1;
    std::thread one([&] { a = CatalogueLookup(0x0003, 0x000B); });
    std::thread two([&] { b = CatalogueLookup(0x0003, 0x000B); });
    one.join();
    two.join();
    EXPECT_EQ(a, 21);
    EXPECT_EQ(b, 21);
}

}  // namespace
}  // namespace vastren

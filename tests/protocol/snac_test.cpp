/*
 * Follows a SNAC from bytes to object and back. ReadSNAC reads the header, takes the class from
 * the catalogue or falls back to SNAC_UNKNOWN, and copies the body; RefineSNAC then lets a class
 * replace itself with a narrower one, for as long as its refine gives an answer. The small classes
 * here drive that loop and the body supplied at encode time, without depending on real message
 * formats.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/bytes.h"
#include "protocol/catalogue.h"
#include "protocol/family01.h"
#include "protocol/snac.h"

namespace vastren {
namespace {

using testing::Buffer;
using testing::Bytes;
using testing::Concat;
using testing::ToBytes;

// The defaults let a case that finds no SNAC stop after its third value. Index 0 stands for a SNAC
// read as SNAC_UNKNOWN.
struct ReadCase {
    const char* name;
    Bytes payload;
    bool found;
    int32_t index = 0;
    uint16_t family = 0;
    uint16_t subtype = 0;
    uint16_t flags = 0;
    uint32_t requestId = 0;
    Bytes body = {};
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadSnac : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSnac, ParsesHeaderAndBody) {
    const ReadCase& c = GetParam();
    const t_ptr<SNAC> snac = ReadSNAC(*Buffer(c.payload));
    ASSERT_EQ(snac != nullptr, c.found);
    // For a case that expects nothing, null is the whole result, and there are no fields to
    // compare.
    if (!snac) {
        return;
    }
    EXPECT_EQ(snac->itemKind(), kItemKindSnac);
    EXPECT_EQ(snac->catalogueIndex(), c.index);
    EXPECT_EQ(snac->family(), c.family);
    EXPECT_EQ(snac->subtype(), c.subtype);
    EXPECT_EQ(snac->flags(), c.flags);
    EXPECT_EQ(snac->requestId(), c.requestId);
    EXPECT_EQ(ToBytes(snac->body()), c.body);
    if (c.index == 0) {
        EXPECT_NE(dynamic_cast<SNAC_UNKNOWN*>(snac.get()), nullptr);
    }
}

// With flag 0x8000 a two-byte length and that many bytes stand between header and body. In
// SkippedBlock 00 02 EE EE is passed over and 11 22 is the body. A block that claims more than is
// there, or whose own length is cut, gives no SNAC at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSnac,
    ::testing::Values(
        ReadCase{"Known", {0, 1, 0, 3, 0, 0, 0, 0, 0, 7, 0xAA}, true, 3, 1, 3, 0, 7, {0xAA}},
        ReadCase{"HeaderOnly", {0, 1, 0, 3, 0, 1, 0x80, 0, 0, 1}, true, 3, 1, 3, 1, 0x80000001, {}},
        ReadCase{"NineBytes", {0, 1, 0, 3, 0, 0, 0, 0, 0}, false},
        ReadCase{"SkippedBlock",
                 {0, 1, 0, 3, 0x80, 0, 0, 0, 0, 2, 0, 2, 0xEE, 0xEE, 0x11, 0x22},
                 true,
                 3,
                 1,
                 3,
                 0x8000,
                 2,
                 {0x11, 0x22}},
        ReadCase{"SkippedBlockToTheEnd",
                 {0, 1, 0, 3, 0x80, 0, 0, 0, 0, 0, 0, 1, 0xEE},
                 true,
                 3,
                 1,
                 3,
                 0x8000,
                 0,
                 {}},
        ReadCase{"SkippedBlockPastEnd", {0, 1, 0, 3, 0x80, 0, 0, 0, 0, 0, 0, 3, 0xEE}, false},
        ReadCase{"SkippedBlockLengthCut", {0, 1, 0, 3, 0x80, 0, 0, 0, 0, 0, 0}, false},
        ReadCase{"UnknownFamily",
                 {0, 0x17, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2},
                 true,
                 0,
                 0x17,
                 1,
                 0,
                 0,
                 {1, 2}},
        ReadCase{"ClientKindReadsAsUnknown",
                 {0, 1, 0, 8, 0, 0, 0, 0, 0, 8, 0, 1},
                 true,
                 0,
                 1,
                 8,
                 0,
                 8,
                 {0, 1}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(ReadSnacClass, UsesTheCatalogueClassAndWireRequestId) {
    // 01/06 has a default form with request id 6; a received one keeps the wire's id.
    const t_ptr<SNAC> snac = ReadSNAC(*Buffer({0, 1, 0, 6, 0, 0, 0, 0, 0, 0x42}));
    ASSERT_NE(snac, nullptr);
    EXPECT_NE(dynamic_cast<SNAC_01_06_CLI_RATES_REQUEST*>(snac.get()), nullptr);
    EXPECT_EQ(snac->requestId(), 0x42u);
}

TEST(ReadSnacClass, BodyIsACopy) {
    const t_ptr<charvector> payload = Buffer({0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 5});
    const t_ptr<SNAC> snac = ReadSNAC(*payload);
    // Byte 10 is the first after the header. The SNAC must still show 5, so the payload buffer can
    // be changed or reused once the read is done.
    payload->bytes()[10] = 6;
    EXPECT_EQ(ToBytes(snac->body()), Bytes{5});
}

// A class that refines itself twice, to check that refinement runs until it stops and
// that the last class gets the header and body.
class Stage2 : public SNAC {
public:
    Stage2() : SNAC(3) {}
};
// Both stages use index 3, so only the C++ class tells them apart, which is why the tests use
// dynamic_cast.
class Stage1 : public SNAC {
public:
    Stage1() : SNAC(3) {}
    t_ptr<SNAC> refine(const charvector& body) const override {
        // The length is checked first, because an empty body has no byte 0. Null means that the
        // present class stays.
        return body.length() >= 1 && body.bytes()[0] == 2 ? make_t<Stage2>() : nullptr;
    }
};

TEST(SnacRefine, BaseRefineGivesNothing) {
    const SNAC_01_03_SRV_FAMILIES snac;
    EXPECT_EQ(snac.refine(*Buffer({1, 2, 3})), nullptr);
}

TEST(SnacRefine, RunsUntilAClassGivesNothing) {
    // Stage1 sees the 2 and gives a Stage2, whose inherited refine gives null and ends the loop.
    // With an empty body Stage1 is the result, and a null start stays null.
    const t_ptr<SNAC> refined = RefineSNAC(make_t<Stage1>(), *Buffer({2}));
    EXPECT_NE(dynamic_cast<Stage2*>(refined.get()), nullptr);
    const t_ptr<SNAC> kept = RefineSNAC(make_t<Stage1>(), *Buffer({}));
    EXPECT_NE(dynamic_cast<Stage1*>(kept.get()), nullptr) << "a body too short keeps the class";
    EXPECT_EQ(RefineSNAC(nullptr, *Buffer({2})), nullptr);
}

// A refine that never stops answering must not hang the reader.
class Endless : public SNAC {
public:
    Endless() : SNAC(3) {}
    t_ptr<SNAC> refine(const charvector&) const override { return make_t<Endless>(); }
};

TEST(SnacRefine, EndlessRefineIsBounded) {
    // Coming back at all is the point: without a limit on the rounds this call would never return.
    EXPECT_NE(RefineSNAC(make_t<Endless>(), *Buffer({})), nullptr);
}

TEST(SnacEncode, WritesHeaderThenBodyInExactSize) {
    const SNAC_01_06_CLI_RATES_REQUEST request;
    const t_ptr<charvector> encoded = request.encode();
    EXPECT_EQ(ToBytes(encoded), (Bytes{0, 1, 0, 6, 0, 0, 0, 0, 0, 6}));
    EXPECT_EQ(encoded->capacity(), 10);
}

TEST(SnacEncode, RoundTripsThroughRead) {
    // The class is lost on the way back but nothing on the wire is: family, subtype, flags,
    // request id and body all survive, so encoding again gives the same bytes.
    const SNAC_01_1E_CLI_SET_STATUS status(0x0011);
    const t_ptr<SNAC> read = ReadSNAC(*status.encode());
    ASSERT_NE(read, nullptr);
    // A client kind without default form reads back as SNAC_UNKNOWN with the same bytes.
    EXPECT_EQ(read->catalogueIndex(), 0);
    EXPECT_EQ(ToBytes(read->body()), ToBytes(status.body()));
    EXPECT_EQ(ToBytes(read->encode()), ToBytes(status.encode()));
}

// A class that builds its body only when it is encoded.
class LateBody : public SNAC {
public:
    LateBody() : SNAC(5) { setRequestId(0x01020304); }
    // Passes the body straight to encodeWith instead of storing it. The header is still written
    // from the object's own fields, which is where the 1 2 3 4 of the request id comes from.
    t_ptr<charvector> encode() const override { return encodeWith(*Buffer({0xB1, 0xB2})); }
};

TEST(SnacEncode, SubclassCanSupplyItsBodyAtEncodeTime) {
    const LateBody snac;
    EXPECT_EQ(ToBytes(snac.encode()), (Bytes{0, 1, 0, 6, 0, 0, 1, 2, 3, 4, 0xB1, 0xB2}));
    // Encoding must not leave the body behind in the object, which is const here.
    EXPECT_TRUE(snac.bodyBytes().empty());
}

TEST(SnacPrinter, NamesTheClass) {
    std::ostringstream out;
    // Printing gives the catalogue index after the #, the flags as four digits and the body as its
    // size.
    out << SNAC_01_06_CLI_RATES_REQUEST();
    EXPECT_EQ(out.str(),
              "SNAC 01/06 #5 flags 0000 id 6 body 0 bytes SNAC_01_06_CLI_RATES_REQUEST []");
}

}  // namespace
}  // namespace vastren

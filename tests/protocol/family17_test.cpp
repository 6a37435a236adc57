/*
 * Checks the family 0x17 login exchange at byte level: the login hash, the two client requests and
 * the two server replies. Requests are encoded and compared with bytes put together by hand.
 * Replies take the other direction: Receive sets a header before a body, ReadSNAC picks the class,
 * and the test casts to it before looking at its fields.
 */
#include "protocol/family17.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"
#include "protocol/snac.h"

namespace vastren {
namespace {

using testing::Ascii;
using testing::Buffer;
using testing::Bytes;
using testing::Concat;
using testing::Hex;
using testing::ToBytes;

// Lays out the ten header bytes: family, subtype, flags and request id. Only the lowest byte of
// the id is written, so an id above 255 would lose its upper part; the tests pass 0, 2 and 6.
Bytes Header(uint8_t subtype, uint32_t requestId) {
    return {0x00, 0x17, 0x00, subtype, 0x00,
            0x00, 0x00, 0x00, 0x00,    static_cast<uint8_t>(requestId)};
}

t_ptr<SNAC> Receive(uint8_t subtype, const Bytes& body) {
    return ReadSNAC(*Buffer(Concat({Header(subtype, 0), body})));
}

// Reference values: MD5(key + MD5(password) + the fixed text), worked out apart.
TEST(Family17, LoginHashMatchesTheServersComputation) {
    const auto hash = [](const std::string& key, const std::u16string& password) {
        const Bytes k = Ascii(key);
        const Md5Digest digest = Md5LoginHash(k, password);
        return Bytes(digest.begin(), digest.end());
    };
    EXPECT_EQ(hash("3141592653", u"pass"), Hex("4e861d1ca8d3b2827d6acc4856bd4191"));
    EXPECT_EQ(hash("", u""), Hex("1fa2b6995984b01468a37c7742900ac9"));
    EXPECT_NE(hash("3141592654", u"pass"), hash("3141592653", u"pass"));
}

TEST(Family17, KeyRequestAndLoginAreExactBytes) {
    EXPECT_EQ(ToBytes(SNAC_17_06_CLI_AUTH_KEY_REQUEST(u"123").encode()),
              Concat({Header(0x06, 6), Hex("00010003"), Ascii("123")}));

    // Sixteen different bytes, 00 to 0f, so a swapped or lost byte shows in the comparison.
    Md5Digest digest{};
    for (size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<uint8_t>(i);
    }
    // 266 is 0x010A, hence the 010a that ends the expected bytes: the client's own TLVs come last.
    const TLVVector client = {MakeTLV16(0x0016, 266)};
    EXPECT_EQ(
        ToBytes(SNAC_17_02_CLI_MD5_LOGIN(u"123", digest, client).encode()),
        Concat({Header(0x02, 2), Hex("00010003"), Ascii("123"), Hex("00250010"),
                Hex("000102030405060708090a0b0c0d0e0f"), Hex("004c0000"), Hex("00160002010a")}));
}

struct KeyCase {
    Bytes body;
    Bytes key;
};

TEST(Family17, KeyIsReadOnlyWhenItIsWhole) {
    const KeyCase cases[] = {
        {Concat({Hex("000a"), Ascii("3141592653")}), Ascii("3141592653")},
        {Concat({Hex("000a"), Ascii("31415")}), {}},  // cut short
        {Hex("00"), {}},
        {{}, {}},
        {Concat({Hex("0000")}), {}},
        {Concat({Hex("0002"), Ascii("42junk")}), Ascii("42")},
        {Concat({Hex("0401"), Bytes(0x401, '7')}), {}},  // longer than any real key
    };
    for (const KeyCase& row : cases) {
        // The cast must succeed for malformed bodies too: a bad length leaves the key empty, not
        // the SNAC missing.
        const auto snac = t_ptr_cast<SNAC_17_07_SRV_AUTH_KEY_RESPONSE>(Receive(0x07, row.body));
        ASSERT_TRUE(snac);
        const auto key = snac->key();
        EXPECT_EQ(Bytes(key.begin(), key.end()), row.key);
    }
}

TEST(Family17, LoginReplyTlvsUpToTheFirstCutOne) {
    // The trailing 0008 is a type without a length, so the chain stops there with three whole TLVs
    // before it.
    const auto snac = t_ptr_cast<SNAC_17_03_SRV_LOGIN_REPLY>(
        Receive(0x03, Concat({Hex("00010003"), Ascii("123"), Hex("00050006"), Ascii("h:5190"),
                              Hex("00060002c0ff"), Hex("0008")})));
    ASSERT_TRUE(snac);
    ASSERT_EQ(snac->tlvs().size(), 3u);
    EXPECT_EQ(FindTLV(snac->tlvs(), 0x0006)->valueBytes().size(), 2u);
    EXPECT_FALSE(FindTLV(snac->tlvs(), 0x0008));
}

}  // namespace
}  // namespace vastren

/*
 * Carries out the client's side of the MD5 login. The client sends its screen name in 17/06, takes
 * the key from the 17/07 answer, passes it with the password to Md5LoginHash(), and sends the
 * digest in 17/02; the 17/03 reply is then read as a chain of TLVs. Both requests build their
 * bodies through EncodeTlvs().
 */
#include "protocol/family17.h"

#include <openssl/evp.h>

#include <memory>
#include <string_view>

#include "foundation/text.h"
#include "protocol/catalogue.h"
#include "protocol/reader.h"
#include "protocol/writer.h"

namespace vastren {

namespace {

constexpr uint16_t kTlvScreenName = 0x0001;
// The text every OSCAR server mixes into the login hash; it must be these exact bytes.
constexpr std::string_view kHashText = "AOL Instant Messenger (SM)";

constexpr CatalogueEntry kEntries[] = {
    {56, 0x17, 0x02, "SNAC_17_02_CLI_MD5_LOGIN", SnacDirection::Out, nullptr},
    {57, 0x17, 0x03, "SNAC_17_03_SRV_LOGIN_REPLY", SnacDirection::In,
     &MakeDefault<SNAC_17_03_SRV_LOGIN_REPLY>},
    {58, 0x17, 0x06, "SNAC_17_06_CLI_AUTH_KEY_REQUEST", SnacDirection::Out, nullptr},
    {59, 0x17, 0x07, "SNAC_17_07_SRV_AUTH_KEY_RESPONSE", SnacDirection::In,
     &MakeDefault<SNAC_17_07_SRV_AUTH_KEY_RESPONSE>},
};

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// MD5 of the pieces one after another; zeros if the library cannot give it.
Md5Digest Md5(std::initializer_list<std::span<const uint8_t>> pieces) {
    Md5Digest digest{};
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    // Leaves through the zeros set at the top, so a caller sees failure only as an all-zero
    // digest.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return digest;
    }
    for (const std::span<const uint8_t> piece : pieces) {
        EVP_DigestUpdate(context.get(), piece.data(), piece.size());
    }
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        digest.fill(0);
    }
    return digest;
}

// Joins the encoded TLVs in the order given, with no count in front.
t_ptr<charvector> EncodeTlvs(const TLVVector& tlvs) {
    auto body = make_t<charvector>();
    for (const t_ptr<TLV>& tlv : tlvs) {
        AppendBytes(*body, *tlv->encode());
    }
    return body;
}

}  // namespace

std::span<const CatalogueEntry> Family17Entries() {
    return kEntries;
}

// The result is MD5(key + MD5(password) + kHashText), with the inner digest added as 16 raw bytes,
// not as hex text. A password that cannot be converted is hashed as an empty one.
Md5Digest Md5LoginHash(std::span<const uint8_t> key, const std::u16string& password) {
    const t_ptr<charvector> ansi = WideToAnsiBytes(password);
    const std::span<const uint8_t> passwordBytes =
        ansi ? BytesOf(*ansi) : std::span<const uint8_t>();
    Md5Digest passwordHash = Md5({passwordBytes});
    const auto text =
        std::span(reinterpret_cast<const uint8_t*>(kHashText.data()), kHashText.size());
    const Md5Digest result = Md5({key, passwordHash, text});
    // Both password-derived buffers are wiped only now, as passwordBytes is a view into ansi and
    // the outer hash needs passwordHash.
    passwordHash.fill(0);
    if (ansi) {
        ansi->zero();
    }
    return result;
}

SNAC_17_02_CLI_MD5_LOGIN::SNAC_17_02_CLI_MD5_LOGIN(const std::u16string& uin, const Md5Digest& hash,
                                                   const TLVVector& clientTlvs)
    : SNAC(kIndex) {
    setRequestId(0x02);
    auto hashValue = make_t<charvector>(static_cast<int32_t>(hash.size()));
    hashValue->append(hash.data(), static_cast<int32_t>(hash.size()));
    // The strong-hash TLV has no value; its presence is the signal. The caller's TLVs follow these
    // three.
    TLVVector tlvs = {MakeTextTLV(kTlvScreenName, uin), MakeTLV(kTlvPasswordHash, hashValue),
                      MakeTLV(kTlvUseStrongHash, nullptr)};
    tlvs.insert(tlvs.end(), clientTlvs.begin(), clientTlvs.end());
    setBody(EncodeTlvs(tlvs));
}

const TLVVector& SNAC_17_03_SRV_LOGIN_REPLY::tlvs() const {
    // The chain is decoded on the first call, and later calls return the stored list.
    once_.run([this] {
        SpanReader reader(*body());
        tlvs_ = ReadTLVChain(reader);
    });
    return tlvs_;
}

SNAC_17_06_CLI_AUTH_KEY_REQUEST::SNAC_17_06_CLI_AUTH_KEY_REQUEST(const std::u16string& uin)
    : SNAC(kIndex) {
    setRequestId(0x06);
    setBody(EncodeTlvs({MakeTextTLV(kTlvScreenName, uin)}));
}

std::span<const uint8_t> SNAC_17_07_SRV_AUTH_KEY_RESPONSE::key() const {
    SpanReader reader(bodyBytes());
    const uint16_t length = reader.u16();
    // An overlong or cut key gives an empty span, never a shortened key. The span returned is a
    // view and does not own its bytes.
    if (reader.truncated() || length > kMaxAuthKeyLength) {
        return {};
    }
    const std::span<const uint8_t> key = reader.bytes(length);
    return reader.truncated() ? std::span<const uint8_t>() : key;
}

}  // namespace vastren

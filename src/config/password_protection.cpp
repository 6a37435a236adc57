/*
 * Turns a password into printable text sealed with secretbox, and back. ProtectPassword obtains
 * the key, making or replacing the key file if it must, and packs nonce, MAC and ciphertext into
 * one base64 text behind the mark. UnprotectPassword undoes these steps but only reads the key, so
 * a failed read changes nothing on disk. The key file is shared between processes, which is why
 * its creation is arranged as a race that one of them wins. Both directions initialize libsodium
 * before they use its random or cipher functions.
 */
#include "config/password_protection.h"

#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config/program_directory.h"
#include "foundation/text.h"
#include "platform/file.h"

namespace vastren {
namespace {

constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr size_t kMacBytes = crypto_secretbox_MACBYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

// Key material that wipes itself.
class Key {
public:
    Key() = default;
    // Not copyable, so no second copy of the key is left behind by passing the object around.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { sodium_memzero(bytes_.data(), bytes_.size()); }
    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }

private:
    std::array<unsigned char, kKeyBytes> bytes_{};
};

// A byte buffer for clear text that wipes itself.
class Secret {
public:
    // The size is fixed here: a vector that grew would move its bytes and leave the old block
    // unwiped.
    explicit Secret(size_t n) : bytes_(n) {}
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { sodium_memzero(bytes_.data(), bytes_.size()); }
    unsigned char* data() { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
};

bool SodiumReady() {
    // sodium_init returns 0 the first time, 1 when already done and -1 on failure, so repeated
    // calls count as ready.
    return sodium_init() >= 0;
}

std::string KeyDirectory() {
    const std::string path = KeyFilePath();
    // Keeps the last slash: "/home/u/.config/vastren/key" gives "/home/u/.config/vastren/".
    return path.substr(0, path.rfind('/') + 1);
}

bool ReadKey(Key& key) {
    File file =
        File::open(KeyFilePath(), FileAccess::Read, FileShare::Read, FileCreate::OpenExisting);
    // The size must match exactly; a truncated or overlong file is refused before any byte is used
    // as a key.
    return file.isOpen() && file.size() == static_cast<int64_t>(kKeyBytes) &&
           file.read(key.data(), kKeyBytes) == static_cast<int64_t>(kKeyBytes);
}

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    // Two digits a byte plus the terminator sodium_bin2hex writes: 8 bytes need 17 characters, and
    // 16 remain after the pop_back.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

// Writes a fresh key beside its final name and links it in, so two processes that
// race to create it agree on one key. A key file already there is never replaced.
bool CreateKey() {
    if (!CreateDirectories(KeyDirectory())) {
        return false;
    }
    const std::string temp = KeyDirectory() + ".key." + RandomHex(8);
    bool written = false;
    {
        // The inner block closes the file and wipes the key before the link below, so the final
        // name never shows a half-written key.
        File file = File::open(temp, FileAccess::Write, FileShare::None, FileCreate::CreateNew,
                               nullptr, 0600);
        if (!file.isOpen()) {
            return false;
        }
        Key key;
        randombytes_buf(key.data(), kKeyBytes);
        written = file.write(key.data(), kKeyBytes) && file.flush();
    }
    bool linked = false;
    bool raced = false;
    if (written) {
        // link fails with EEXIST where rename would overwrite, so a key that another process has
        // just put in place survives.
        linked = ::link(temp.c_str(), KeyFilePath().c_str()) == 0;
        raced = !linked && errno == EEXIST;
    }
    // Drops only the temporary name; after a successful link the same file lives on under its
    // final one.
    RemoveFile(temp);
    return linked || raced;
}

// A damaged key cannot read anything; it is kept beside its name (never deleted, in case
// it can be mended) so that a new one can protect the password the user enters now.
bool SetDamagedKeyAside() {
    const std::string aside = KeyFilePath() + ".damaged-" + RandomHex(4);
    // A failed rename still counts when the file is gone, as when another process moved it first.
    return ::rename(KeyFilePath().c_str(), aside.c_str()) == 0 || !PathExists(KeyFilePath());
}

bool ObtainKey(Key& key) {
    if (ReadKey(key)) {
        return true;
    }
    if (PathExists(KeyFilePath()) && !SetDamagedKeyAside()) {
        return false;
    }
    // Reads the key back from the file because, after a lost race, the key in place is the other
    // process's.
    return CreateKey() && ReadKey(key);
}

}  // namespace

std::string KeyFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored. The fallback below leaves base non-empty, which
    // base.back() needs.
    std::string base = config && config[0] == '/' ? std::string(config) : std::string();
    if (base.empty()) {
        const std::string home = HomeDirectory();
        base = (home.empty() ? std::string(".") : home) + "/.config";
    }
    if (base.back() != '/') {
        base.push_back('/');
    }
    return base + "vastren/key";
}

bool IsProtectedPassword(std::string_view value) {
    // Looks at the mark alone; true does not promise that the value decrypts.
    return value.starts_with(kProtectedMark);
}

s_ptr<std::string> ProtectPassword(const std::u16string& password) {
    Key key;
    if (!SodiumReady() || !ObtainKey(key)) {
        return nullptr;
    }
    std::string utf8 = WideToUtf8(password);
    Secret plain(utf8.size());
    std::copy(utf8.begin(), utf8.end(), plain.data());
    sodium_memzero(utf8.data(), utf8.size());

    // The layout is nonce (24 bytes), MAC (16), ciphertext as long as the text. An 8-byte password
    // makes 48 bytes, hence 64 base64 characters after the mark.
    std::vector<unsigned char> sealed(kNonceBytes + kMacBytes + plain.size());
    // A nonce must not repeat under one key, so each call draws a new one; protecting the same
    // password twice gives different texts.
    randombytes_buf(sealed.data(), kNonceBytes);
    crypto_secretbox_easy(sealed.data() + kNonceBytes, plain.data(), plain.size(), sealed.data(),
                          key.data());
    std::string text(sodium_base64_ENCODED_LEN(sealed.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64);
    // The encoded length counts the terminator, which must not end up in the stored value.
    text.resize(text.find('\0'));
    return make_s<std::string>(std::string(kProtectedMark) + text);
}

s_ptr<std::u16string> UnprotectPassword(std::string_view value) {
    if (!IsProtectedPassword(value) || !SodiumReady()) {
        return nullptr;
    }
    const std::string_view text = value.substr(kProtectedMark.size());
    // Rounded up so the decoder cannot run out of room: 64 characters reserve 51 bytes for 48.
    std::vector<unsigned char> sealed(text.size() / 4 * 3 + 3);
    size_t length = 0;
    const char* end = nullptr;
    // With an end pointer given, the decoder stops at a foreign character without failing, so end
    // is checked to reject trailing text. The minimum length keeps the subtraction for plain below
    // from wrapping around.
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &length,
                          &end, kBase64) != 0 ||
        end != text.data() + text.size() || length < kNonceBytes + kMacBytes) {
        return nullptr;
    }
    Key key;
    if (!ReadKey(key)) {
        return nullptr;
    }
    Secret plain(length - kNonceBytes - kMacBytes);
    // The MAC is verified first, so a wrong key or an altered value ends here instead of yielding
    // garbage.
    if (crypto_secretbox_open_easy(plain.data(), sealed.data() + kNonceBytes, length - kNonceBytes,
                                   sealed.data(), key.data()) != 0) {
        return nullptr;
    }
    std::string utf8(reinterpret_cast<const char*>(plain.data()), plain.size());
    auto password = make_s<std::u16string>(Utf8ToWide(utf8));
    sodium_memzero(utf8.data(), utf8.size());
    return password;
}

}  // namespace vastren

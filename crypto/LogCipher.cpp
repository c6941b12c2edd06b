#include "crypto/LogCipher.h"

#include "crypto/Encryption.h"
#include "crypto/Rijndael.h"
#include "crypto/SecureWipe.h"

#include <algorithm>
#include <cstring>

namespace vortelle {

namespace {

constexpr std::size_t kBlock = TBlockCipher128::kBlockBytes;

// A byte string wiped when it goes out of scope: pass phrases and keys.
struct TWipedBytes {
    ByteString Bytes;
    ~TWipedBytes() { SecureWipe(Bytes.data(), Bytes.size()); }
};

} // namespace

TLogCipher::TLogCipher(const ByteString& Key, const ByteString& IV, const ByteString& HashName) {
    const TWipedBytes passphrase{Key.empty() ? DefaultPassphrase() : Key};
    TWipedBytes key;
    if (HashName == "MD5") {
        key.Bytes = MD5Digest(passphrase.Bytes, false);
    } else if (HashName == "SHA1") {
        key.Bytes = SHA1Digest(passphrase.Bytes, false);
    } else {
        key.Bytes = passphrase.Bytes;
    }
    if (!IV.empty() && IV.size() < kBlock) {
        throw ECipher("Invalid initialization vector size");
    }
    // Keying a cipher once checks the size as DecryptData does and gives the
    // initialisation vector (the encryption of the zero block when none is
    // given).
    TRijndael cipher;
    const std::size_t bits = std::min<std::size_t>(key.Bytes.size(), 0x10000000) * 8;
    cipher.Init(key.Bytes.data(), static_cast<std::uint32_t>(bits),
                IV.empty() ? nullptr : IV.data());
    cipher.GetIV(fIV);
    std::memcpy(fKey, key.Bytes.data(), key.Bytes.size());
    fKeyBits = static_cast<std::uint32_t>(bits);
}

TLogCipher::~TLogCipher() {
    SecureWipeObject(fKey);
    SecureWipeObject(fIV);
    fKeyBits = 0;
}

void TLogCipher::DecryptRange(std::uint64_t Offset, const std::uint8_t* Previous,
                              const std::uint8_t* In, std::uint8_t* Out, std::size_t Size,
                              std::uint64_t LogSize) const {
    if (Offset % kBlock != 0 || Offset > LogSize || Size > LogSize - Offset ||
        (Offset + Size != LogSize && Size % kBlock != 0) || (Offset != 0 && Previous == nullptr)) {
        throw Exception("Invalid log range to decrypt");
    }
    if (Size == 0) {
        return;
    }
    TRijndael cipher;
    cipher.Init(fKey, fKeyBits, Offset == 0 ? fIV : Previous);
    // The cipher's operations take 32-bit sizes: whole-block pieces chain on.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t done = 0;
    while (done < Size) {
        const std::size_t n = std::min(Size - done, kPiece);
        cipher.Decrypt(In + done, Out + done, static_cast<std::uint32_t>(n));
        done += n;
    }
}

} // namespace vortelle

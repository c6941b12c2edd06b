#include "crypto/LogKey.h"

#include "crypto/Encryption.h"

#include <algorithm>
#include <cstring>

namespace vortelle {

TLogKey DeriveLogKey(const ByteString& Passphrase, const ByteString& IV,
                     const ByteString& HashName) {
    TWiped<ByteString> digest;
    const ByteString* key = &Passphrase;
    if (HashName == "MD5") {
        digest = MD5Digest(Passphrase, false);
        key = &*digest;
    } else if (HashName == "SHA1") {
        digest = SHA1Digest(Passphrase, false);
        key = &*digest;
    }
    if (!IV.empty() && IV.size() < TBlockCipher128::kBlockBytes) {
        throw ECipher("Invalid initialization vector size");
    }
    // Keying a cipher once checks the key size and gives the vector. A key of
    // more than 32 bytes would wrap the 32-bit bit count only from 512 MiB on;
    // the clamp keeps any such key too large, so the cipher refuses it.
    TRijndael cipher;
    const std::size_t bits = std::min<std::size_t>(key->size(), 0x10000000) * 8;
    cipher.Init(key->data(), static_cast<std::uint32_t>(bits), IV.empty() ? nullptr : IV.data());

    TLogKey result;
    std::memcpy(result.fKey->data(), key->data(), key->size());
    result.fKeyBits = static_cast<std::uint32_t>(bits);
    cipher.GetIV(result.fIV->data());
    return result;
}

void TLogKey::InitCipher(
    TCipher& Cipher, std::span<const std::uint8_t, TBlockCipher128::kBlockBytes> InitVector) const {
    Cipher.Init(fKey->data(), fKeyBits, InitVector.data());
}

} // namespace vortelle

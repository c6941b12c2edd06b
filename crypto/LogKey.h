#pragma once

// The one derivation of a log's key and initialisation vector from its pass
// phrase, shared by the whole-log, streaming and random-access decryptors and
// by the encryptor.

#include "crypto/CryptBase.h"
#include "crypto/Rijndael.h"
#include "crypto/SecureWipe.h"

#include <array>
#include <cstdint>
#include <span>

namespace vortelle {

// A derived key and initialisation vector. Both are wiped when the holder
// dies or is moved from.
class TLogKey {
public:
    static constexpr std::size_t kMaxKeyBytes = TRijndael::GetMaxKeySize() / 8;

    TLogKey(TLogKey&&) noexcept = default;
    TLogKey& operator=(TLogKey&&) noexcept = default;

    // The key bytes (zero past KeyBits() / 8) and the size the cipher is
    // keyed with.
    const std::array<std::uint8_t, kMaxKeyBytes>& Key() const noexcept { return *fKey; }
    std::uint32_t KeyBits() const noexcept { return fKeyBits; }
    // The vector of the log's first block.
    const TBlockCipher128::TBlock& IV() const noexcept { return *fIV; }

    // Keys Cipher to decrypt or encrypt the log from its first block.
    void InitCipher(TCipher& Cipher) const { InitCipher(Cipher, IV()); }
    // Keys Cipher with InitVector in place of the log's vector: the
    // ciphertext block before a range that starts further on.
    void InitCipher(TCipher& Cipher,
                    std::span<const std::uint8_t, TBlockCipher128::kBlockBytes> InitVector) const;

private:
    friend TLogKey DeriveLogKey(const ByteString& Passphrase, const ByteString& IV,
                                const ByteString& HashName);
    TLogKey() = default;

    TWiped<std::array<std::uint8_t, kMaxKeyBytes>> fKey;
    std::uint32_t fKeyBits = 0;
    TWiped<TBlockCipher128::TBlock> fIV;
};

// Derives the key of a log from Passphrase, used as given (an empty one is an
// empty pass phrase): HashName "MD5" or "SHA1" (compared exactly) keys AES
// with the digest of the pass phrase, any other name with the pass phrase
// bytes. IV, when not empty, supplies the initialisation vector in its first
// 16 bytes; when empty the vector is the encryption of the zero block under
// the key. Throws ECipher "Invalid initialization vector size" for a
// non-empty IV under 16 bytes, then ECipher "Invalid key size" for a key the
// cipher refuses (none, or more than 32 bytes).
TLogKey DeriveLogKey(const ByteString& Passphrase, const ByteString& IV,
                     const ByteString& HashName);

} // namespace vortelle

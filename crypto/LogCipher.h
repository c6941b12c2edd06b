#pragma once

// Random-access decryption of an encrypted log. In CBC mode a block needs only
// the ciphertext block before it (the initialisation vector for the first),
// and the final partial block only the last full ciphertext block, so any
// range of a log can be decrypted without the bytes before it.

#include "crypto/CryptBase.h"

#include <cstddef>
#include <cstdint>

namespace vortelle {

class TLogCipher {
public:
    // Derives the key exactly as DecryptData does with the same arguments
    // (Key empty: DefaultPassphrase(); HashName "MD5", "SHA1" or raw) and
    // throws the same errors.
    TLogCipher(const ByteString& Key, const ByteString& IV, const ByteString& HashName);
    // Burns the key and the initialisation vector.
    ~TLogCipher();
    TLogCipher(const TLogCipher&) = delete;
    TLogCipher& operator=(const TLogCipher&) = delete;

    // Decrypts the Size ciphertext bytes In, which stand at Offset in a log of
    // LogSize bytes, into Out (which may be In). Offset is a multiple of 16;
    // Previous is the ciphertext block at Offset - 16 and is not read when
    // Offset is 0. The range ends on a block boundary or at the log's end,
    // where a final partial block is decrypted by its keystream. Gives the same
    // bytes as DecryptData over the whole log. Thread-safe: every call keys its
    // own cipher, which burns itself on return. Throws Exception for a range
    // that breaks these rules.
    void DecryptRange(std::uint64_t Offset, const std::uint8_t* Previous, const std::uint8_t* In,
                      std::uint8_t* Out, std::size_t Size, std::uint64_t LogSize) const;

private:
    std::uint8_t fKey[32] = {};
    std::uint32_t fKeyBits = 0;
    std::uint8_t fIV[16] = {};
};

} // namespace vortelle

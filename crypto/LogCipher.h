#pragma once

// Random-access decryption of an encrypted log. In CBC mode a block needs only
// the ciphertext block before it (the initialisation vector for the first),
// and the final partial block only the last full ciphertext block, so any
// range of a log can be decrypted without the bytes before it.

#include "crypto/CryptBase.h"
#include "crypto/LogKey.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vortelle {

class TLogCipher {
public:
    // Derives the key from Passphrase as it is given (an empty one is an
    // empty pass phrase, not the configured one), with the errors of
    // DeriveLogKey. The key and the vector are wiped with the cipher.
    TLogCipher(const ByteString& Passphrase, const ByteString& IV, const ByteString& HashName);
    TLogCipher(const TLogCipher&) = delete;
    TLogCipher& operator=(const TLogCipher&) = delete;

    // Decrypts in place the ciphertext bytes Data, which stand at Offset in
    // a log of LogSize bytes. Offset is a multiple of 16; Previous is empty
    // when Offset is 0 and otherwise the 16 ciphertext bytes before Offset.
    // The range ends on a block boundary or at the log's end, where a final
    // partial block is decrypted by its keystream. Gives the same bytes as
    // DecryptData over the whole log. Thread-safe: every call keys its own
    // cipher, which burns itself on return. Throws Exception "Invalid log
    // range to decrypt" for a range that breaks these rules. Returns whether
    // a whole block of Data equalled the block before it (Previous for the
    // first; for the first block of a log, the vector): never so in
    // encrypted data, but always where the range holds a run of repeated
    // blocks or starts one.
    bool DecryptRange(std::uint64_t Offset, std::span<const std::uint8_t> Previous,
                      std::span<std::uint8_t> Data, std::uint64_t LogSize) const;
    // The same, with the plain text written to Out (of In's size, not
    // overlapping In) and In left as it is.
    bool DecryptRange(std::uint64_t Offset, std::span<const std::uint8_t> Previous,
                      std::span<const std::uint8_t> In, std::span<std::uint8_t> Out,
                      std::uint64_t LogSize) const;

private:
    TLogKey fKey;
};

} // namespace vortelle

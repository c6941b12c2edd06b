/*
 * Decrypts a block-aligned range of a log on its own. The key is derived once, at construction;
 * DecryptRange then checks the range, keys a local cipher with the ciphertext block before it as
 * the vector, and runs over the bytes. The stored key is only read, so calls do not affect each
 * other.
 */
#include "crypto/LogCipher.h"

#include "crypto/PieceLoop.h"
#include "crypto/Rijndael.h"

namespace vortelle {

namespace {
constexpr std::size_t kBlock = TBlockCipher128::kBlockBytes;
} // namespace

TLogCipher::TLogCipher(const ByteString& Passphrase, const ByteString& IV,
                       const ByteString& HashName)
    : fKey(DeriveLogKey(Passphrase, IV, HashName)) {}

bool TLogCipher::DecryptRange(std::uint64_t Offset, std::span<const std::uint8_t> Previous,
                              std::span<std::uint8_t> Data, std::uint64_t LogSize) const {
    // This overwrites the ciphertext, so a caller going on to the next range must save the last 16
    // bytes of Data first.
    return DecryptRange(Offset, Previous, Data, Data, LogSize);
}

bool TLogCipher::DecryptRange(std::uint64_t Offset, std::span<const std::uint8_t> Previous,
                              std::span<const std::uint8_t> In, std::span<std::uint8_t> Out,
                              std::uint64_t LogSize) const {
    const std::size_t size = In.size();
    // Testing Offset against LogSize first keeps the subtraction from wrapping. In a log of 35
    // bytes, Offset 16 allows a size of 16 or 19, but not 10, which would stop inside a block.
    if (Offset % kBlock != 0 || Offset > LogSize || size > LogSize - Offset ||
        (Offset + size != LogSize && size % kBlock != 0) ||
        Previous.size() != (Offset == 0 ? 0 : kBlock) || Out.size() != size) {
        throw Exception("Invalid log range to decrypt");
    }
    if (size == 0) {
        return false;
    }
    TRijndael cipher;
    if (Offset == 0) {
        fKey.InitCipher(cipher);
    } else {
        fKey.InitCipher(cipher, Previous.first<kBlock>());
    }
    ForEachPiece(size, [&](std::size_t At, std::uint32_t Count) {
        cipher.Decrypt(In.data() + At, Out.data() + At, Count);
    });
    return cipher.CbcRepeatSeen();
}

} // namespace vortelle

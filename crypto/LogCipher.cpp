#include "crypto/LogCipher.h"

#include "crypto/PieceLoop.h"
#include "crypto/Rijndael.h"

#include <algorithm>

namespace vortelle {

namespace {
constexpr std::size_t kBlock = TBlockCipher128::kBlockBytes;
} // namespace

TLogCipher::TLogCipher(const ByteString& Passphrase, const ByteString& IV,
                       const ByteString& HashName)
    : fKey(DeriveLogKey(Passphrase, IV, HashName)) {}

void TLogCipher::DecryptRange(std::uint64_t Offset, std::span<const std::uint8_t> Previous,
                              std::span<std::uint8_t> Data, std::uint64_t LogSize) const {
    DecryptRange(Offset, Previous, Data, Data, LogSize);
}

void TLogCipher::DecryptRange(std::uint64_t Offset, std::span<const std::uint8_t> Previous,
                              std::span<const std::uint8_t> In, std::span<std::uint8_t> Out,
                              std::uint64_t LogSize) const {
    DecryptRange(Offset, Previous, In, Out, LogSize, kMaxPiece, nullptr);
}

void TLogCipher::DecryptRange(std::uint64_t Offset, std::span<const std::uint8_t> Previous,
                              std::span<const std::uint8_t> In, std::span<std::uint8_t> Out,
                              std::uint64_t LogSize, std::size_t Piece,
                              const TDecrypted& Decrypted) const {
    const std::size_t size = In.size();
    if (Offset % kBlock != 0 || Offset > LogSize || size > LogSize - Offset ||
        (Offset + size != LogSize && size % kBlock != 0) ||
        Previous.size() != (Offset == 0 ? 0 : kBlock) || Out.size() != size || Piece == 0 ||
        Piece % kBlock != 0) {
        throw Exception("Invalid log range to decrypt");
    }
    if (size == 0) {
        return;
    }
    TRijndael cipher;
    if (Offset == 0) {
        fKey.InitCipher(cipher);
    } else {
        fKey.InitCipher(cipher, Previous.first<kBlock>());
    }
    // The cipher chains on from one call to the next, as over the whole.
    const std::size_t piece = std::min(Piece, kMaxPiece);
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t count = std::min(piece, size - at);
        cipher.Decrypt(In.data() + at, Out.data() + at, static_cast<std::uint32_t>(count));
        if (Decrypted) {
            Decrypted(In.subspan(at, count));
        }
    }
}

} // namespace vortelle

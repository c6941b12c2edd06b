/*
 * Collects ciphertext pieces of a log and tries pass phrases on them without going back to the
 * log. The pieces are filled either by Read, which fetches them from an open file, or by Feed,
 * which picks them out of chunks passing in order. Both leave the pieces, the block before each
 * and the length so far in fPosition, so ReadsAsTextWith works the same after either. It decrypts
 * copies, which lets FirstReadingAsText run one sample through a whole list of candidates.
 */
#include "logcore/PassphraseProbe.h"

#include "crypto/LogCipher.h"
#include "crypto/SecureWipe.h"
#include "logcore/TextCheck.h"

#include <algorithm>
#include <cstring>

namespace vortelle {

namespace {

// Must equal the size of fLastBlock, which Feed fills with whole blocks.
constexpr std::size_t kBlock = 16;

// The test is whether a size is known, not its value: a known size of 0 still goes to
// TextSamplePlaces.
std::vector<TSamplePlace> PlacesFor(std::optional<std::uint64_t> Size) {
    return Size ? TextSamplePlaces(*Size) : StreamSamplePlaces();
}

} // namespace

TCipherSample::TCipherSample(std::optional<std::uint64_t> Size) {
    for (const TSamplePlace& place : PlacesFor(Size)) {
        fPieces.push_back({place.Offset, place.Length, {}, {}});
    }
}

TCipherSample TCipherSample::Read(const TFile& File) {
    TCipherSample sample(File.Size());
    for (TPiece& piece : sample.fPieces) {
        // One read covers the block and the piece: for a piece at 4096 it starts at 4080, and the
        // first 16 bytes become Previous.
        const std::size_t before = piece.Offset >= kBlock ? kBlock : 0;
        std::vector<std::uint8_t> bytes(before + piece.Length);
        File.ReadExactly(piece.Offset - before, bytes);
        piece.Previous.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(before));
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(before));
        piece.Bytes = std::move(bytes);
    }
    // With all pieces passed, a later Feed would store nothing more and only move fPosition on.
    sample.fNext = sample.fPieces.size();
    sample.fPosition = File.Size();
    return sample;
}

// Chunks may have any size: each round consumes up to the next piece's start or end. This needs
// the places in ascending order without overlap, as only the last block of passed bytes is kept.
void TCipherSample::Feed(std::span<const std::uint8_t> Ciphertext) {
    // Keeps the last cipher block of what has passed.
    const auto remember = [this](std::span<const std::uint8_t> Bytes) {
        if (Bytes.size() >= kBlock) {
            std::memcpy(fLastBlock.data(), Bytes.data() + Bytes.size() - kBlock, kBlock);
        } else if (!Bytes.empty()) {
            // A short chunk pushes out the oldest bytes: for 5 new ones, the last 11 move to the
            // front and the 5 go in at index 11.
            std::memmove(fLastBlock.data(), fLastBlock.data() + Bytes.size(),
                         kBlock - Bytes.size());
            std::memcpy(fLastBlock.data() + kBlock - Bytes.size(), Bytes.data(), Bytes.size());
        }
        fPosition += Bytes.size();
    };
    while (!Ciphertext.empty()) {
        while (fNext < fPieces.size() && fPieces[fNext].Bytes.size() == fPieces[fNext].Length) {
            ++fNext;
        }
        if (fNext == fPieces.size()) {
            remember(Ciphertext);
            return;
        }
        TPiece& piece = fPieces[fNext];
        if (fPosition < piece.Offset) {
            const auto gap = static_cast<std::size_t>(
                std::min<std::uint64_t>(Ciphertext.size(), piece.Offset - fPosition));
            remember(Ciphertext.first(gap));
            Ciphertext = Ciphertext.subspan(gap);
            continue;
        }
        // Has to happen before the piece's first bytes are remembered, while fLastBlock still ends
        // right before Offset.
        if (piece.Bytes.empty() && piece.Offset >= kBlock) {
            piece.Previous.assign(fLastBlock.begin(), fLastBlock.end());
        }
        const std::size_t taken = std::min(Ciphertext.size(), piece.Length - piece.Bytes.size());
        piece.Bytes.insert(piece.Bytes.end(), Ciphertext.begin(),
                           Ciphertext.begin() + static_cast<std::ptrdiff_t>(taken));
        remember(Ciphertext.first(taken));
        Ciphertext = Ciphertext.subspan(taken);
    }
}

bool TCipherSample::ReadsAsTextWith(const ByteString& Passphrase,
                                    const ByteString& HashName) const {
    std::optional<TLogCipher> cipher;
    try {
        cipher.emplace(Passphrase, "", HashName);
    } catch (const ECipher&) {
        return false; // no key at all, so no text either
    }
    TTextJudge judge;
    TWiped<std::vector<std::uint8_t>> plain;
    for (const TPiece& piece : fPieces) {
        if (piece.Bytes.empty()) {
            continue; // a place the log did not reach
        }
        // Decryption works in place, so each trial starts from a fresh copy and the sample stays
        // ciphertext.
        plain->assign(piece.Bytes.begin(), piece.Bytes.end());
        cipher->DecryptRange(piece.Offset, piece.Previous, *plain, fPosition);
        judge.Add(*plain);
    }
    return judge.LooksLikeText();
}

// The result points into Candidates and is valid only as long as that array is.
const TNamedPassphrase* FirstReadingAsText(const TCipherSample& Sample,
                                           std::span<const TNamedPassphrase> Candidates,
                                           const ByteString& HashName) {
    for (const TNamedPassphrase& candidate : Candidates) {
        if (Sample.ReadsAsTextWith(*candidate.Passphrase, HashName)) {
            return &candidate;
        }
    }
    return nullptr;
}

} // namespace vortelle

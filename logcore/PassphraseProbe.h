#pragma once

// Which other pass phrase a log reads as text with. When the pass phrase a
// log was decrypted with gives bytes that do not look like text, the
// ciphertext of its sample places (logcore/TextCheck.h) is decrypted again
// with each further pass phrase of the settings, in order: about 128 KiB
// whatever the log's size, so trying several costs little next to opening
// the log.

#include "crypto/CryptBase.h"
#include "sysutil/File.h"
#include "sysutil/Settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vortelle {

// The ciphertext of a log's sample places, each with the cipher block before
// it, which is all CBC needs to decrypt them with any key.
class TCipherSample {
public:
    // The sample of a log read in order: Size is its length when known (a
    // regular file), and the places are those of TTextStreamJudge.
    explicit TCipherSample(std::optional<std::uint64_t> Size);
    // The sample of the open log File, read at its places. Throws File's read
    // errors, and EReadError "Stream read error" when it gives fewer bytes
    // than it had when it was opened.
    static TCipherSample Read(const TFile& File);

    // The next ciphertext bytes of the log, right after those fed before.
    void Feed(std::span<const std::uint8_t> Ciphertext);

    // Whether the sample decrypts to text with Passphrase, its key derived by
    // HashName as DeriveLogKey does. A pass phrase the cipher refuses gives
    // no text.
    bool ReadsAsTextWith(const ByteString& Passphrase, const ByteString& HashName) const;

private:
    struct TPiece {
        std::uint64_t Offset = 0;
        std::size_t Length = 0;
        // The ciphertext block before Offset (none at 0) and the bytes of
        // the place that came.
        std::vector<std::uint8_t> Previous;
        std::vector<std::uint8_t> Bytes;
    };

    std::vector<TPiece> fPieces;
    std::size_t fNext = 0;
    std::uint64_t fPosition = 0;
    // The last cipher block fed, for the place that starts after it.
    std::array<std::uint8_t, 16> fLastBlock{};
};

// The first of Candidates, in order, whose pass phrase reads Sample as text
// (key derived by HashName), or nullptr when none does.
const TNamedPassphrase* FirstReadingAsText(const TCipherSample& Sample,
                                           std::span<const TNamedPassphrase> Candidates,
                                           const ByteString& HashName);

} // namespace vortelle

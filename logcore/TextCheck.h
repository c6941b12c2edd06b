#pragma once

// Whether decrypted bytes look like 8-bit text. A log decrypted with another
// pass phrase, a file that is not an encrypted log and a log decrypted a
// second time all come out as bytes that look random; the viewer and
// vortelle-cat use this judgement to say so. It is made from a sample of the
// log, so it costs nothing next to the decryption whatever the log's size.
//
// The rule. Control bytes are 0x01-0x06, 0x0E-0x1A and 0x1C-0x1F: control
// codes that text seldom holds. NUL, BEL to CR, ESC (colour escapes) and DEL
// are left out, and so are 0x80-0x9F, which are ordinary bytes of Shift-JIS
// and UTF-8 text. A piece looks random when its control bytes are at least
// 3 % of it and take at least min(10, max(3, count / 2)) distinct values:
// random bytes hold about 9 % control bytes spread over all 23 values, while
// text that does use control codes (FIX's 0x01 separators, STX/ETX framing,
// record separators) uses a few values, however often.
//
// The log does not look like text when every piece judged looks random, so
// one piece that looks like text is enough to clear it. Pieces under
// kTextMinJudged bytes are never judged, so a log that short always passes;
// pieces under kTextMinDecisive bytes are judged only when no longer piece
// is, since random bytes pass for text now and then in a short piece (about
// 8 % of the time at 64 bytes, less than once in ten million from 512 up).
//
// Three ways to use it:
// - Plain bytes read at chosen places (the large view): for each place of
//   TextSamplePlaces(Size), decrypt the bytes there, Add them to a
//   TTextJudge, then ask its LooksLikeText(). A place read in several parts
//   is counted part by part in one TTextTally, which is then added.
// - The whole decrypted log in memory: LooksLikeText(Whole).
// - A log decrypted in order, piece after piece (vortelle-cat, the memo's
//   reading): Feed every decrypted piece to a TTextStreamJudge, then ask its
//   LooksLikeText(). It counts the sample places as they pass and copies
//   nothing.
// None of them keeps a copy of the bytes it is given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vortelle {

// The sample: the head of the log and up to kTextSampleLaterPieces pieces of
// kTextSamplePiece bytes spread over the rest.
inline constexpr std::size_t kTextSampleHead = 64 * 1024;
inline constexpr std::size_t kTextSamplePiece = 16 * 1024;
inline constexpr std::size_t kTextSampleLaterPieces = 4;
// Later pieces start at multiples of this, so a reader that decrypts whole
// cipher blocks or maps whole pages starts on one.
inline constexpr std::size_t kTextSampleAlign = 4096;

// A piece shorter than this is never judged.
inline constexpr std::size_t kTextMinJudged = 64;
// A piece shorter than this is judged only when no piece is this long.
inline constexpr std::size_t kTextMinDecisive = 512;

// Bytes [Offset, Offset + Length) of a log.
struct TSamplePlace {
    std::uint64_t Offset = 0;
    std::size_t Length = 0;
    bool operator==(const TSamplePlace&) const = default;
};

// The places to judge in a log of Size bytes, in order and without overlap:
// [0, min(Size, kTextSampleHead)), then one later piece for each whole
// kTextSamplePiece of the rest, at most kTextSampleLaterPieces, the last
// ending within kTextSampleAlign bytes of the end. None for a log shorter
// than kTextMinJudged.
std::vector<TSamplePlace> TextSamplePlaces(std::uint64_t Size);

// The places to judge in a stream whose length is not known (a pipe): the
// head, then kTextSamplePiece bytes at 256 KiB, 4 MiB, 64 MiB and 1 GiB.
// The places a stream does not reach are not judged.
std::vector<TSamplePlace> StreamSamplePlaces();

// What the judgement needs to know of one piece. A piece that arrives in
// parts is counted part by part, in any order.
struct TTextTally {
    std::uint64_t Length = 0;
    // Control bytes (see above), and which of them occur: bit b for byte b.
    std::uint64_t Controls = 0;
    std::uint32_t Values = 0;

    void Count(std::span<const std::uint8_t> Bytes) noexcept;
    // Whether this piece alone looks random by the rule above.
    bool LooksRandom() const noexcept;
};

// Judges a log from the pieces given to it, each one whole.
class TTextJudge {
public:
    void Add(std::span<const std::uint8_t> Piece) noexcept;
    void Add(const TTextTally& Piece) noexcept;
    // False only when a piece was judged and every piece that decides looks
    // random; true before any piece is added.
    bool LooksLikeText() const noexcept;

private:
    struct TGroup {
        bool Judged = false;
        bool AllRandom = true;
    };
    // Pieces of at least kTextMinDecisive bytes, and the shorter ones.
    TGroup fLong;
    TGroup fShort;
};

// Judges the sample places of the whole decrypted log Whole. Throws only
// std::bad_alloc.
bool LooksLikeText(std::span<const std::uint8_t> Whole);

// Judges a log that is decrypted in order, from the sample places as they
// pass.
class TTextStreamJudge {
public:
    // Size is the log's length when it is known (a regular file): the places
    // are then TextSamplePlaces(*Size), else StreamSamplePlaces().
    explicit TTextStreamJudge(std::optional<std::uint64_t> Size);

    // The next decrypted bytes of the log, right after those fed before.
    void Feed(std::span<const std::uint8_t> Bytes) noexcept;
    // The judgement of what was fed; a place the log ended in is judged by
    // the part of it that came.
    bool LooksLikeText() const noexcept;

private:
    std::vector<TSamplePlace> fPlaces;
    std::size_t fNext = 0;
    std::uint64_t fPosition = 0;
    TTextTally fOpen;
    TTextJudge fJudge;
};

} // namespace vortelle

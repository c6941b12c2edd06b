#include "logcore/TextCheck.h"

#include <algorithm>
#include <array>
#include <bit>

namespace vortelle {

namespace {

constexpr std::array<std::uint8_t, 256> MakeControlTable() {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t b = 0x01; b <= 0x1F; ++b) {
        table[b] = 1;
    }
    // BEL, BS, TAB, LF, VT, FF and CR turn up in text, ESC in colour escapes.
    for (std::size_t b = 0x07; b <= 0x0D; ++b) {
        table[b] = 0;
    }
    table[0x1B] = 0;
    return table;
}

constexpr std::array<std::uint8_t, 256> kControl = MakeControlTable();

// Of every hundred bytes, at least this many control bytes. Random bytes hold
// 23 / 256, about 9.
constexpr std::uint64_t kMinControlPercent = 3;
// Distinct control values asked of a piece: one for every kControlsPerValue
// control bytes, at least kMinValues and at most kMaxValuesAsked. Random bytes
// have all 23 values to spread over, so they have nearly as many values as
// control bytes while there are few, and about 17 once there are 30; text
// that frames or separates with control codes keeps to a few of them however
// many it holds. The bounds keep text with up to nine such codes clear of the
// rule, and cost random bytes little: they miss the whole rule 8 % of the
// time at 64 bytes, as with three values asked throughout, and about once in
// ten million at 512 bytes.
constexpr int kMinValues = 3;
constexpr std::uint64_t kControlsPerValue = 2;
constexpr int kMaxValuesAsked = 10;

constexpr std::uint64_t kStreamPlaces[] = {
    std::uint64_t{256} << 10,
    std::uint64_t{4} << 20,
    std::uint64_t{64} << 20,
    std::uint64_t{1} << 30,
};

} // namespace

std::vector<TSamplePlace> TextSamplePlaces(std::uint64_t Size) {
    std::vector<TSamplePlace> places;
    if (Size < kTextMinJudged) {
        return places;
    }
    places.push_back({0, static_cast<std::size_t>(std::min<std::uint64_t>(Size, kTextSampleHead))});
    if (Size <= kTextSampleHead) {
        return places;
    }
    // The later pieces end at equal steps through the rest, the last at the
    // end of the log, each moved back to the alignment. Steps are at least a
    // piece long and the piece length is a multiple of the alignment, so
    // moving back never makes two pieces overlap.
    const std::uint64_t rest = Size - kTextSampleHead;
    const std::uint64_t count =
        std::min<std::uint64_t>(kTextSampleLaterPieces, rest / kTextSamplePiece);
    for (std::uint64_t i = 1; i <= count; ++i) {
        // rest * i / count, without overflow for any size.
        const std::uint64_t end = rest / count * i + rest % count * i / count;
        const std::uint64_t offset = kTextSampleHead + end - kTextSamplePiece;
        places.push_back({offset / kTextSampleAlign * kTextSampleAlign, kTextSamplePiece});
    }
    return places;
}

std::vector<TSamplePlace> StreamSamplePlaces() {
    std::vector<TSamplePlace> places{{0, kTextSampleHead}};
    for (const std::uint64_t offset : kStreamPlaces) {
        places.push_back({offset, kTextSamplePiece});
    }
    return places;
}

void TTextTally::Count(std::span<const std::uint8_t> Bytes) noexcept {
    std::uint64_t controls = 0;
    std::uint32_t values = 0;
    for (const std::uint8_t b : Bytes) {
        const std::uint32_t control = kControl[b];
        controls += control;
        // Every control byte is below 32; other bytes add no bit.
        values |= control << (b & 31);
    }
    Length += Bytes.size();
    Controls += controls;
    Values |= values;
}

bool TTextTally::LooksRandom() const noexcept {
    if (Controls * 100 < Length * kMinControlPercent) {
        return false;
    }
    const std::uint64_t asked =
        std::clamp<std::uint64_t>(Controls / kControlsPerValue, kMinValues, kMaxValuesAsked);
    return static_cast<std::uint64_t>(std::popcount(Values)) >= asked;
}

void TTextJudge::Add(std::span<const std::uint8_t> Piece) noexcept {
    TTextTally tally;
    tally.Count(Piece);
    Add(tally);
}

void TTextJudge::Add(const TTextTally& Piece) noexcept {
    if (Piece.Length < kTextMinJudged) {
        return;
    }
    TGroup& group = Piece.Length >= kTextMinDecisive ? fLong : fShort;
    group.Judged = true;
    group.AllRandom = group.AllRandom && Piece.LooksRandom();
}

bool TTextJudge::LooksLikeText() const noexcept {
    const TGroup& deciding = fLong.Judged ? fLong : fShort;
    return !(deciding.Judged && deciding.AllRandom);
}

bool LooksLikeText(std::span<const std::uint8_t> Whole) {
    TTextJudge judge;
    for (const TSamplePlace& place : TextSamplePlaces(Whole.size())) {
        judge.Add(Whole.subspan(static_cast<std::size_t>(place.Offset), place.Length));
    }
    return judge.LooksLikeText();
}

TTextStreamJudge::TTextStreamJudge(std::optional<std::uint64_t> Size)
    : fPlaces(Size ? TextSamplePlaces(*Size) : StreamSamplePlaces()) {}

void TTextStreamJudge::Feed(std::span<const std::uint8_t> Bytes) noexcept {
    const std::uint64_t begin = fPosition;
    const std::uint64_t end = begin + Bytes.size();
    fPosition = end;
    while (fNext < fPlaces.size()) {
        const TSamplePlace& place = fPlaces[fNext];
        const std::uint64_t placeEnd = place.Offset + place.Length;
        if (place.Offset >= end) {
            return;
        }
        const std::uint64_t from = std::max(place.Offset, begin);
        const std::uint64_t to = std::min(placeEnd, end);
        if (to > from) {
            fOpen.Count(Bytes.subspan(static_cast<std::size_t>(from - begin),
                                      static_cast<std::size_t>(to - from)));
        }
        if (placeEnd > end) {
            return;
        }
        fJudge.Add(fOpen);
        fOpen = {};
        ++fNext;
    }
}

bool TTextStreamJudge::LooksLikeText() const noexcept {
    TTextJudge judge = fJudge;
    judge.Add(fOpen);
    return judge.LooksLikeText();
}

} // namespace vortelle

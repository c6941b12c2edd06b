#include "logcore/EntryLevels.h"

#include "logcore/LineBreaks.h"
#include "logcore/LogDocument.h"
#include "logcore/TextCheck.h"

#include <algorithm>
#include <string_view>

namespace vortelle {

namespace {

// The first look back: most lines asked about are heads or close under one,
// so the whole look-back is read only when this finds none.
constexpr std::uint64_t kFirstLookBytes = 4096;

std::string_view LineAt(const TPlainBytes& Plain, std::uint64_t Start) {
    const std::uint8_t* data = Plain.Data();
    const auto from = static_cast<std::size_t>(Start - Plain.Base());
    const std::size_t reach = std::min(Plain.Size(), from + kLevelBytes);
    const std::size_t end = FindBreakByte(data, from, reach);
    return {reinterpret_cast<const char*>(data + from), end - from};
}

// The offset after the line break at Offset (CR LF is one break).
std::uint64_t AfterBreak(const TPlainBytes& Plain, std::uint64_t Offset) {
    return Plain.At(Offset) == '\r' && Offset + 1 < Plain.End() && Plain.At(Offset + 1) == '\n'
               ? Offset + 2
               : Offset + 1;
}

// The start of the line after the one that starts at Start, or Plain.End().
std::uint64_t NextLine(const TPlainBytes& Plain, std::uint64_t Start) {
    const auto from = static_cast<std::size_t>(Start - Plain.Base());
    const std::size_t at = FindBreakByte(Plain.Data(), from, Plain.Size());
    return at >= Plain.Size() ? Plain.End() : AfterBreak(Plain, Plain.Base() + at);
}

// Levels of the group Offsets[First, Last), read with Look bytes before the
// first; false when no head was found and more could be read before.
bool GroupLevels(const TLogDocument& Document, const TEntryShape& Shape,
                 std::span<const std::uint64_t> Offsets, std::uint64_t Look, std::uint64_t MaxLines,
                 std::span<ELevel> Levels, bool Last) {
    const std::uint64_t first = Offsets.front();
    const std::uint64_t low = first > Look ? first - Look : 0;
    const std::uint64_t high = std::min(Document.Size(), Offsets.back() + kLevelBytes);
    const TPlainBytes plain = Document.ReadPlain(low > 0 ? low - 1 : 0, high);
    // The line starts from low up to the line that holds the first offset.
    std::vector<std::uint64_t> starts;
    std::uint64_t at = low;
    if (low > 0 && !IsBreakByte(plain.At(low - 1))) {
        // low is inside a line: its start lies before what was read.
        at = NextLine(plain, low);
    }
    while (at <= first && at < plain.End()) {
        starts.push_back(at);
        at = NextLine(plain, at);
    }
    // Back from the first offset's line for its head.
    std::size_t from = 0;
    bool found = false;
    std::uint64_t looked = 0;
    for (std::size_t i = starts.size(); i > 0 && looked <= MaxLines; --i, ++looked) {
        if (Shape.StartsEntry(LineAt(plain, starts[i - 1]))) {
            from = i - 1;
            found = true;
            break;
        }
    }
    if (!found && !Last && low > 0) {
        return false;
    }
    if (!found) {
        // No head within reach: the lines up to the next head have no level.
        from = starts.empty() ? 0 : starts.size() - 1;
    }
    // Without a head, the walk starts with no level: only heads met later
    // give one.
    TLevelWalk walk(Shape);
    std::uint64_t line = starts.empty() ? plain.End() : starts[from];
    std::size_t next = 0;
    while (next < Offsets.size() && line < plain.End()) {
        const std::uint64_t after = NextLine(plain, line);
        const ELevel level = walk.Next(LineAt(plain, line));
        while (next < Offsets.size() && Offsets[next] < after) {
            Levels[next++] = level;
        }
        line = after;
    }
    return true;
}

} // namespace

TEntryShape LearnEntryShape(const TLogDocument& Document, TTimeForm* Form) {
    TEntryShape shape;
    const std::uint64_t size = Document.Size();
    std::vector<TSamplePlace> places = TextSamplePlaces(size);
    if (places.empty()) {
        places.push_back({0, static_cast<std::size_t>(size)});
    }
    for (const TSamplePlace& place : places) {
        const TPlainBytes plain = Document.ReadPlain(place.Offset, place.Offset + place.Length);
        std::uint64_t at = place.Offset;
        // A piece further in starts inside a line: its first whole line on.
        if (at > 0) {
            const std::size_t found = FindBreakByte(plain.Data(), 0, plain.Size());
            at = found >= plain.Size() ? plain.End() : AfterBreak(plain, plain.Base() + found);
        }
        while (at < plain.End()) {
            const std::uint64_t next = NextLine(plain, at);
            // The piece's last line may be cut by its end: not learnt from.
            if (next == plain.End() && plain.End() < size) {
                break;
            }
            const std::string_view line = LineAt(plain, at);
            shape.Learn(line);
            if (Form != nullptr) {
                Form->Learn(line);
            }
            at = next;
        }
    }
    return shape;
}

std::vector<ELevel> LevelsAt(const TLogDocument& Document, const TEntryShape& Shape,
                             std::span<const std::uint64_t> Offsets, TLookBack Look) {
    std::vector<ELevel> levels(Offsets.size(), ELevel::None);
    std::size_t first = 0;
    while (first < Offsets.size()) {
        // Offsets close after one another are walked in one pass.
        std::size_t last = first + 1;
        while (last < Offsets.size() && Offsets[last] - Offsets[last - 1] <= Look.Bytes) {
            ++last;
        }
        const std::span<const std::uint64_t> group = Offsets.subspan(first, last - first);
        const std::span<ELevel> out = std::span(levels).subspan(first, last - first);
        const std::uint64_t firstLook = std::min(kFirstLookBytes, Look.Bytes);
        if (!GroupLevels(Document, Shape, group, firstLook, Look.Lines, out,
                         firstLook >= Look.Bytes)) {
            GroupLevels(Document, Shape, group, Look.Bytes, Look.Lines, out, true);
        }
        first = last;
    }
    return levels;
}

std::vector<ELevel> LevelsAt(const TLogDocument& Document, const TEntryShape& Shape,
                             const TLevelRanges* Ranges, std::span<const std::uint64_t> Offsets,
                             TLookBack Look) {
    std::vector<ELevel> levels = LevelsAt(Document, Shape, Offsets, Look);
    if (Ranges == nullptr) {
        return levels;
    }
    const std::uint64_t reached = Ranges->Reached();
    for (std::size_t i = 0; i < Offsets.size(); ++i) {
        if (Offsets[i] >= reached) {
            continue;
        }
        if (const std::optional<TLevelRange> range = Ranges->At(Offsets[i])) {
            levels[i] = range->Level;
        } else if (levels[i] >= ELevel::Warning) {
            levels[i] = ELevel::None;
        }
    }
    return levels;
}

} // namespace vortelle

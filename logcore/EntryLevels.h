#pragma once

// The entries of a large log read from the log itself, without its index:
// the shape of its head lines learnt from its samples before the index
// starts, and the level of the lines at a few places (the rows on screen)
// found by looking back a bounded way for the head of their entry.

#include "logcore/EntryShape.h"
#include "logcore/LevelRanges.h"
#include "logcore/LineLevel.h"
#include "logcore/LogTime.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vortelle {

class TLogDocument;

// Learns Document's entry shape from the lines of its sample places (its
// head and a few pieces further in, as the text check takes them), and
// Form (when given) the log's timestamp form from the same lines. Throws the
// document's read errors.
TEntryShape LearnEntryShape(const TLogDocument& Document, TTimeForm* Form = nullptr);

// How far back the head of an entry is looked for: at most Lines lines and
// Bytes bytes before the line asked about.
struct TLookBack {
    std::uint64_t Lines = 64;
    std::uint64_t Bytes = 64 * 1024;
};

// The level of the entry each of Offsets (ascending, below the log's size)
// lies in: the level of its line's head found within Look, None when no head
// is found there. Throws the document's read errors.
std::vector<ELevel> LevelsAt(const TLogDocument& Document, const TEntryShape& Shape,
                             std::span<const std::uint64_t> Offsets, TLookBack Look = {});

// The same, with Ranges (the entries at warning or above the index records;
// may be null) taking over where they have got to: they know every such
// entry, however far above its head lies, and that a line in none of them is
// below warning.
std::vector<ELevel> LevelsAt(const TLogDocument& Document, const TEntryShape& Shape,
                             const TLevelRanges* Ranges, std::span<const std::uint64_t> Offsets,
                             TLookBack Look = {});

} // namespace vortelle

#pragma once

// Where a memo's marked lines are after an edit, for a text control that
// keeps no data of its own per line: the edit is told from the text before
// and after it (what they share at their start and at their end), with the
// place the user edited at as a hint where the text repeats around it. A
// line is known by its start: a mark stays with a line whose start is kept
// (through edits in it and elsewhere), so a line split in two keeps it on
// its first part, and goes with a line whose start is deleted, or whose
// whole text and break are.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vortelle {

// The part of Before that an edit replaced, [First, Last), and the units
// that took its place, After's [First, First + Inserted).
struct TTextEdit {
    std::size_t First = 0;
    std::size_t Last = 0;
    std::size_t Inserted = 0;
};

// The edit that made After of Before: the longest start they share, cut to
// EditAt (where the edit began, when known: the start of the selection it
// replaced), then the longest end they share after it.
TTextEdit EditBetween(std::u16string_view Before, std::u16string_view After,
                      std::optional<std::size_t> EditAt = std::nullopt) noexcept;

// The marked lines Marks (indexes from 0, ascending) of Before, as After's
// line indexes once Edit made After of Before; lines are ended by Break.
// Throws std::bad_alloc.
std::vector<std::uint64_t> MarksAfterEdit(std::u16string_view Before, std::u16string_view After,
                                          const TTextEdit& Edit,
                                          std::span<const std::uint64_t> Marks,
                                          char16_t Break = u'\n');

} // namespace vortelle

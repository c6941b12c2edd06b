#pragma once

// The lines a user marked (Ctrl+F2, Ctrl+M) in a view of a log, and the text
// of marked lines as they are copied, led by their numbers ("123: text").
//
// A mark is a key per line: in the large view the byte the line starts at
// (a long line cut into several paragraphs is one line, marked at its first
// byte), in the memo the line's index. The keys are kept in a sorted vector:
// 8 bytes a mark (up to twice that while the vector has room to grow), where
// a node-based set takes some 40; a lookup is a binary search, and marking
// one line more costs a move of the marks after it, as marks are few and
// made by hand.

#include "crypto/SecureWipe.h"
#include "logcore/LogDocument.h"
#include "logcore/LogFilter.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vortelle {

class TLineMarks {
public:
    bool Empty() const noexcept { return fKeys.empty(); }
    std::size_t Size() const noexcept { return fKeys.size(); }
    // The marked keys, ascending.
    const std::vector<std::uint64_t>& Keys() const noexcept { return fKeys; }
    bool Marked(std::uint64_t Key) const noexcept;
    // Marks every key of Keys (ascending) when any of them is unmarked, else
    // unmarks them all; returns whether they are marked now.
    bool Toggle(std::span<const std::uint64_t> Keys);
    // Marks (Marked) or unmarks every key of Keys.
    void Set(std::span<const std::uint64_t> Keys, bool Marked);
    void Clear() noexcept { fKeys.clear(); }
    // The first mark after Key (before it when Backward); past the last (the
    // first) it goes on from the other end and sets Wrapped. Nullopt when
    // nothing is marked.
    std::optional<std::uint64_t> Next(std::uint64_t Key, bool Backward, bool& Wrapped) const;

private:
    std::vector<std::uint64_t> fKeys;
};

// "Number: text" of each of Lines (ascending), joined by "\n", each line's
// text read from Document up to its line break. Throws Exception with
// CopyLimitMessage(Limit) when the text takes more than Limit bytes of the
// log, and what reading it throws.
TWiped<std::u16string> MarkedLinesText(const TLogDocument& Document,
                                       std::span<const TFilterLine> Lines, std::uint64_t Limit);

// The same for lines of a text held whole (the memo): Lines are the [start,
// end) unit ranges of Shown's lines, Marked the indexes (ascending) of those
// to copy, numbered from 1. Throws Exception with CopyLimitMessage(Limit)
// past Limit units.
TWiped<std::u16string> MarkedLinesText(std::u16string_view Shown,
                                       std::span<const std::pair<std::size_t, std::size_t>> Lines,
                                       std::span<const std::uint64_t> Marked, std::uint64_t Limit);

} // namespace vortelle

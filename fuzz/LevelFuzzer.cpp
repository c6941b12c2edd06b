// The levels of lines and the entries vortelle-cat --level keeps, on any
// bytes: a line's level and whether it starts an entry depend on its first
// kLevelBytes bytes only, and the filter gives the same bytes whether a piece
// is walked on one thread or in parts on several; the memo of level tokens
// gives the parser's token on every line, and a walk the shape's entries;
// the lines walked from break masks are those a byte loop finds.
// The first input byte picks the least level kept and the size of the pieces.

#include "cli/LevelFilter.h"
#include "logcore/EntryShape.h"
#include "logcore/LevelMemo.h"
#include "logcore/LineBreaks.h"
#include "logcore/LineCursor.h"
#include "logcore/LineLevel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vortelle;

std::string Filtered(std::string Bytes, ELevel Least, std::size_t Piece, unsigned Threads,
                     std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes) {
    TLevelFilter filter(Least, 64, Threads, 1, BlockBytes);
    std::string out;
    const auto write = [&](std::span<const std::uint8_t> Kept) {
        out.append(reinterpret_cast<const char*>(Kept.data()), Kept.size());
    };
    for (std::size_t i = 0; i < Bytes.size(); i += Piece) {
        const std::size_t size = std::min(Piece, Bytes.size() - i);
        filter.Feed({reinterpret_cast<std::uint8_t*>(Bytes.data() + i), size}, write);
    }
    filter.Finish(write);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) {
        return 0;
    }
    const ELevel least = static_cast<ELevel>(1 + Data[0] % 5);
    const std::size_t piece = 1 + (Data[0] >> 3) * 37;
    const std::string text(reinterpret_cast<const char*>(Data + 1), Size - 1);

    TEntryShape shape;
    TLevelMemo memo;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::size_t end = FindBreakByte(bytes, i, text.size());
        const std::string_view line(text.data() + i, end - i);
        const TLevelToken want = FindLevelToken(line);
        const TLevelToken got = memo.Find(line);
        if (got.Level != want.Level || got.Offset != want.Offset) {
            std::abort();
        }
        // The line's start up to its reach, other digits in place of its
        // digits and other bytes after it, gets the same token.
        std::size_t reach = 0;
        FindLevelToken(line, reach);
        if (reach > 0) {
            std::string other(line.substr(0, reach));
            for (char& c : other) {
                if (c >= '0' && c <= '9') {
                    c = static_cast<char>('0' + (c - '0' + 7) % 10);
                }
            }
            other += text.substr(0, 40);
            const TLevelToken same = FindLevelToken(other);
            if (same.Level != want.Level || same.Offset != want.Offset) {
                std::abort();
            }
        }
        shape.Learn(line);
        if (line.size() >= kLevelBytes) {
            const std::string_view start = line.substr(0, kLevelBytes);
            if (LineLevel(line) != LineLevel(start) ||
                shape.StartsEntry(line) != shape.StartsEntry(start)) {
                std::abort();
            }
        }
        i = end + 1;
    }
    const std::string filtered = Filtered(text, least, piece, 1);
    if (filtered != Filtered(text, least, piece, 3) ||
        filtered != Filtered(text, least, piece, 1, 64)) {
        std::abort();
    }
    // The cursor's lines, marked a word at a time, are the byte loop's.
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        TLineCursor cursor(bytes, 0, text.size(), text.size(), 64);
        TCursorLine line;
        std::size_t at = 0;
        while (cursor.Next(line)) {
            const std::size_t end = FindBreakByte(bytes, at, text.size());
            std::size_t next = end + 1;
            if (end == text.size()) {
                next = end;
            } else if (bytes[end] == '\r' && end + 1 < text.size() && bytes[end + 1] == '\n') {
                next = end + 2;
            }
            if (line.Start != at || line.End != end || line.Next != next) {
                std::abort();
            }
            at = next;
        }
        if (at < text.size()) {
            std::abort();
        }
    }
    // A walk, through its memo, starts the entries the shape starts.
    TLevelWalk walk(shape);
    ELevel entry = ELevel::None;
    for (i = 0; i < text.size();) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::size_t end = FindBreakByte(bytes, i, text.size());
        const std::string_view line(text.data() + i, end - i);
        ELevel own = ELevel::None;
        const bool starts = shape.StartsEntry(line, own);
        entry = starts ? own : entry;
        if (walk.Next(line) != entry || walk.LastStarted() != starts) {
            std::abort();
        }
        i = end + 1;
    }
    return 0;
}

// The levels of lines and the entries vortelle-cat --level keeps, on any
// bytes: a line's level and whether it starts an entry depend on its first
// kLevelBytes bytes only, and the filter gives the same bytes whether a piece
// is walked on one thread or in parts on several.
// The first input byte picks the least level kept and the size of the pieces.

#include "cli/LevelFilter.h"
#include "logcore/EntryShape.h"
#include "logcore/LineBreaks.h"
#include "logcore/LineLevel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vortelle;

std::string Filtered(std::string Bytes, ELevel Least, std::size_t Piece, unsigned Threads) {
    TLevelFilter filter(Least, 64, Threads, 1);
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
    std::size_t i = 0;
    while (i < text.size()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::size_t end = FindBreakByte(bytes, i, text.size());
        const std::string_view line(text.data() + i, end - i);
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
    if (Filtered(text, least, piece, 1) != Filtered(text, least, piece, 3)) {
        std::abort();
    }
    return 0;
}

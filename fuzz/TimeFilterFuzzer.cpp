// The entries vortelle-cat --since/--until keeps, on any bytes: the same
// bytes whether a piece is walked on one thread or in parts on several (the
// days of times of day counted apart and joined), and whatever the size of
// the pieces and of the blocks line breaks are marked in; what is kept is
// whole lines of the input, in order.
// The first input byte picks the bounds, the least level and the pieces.

#include "cli/TimeFilter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace vortelle;

std::string Filtered(std::string Bytes, const TTimeRange& Range, std::size_t Piece,
                     unsigned Threads, std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes) {
    TTimeFilter filter(
        Range, [](const std::string&) {}, 64, Threads, 1, BlockBytes, 2027);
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
    const char* const bounds[][2] = {{"12:00", nullptr},
                                     {nullptr, "12:00:30.5"},
                                     {"23:59", "00:01"},
                                     {"2026-12-14", "2026-12-15 08:00"}};
    const auto& [since, until] = bounds[Data[0] % 4];
    TTimeRange range;
    if (since != nullptr) {
        range.Since = ParseTimeQuery(since);
    }
    if (until != nullptr) {
        range.Until = ParseTimeQuery(until);
    }
    if (Data[0] & 4) {
        range.Least = ELevel::Warning;
    }
    const std::size_t piece = 1 + (Data[0] >> 3) * 37;
    const std::string text(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const std::string alone = Filtered(text, range, piece, 1);
    if (alone != Filtered(text, range, piece, 3) || alone != Filtered(text, range, 4096, 3) ||
        alone != Filtered(text, range, piece, 1, 64)) {
        std::abort();
    }
    // Kept lines are the input's, in order: a subsequence of its bytes.
    std::size_t at = 0;
    for (const char c : alone) {
        at = text.find(c, at);
        if (at == std::string::npos) {
            std::abort();
        }
        ++at;
    }
    return 0;
}

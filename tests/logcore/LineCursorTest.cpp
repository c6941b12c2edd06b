// The lines a cursor walks, on every break tier and with blocks as small as
// one mask word, against a walk that searches each line's break byte by
// byte: lines that end on a block's edge, CR LF pairs cut by it, lone CRs,
// LF CR, lines longer than a block, a CR just before the end whose LF lies
// past it, and walks that start and end anywhere.

#include "logcore/LineCursor.h"
#include "crypto/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vortelle {

void PrintTo(TBreakTier Tier, std::ostream* Out);

namespace {

// The lines of Data[From, To) as a byte loop finds them.
std::vector<TCursorLine> LinesByBytes(const std::uint8_t* Data, std::size_t From, std::size_t To,
                                      std::size_t Readable) {
    std::vector<TCursorLine> lines;
    std::size_t at = From;
    while (at < To) {
        std::size_t end = at;
        while (end < To && Data[end] != '\n' && Data[end] != '\r') {
            ++end;
        }
        std::size_t next = end;
        if (end < To) {
            next = Data[end] == '\r' && end + 1 < Readable && Data[end + 1] == '\n' ? end + 2
                                                                                    : end + 1;
        }
        lines.push_back({at, end, next});
        at = next;
    }
    return lines;
}

std::vector<TCursorLine> LinesByCursor(const std::uint8_t* Data, std::size_t From, std::size_t To,
                                       std::size_t Readable, std::size_t BlockBytes) {
    std::vector<TCursorLine> lines;
    TLineCursor cursor(Data, From, To, Readable, BlockBytes);
    TCursorLine line;
    while (cursor.Next(line)) {
        lines.push_back(line);
    }
    return lines;
}

std::string Describe(const std::vector<TCursorLine>& Lines) {
    std::string text;
    for (const TCursorLine& line : Lines) {
        text += "[" + std::to_string(line.Start) + "," + std::to_string(line.End) + ")->" +
                std::to_string(line.Next) + " ";
    }
    return text;
}

// Bytes of lines from 0 to about 150 bytes long, ending in LF, CR LF, a lone
// CR or LF CR at random.
std::vector<std::uint8_t> LinesOfAnyLength(std::size_t Size, std::uint32_t Seed) {
    std::mt19937 random(Seed);
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < Size) {
        const std::size_t length = random() % 4 == 0 ? random() % 150 : random() % 12;
        bytes.insert(bytes.end(), length, static_cast<std::uint8_t>('a' + random() % 26));
        static const char* const kBreaks[] = {"\n", "\r\n", "\r", "\n\r", "\r\r\n"};
        const char* const brk = kBreaks[random() % 5];
        bytes.insert(bytes.end(), brk, brk + std::char_traits<char>::length(brk));
    }
    bytes.resize(Size);
    return bytes;
}

class LineCursorTest : public ::testing::TestWithParam<TBreakTier> {
protected:
    void SetUp() override {
        const auto& tiers = AvailableBreakTiers();
        if (std::find(tiers.begin(), tiers.end(), GetParam()) == tiers.end()) {
            GTEST_SKIP() << "this processor has no " << BreakTierName(GetParam()) << " tier";
        }
    }
};

TEST_P(LineCursorTest, WalksTheLinesAByteLoopFindsFromAnyStartToAnyEnd) {
    const testing_seam::TScopedBreakTier pin(GetParam());
    const std::vector<std::uint8_t> bytes = LinesOfAnyLength(700, 3);
    for (const std::size_t block : {std::size_t{64}, std::size_t{128}, std::size_t{4096}}) {
        for (std::size_t from = 0; from < 140; from += 3) {
            for (std::size_t to = from; to <= bytes.size(); to += to < from + 200 ? 1 : 37) {
                for (const std::size_t readable : {to, std::min(to + 1, bytes.size())}) {
                    const auto want = LinesByBytes(bytes.data(), from, to, readable);
                    const auto got = LinesByCursor(bytes.data(), from, to, readable, block);
                    if (got != want) {
                        FAIL() << "blocks of " << block << ", [" << from << ", " << to
                               << "), readable " << readable << ": got " << Describe(got) << "want "
                               << Describe(want);
                    }
                }
            }
        }
    }
}

// Shapes on each byte around a block's edge, and lines far longer than a
// block (one with no break at all).
TEST_P(LineCursorTest, BreaksOnEveryByteOfABlocksEdgeAndLinesLongerThanBlocks) {
    const testing_seam::TScopedBreakTier pin(GetParam());
    const struct {
        const char* Name;
        std::string Bytes;
    } shapes[] = {{"LF", "\n"},           {"CR LF", "\r\n"}, {"lone CR", "\r"}, {"LF CR", "\n\r"},
                  {"CR CR LF", "\r\r\n"}, {"LF LF", "\n\n"}, {"CR CR", "\r\r"}};
    for (const auto& shape : shapes) {
        const std::string& brk = shape.Bytes;
        SCOPED_TRACE(shape.Name);
        for (std::size_t at = 40; at < 200; ++at) {
            std::vector<std::uint8_t> bytes(400, 'x');
            std::copy(brk.begin(), brk.end(), bytes.begin() + at);
            for (const std::size_t to : {at + 1, std::size_t{128}, std::size_t{400}}) {
                const auto want = LinesByBytes(bytes.data(), 0, to, bytes.size());
                const auto got = LinesByCursor(bytes.data(), 0, to, bytes.size(), 64);
                if (got != want) {
                    FAIL() << "at " << at << ", to " << to << ": got " << Describe(got) << "want "
                           << Describe(want);
                }
            }
        }
    }
    const std::vector<std::uint8_t> none(10000, 'y');
    EXPECT_EQ(LinesByCursor(none.data(), 5, none.size(), none.size(), 64),
              LinesByBytes(none.data(), 5, none.size(), none.size()));
}

INSTANTIATE_TEST_SUITE_P(EveryTier, LineCursorTest,
                         ::testing::Values(TBreakTier::Portable, TBreakTier::Avx2,
                                           TBreakTier::Avx512),
                         [](const ::testing::TestParamInfo<TBreakTier>& Info) {
                             return std::string(BreakTierName(Info.param));
                         });

} // namespace
} // namespace vortelle

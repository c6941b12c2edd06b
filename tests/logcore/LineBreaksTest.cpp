// Every break tier against a plain byte loop: LF, CR LF, a lone CR, LF CR, a
// CR at the end that pairs with the byte after the range, at every offset
// and length up to a few hundred bytes and on a large buffer, so a fault at
// a register's edge, in the tail or in a counter that overflows shows.

#include "logcore/LineBreaks.h"
#include "crypto/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace vortelle {

// Test names and failures name the tier, not its bytes.
void PrintTo(TBreakTier Tier, std::ostream* Out) {
    *Out << BreakTierName(Tier);
}

namespace {

std::uint64_t CountBreaksByBytes(const std::uint8_t* Data, std::size_t Size) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < Size; ++i) {
        if (Data[i] == '\n' || (Data[i] == '\r' && Data[i + 1] != '\n')) {
            ++count;
        }
    }
    return count;
}

std::size_t FindBreakByteByBytes(const std::uint8_t* Data, std::size_t From, std::size_t Size) {
    for (std::size_t i = From; i < Size; ++i) {
        if (Data[i] == '\n' || Data[i] == '\r') {
            return i;
        }
    }
    return Size;
}

// The break ends MarkBreakEnds marks, byte by byte: a CR at the end pairs
// with the byte after it only when that byte may be read.
std::vector<std::uint64_t> BreakEndsByBytes(const std::uint8_t* Data, std::size_t Size,
                                            std::size_t Readable) {
    std::vector<std::uint64_t> masks((Size + 63) / 64, 0);
    for (std::size_t i = 0; i < Size; ++i) {
        const bool pairs = i + 1 < Readable && Data[i + 1] == '\n';
        if (Data[i] == '\n' || (Data[i] == '\r' && !pairs)) {
            masks[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    }
    return masks;
}

const TBreakTier kAllTiers[] = {TBreakTier::Portable, TBreakTier::Avx2, TBreakTier::Avx512};

bool Available(TBreakTier Tier) {
    const auto& tiers = AvailableBreakTiers();
    return std::find(tiers.begin(), tiers.end(), Tier) != tiers.end();
}

// Bytes where CR and LF are each about one in four, the rest letters.
std::vector<std::uint8_t> BreakRichBytes(std::size_t Size, std::uint32_t Seed) {
    std::mt19937 random(Seed);
    std::vector<std::uint8_t> bytes(Size);
    for (auto& b : bytes) {
        const auto r = random() % 8;
        b = r < 2 ? '\r' : r < 4 ? '\n' : static_cast<std::uint8_t>('a' + r);
    }
    return bytes;
}

class LineBreaksTest : public ::testing::TestWithParam<TBreakTier> {
protected:
    void SetUp() override {
        if (!Available(GetParam())) {
            GTEST_SKIP() << "this processor has no " << BreakTierName(GetParam()) << " tier";
        }
    }
};

// Every offset and length up to 300 of bytes rich in breaks, in a buffer whose
// byte after the range is a CR or an LF as often as not.
TEST_P(LineBreaksTest, EveryOffsetAndLengthCountsAndFindsAsTheByteLoop) {
    const testing_seam::TScopedBreakTier pin(GetParam());
    const std::vector<std::uint8_t> bytes = BreakRichBytes(64 + 300 + 1, 7);
    for (std::size_t offset = 0; offset < 64; ++offset) {
        for (std::size_t size = 0; size <= 300; ++size) {
            const std::uint8_t* const data = bytes.data() + offset;
            const std::uint64_t count = CountBreaks(data, size);
            const std::size_t found = FindBreakByte(data, 0, size);
            if (count != CountBreaksByBytes(data, size) ||
                found != FindBreakByteByBytes(data, 0, size)) {
                FAIL() << "offset " << offset << ", size " << size << ": counted " << count
                       << ", found " << found;
            }
        }
    }
}

// Break ends marked at every offset and length up to 300, with the byte after
// the range readable and not: words whole, cut short, and the CR LF pairs
// across each word's edge.
TEST_P(LineBreaksTest, EveryOffsetAndLengthMarksTheBreakEndsOfTheByteLoop) {
    const testing_seam::TScopedBreakTier pin(GetParam());
    const std::vector<std::uint8_t> bytes = BreakRichBytes(64 + 300 + 1, 9);
    std::vector<std::uint64_t> masks;
    for (std::size_t offset = 0; offset < 64; offset += 3) {
        for (std::size_t size = 0; size <= 300; ++size) {
            for (const std::size_t readable : {size, size + 1}) {
                const std::uint8_t* const data = bytes.data() + offset;
                // Words past the range's own stay as they were.
                masks.assign((size + 63) / 64 + 1, 0x5A5A);
                MarkBreakEnds(data, size, readable, masks.data());
                std::vector<std::uint64_t> want = BreakEndsByBytes(data, size, readable);
                want.push_back(0x5A5A);
                if (masks != want) {
                    FAIL() << "offset " << offset << ", size " << size << ", readable " << readable;
                }
            }
        }
    }
}

// Shapes placed at each byte of the first registers and their tails: the
// pairs and lone bytes straddle every edge of a 16-, 32- and 64-byte block,
// and the last byte of the range pairs with the byte after it.
TEST_P(LineBreaksTest, ShapesAtEveryPositionCountAsTheByteLoop) {
    const testing_seam::TScopedBreakTier pin(GetParam());
    const struct {
        const char* Name;
        std::string Shape;
    } shapes[] = {
        {"LF", "\n"},           {"CR LF", "\r\n"},      {"lone CR", "\r"},
        {"LF CR", "\n\r"},      {"CR CR LF", "\r\r\n"}, {"LF LF", "\n\n"},
        {"CR LF CR", "\r\n\r"}, {"CR x LF", "\rx\n"},   {"no break", "x"},
    };
    for (const auto& shape : shapes) {
        for (std::size_t size :
             {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{31}, std::size_t{63},
              std::size_t{64}, std::size_t{65}, std::size_t{130}, std::size_t{257}}) {
            for (std::size_t at = 0; at < size + 2; ++at) {
                // The range is [0, size); the buffer runs one byte further.
                std::vector<std::uint8_t> bytes(size + 1 + shape.Shape.size(), 'x');
                std::copy(shape.Shape.begin(), shape.Shape.end(), bytes.begin() + at);
                const std::uint64_t count = CountBreaks(bytes.data(), size);
                const std::size_t found = FindBreakByte(bytes.data(), 0, size);
                for (std::size_t from = 0; from <= size; from += 7) {
                    if (FindBreakByte(bytes.data(), from, size) !=
                        FindBreakByteByBytes(bytes.data(), from, size)) {
                        FAIL() << shape.Name << " at " << at << ", size " << size << ", from "
                               << from;
                    }
                }
                if (count != CountBreaksByBytes(bytes.data(), size) ||
                    found != FindBreakByteByBytes(bytes.data(), 0, size)) {
                    FAIL() << shape.Name << " at " << at << ", size " << size << ": counted "
                           << count << ", found " << found;
                }
            }
        }
    }
}

// A large buffer: far more breaks than a byte counter holds between sums, a
// buffer of nothing but LFs, one of CR LF pairs, and one without a break.
TEST_P(LineBreaksTest, LargeBuffersCountAsTheByteLoop) {
    const testing_seam::TScopedBreakTier pin(GetParam());
    constexpr std::size_t kSize = (std::size_t{1} << 20) + 37;
    struct TCase {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<TCase> cases;
    cases.push_back({"random", BreakRichBytes(kSize + 1, 11)});
    cases.push_back({"all LF", std::vector<std::uint8_t>(kSize + 1, '\n')});
    cases.push_back({"all CR", std::vector<std::uint8_t>(kSize + 1, '\r')});
    std::vector<std::uint8_t> pairs(kSize + 1);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        pairs[i] = i % 2 == 0 ? '\r' : '\n';
    }
    cases.push_back({"CR LF pairs", pairs});
    cases.push_back({"no break", std::vector<std::uint8_t>(kSize + 1, 'x')});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{33}}) {
            SCOPED_TRACE("offset " + std::to_string(offset));
            const std::uint8_t* const data = c.Bytes.data() + offset;
            const std::size_t size = kSize - offset;
            EXPECT_EQ(CountBreaks(data, size), CountBreaksByBytes(data, size));
            EXPECT_EQ(FindBreakByte(data, 0, size), FindBreakByteByBytes(data, 0, size));
            EXPECT_EQ(FindBreakByte(data, size / 2, size),
                      FindBreakByteByBytes(data, size / 2, size));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTier, LineBreaksTest, ::testing::ValuesIn(kAllTiers),
                         [](const ::testing::TestParamInfo<TBreakTier>& Info) {
                             return std::string(BreakTierName(Info.param));
                         });

// The tier switch: with "avx2" or "avx512" named in VORTELLE_CPU_DISABLE (set
// by the runs registered for it), the tiers it names and those above them
// are gone, and the preferred tier is the best one left.
TEST(LineBreakTiersTest, TheTierSwitchLeavesOutWhatItNames) {
    const char* disable = std::getenv("VORTELLE_CPU_DISABLE");
    const std::string names = disable != nullptr ? disable : "";
    const auto& tiers = AvailableBreakTiers();
    ASSERT_FALSE(tiers.empty());
    EXPECT_EQ(tiers.front(), TBreakTier::Portable);
    EXPECT_EQ(PreferredBreakTier(), tiers.back());
    if (names.find("avx2") != std::string::npos) {
        EXPECT_EQ(tiers.size(), 1u);
    }
    if (names.find("avx512") != std::string::npos) {
        EXPECT_FALSE(Available(TBreakTier::Avx512));
    }
}

} // namespace
} // namespace vortelle

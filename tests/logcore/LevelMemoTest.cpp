// The memo of level tokens gives what the parser gives, on every line: lines
// that share a start with a remembered one up to the bytes its token was
// decided from, lines that differ just past them, and lines of every layout
// interleaved, cut short, with CR, a byte order mark or past kLevelBytes;
// on every break tier, which picks how the memo compares starts (16 bytes at
// a time, or a line's first 64 with every slot's at once).

#include "logcore/LevelMemo.h"
#include "crypto/CpuFeatures.h"
#include "logcore/EntryShape.h"
#include "logcore/LineLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle {

// Test names and failures name the tier, not its bytes.
void PrintTo(TBreakTier Tier, std::ostream* Out);

namespace {

std::string Hex(std::string_view Line) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : Line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            hex += c;
        } else {
            hex += "\\x";
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
    }
    return hex;
}

// Feeds Lines through one memo in order and compares each with the parser.
void ExpectSameTokens(TLevelMemo& Memo, const std::vector<std::string>& Lines) {
    for (const std::string& line : Lines) {
        const TLevelToken want = FindLevelToken(line);
        const TLevelToken got = Memo.Find(line);
        if (got.Level != want.Level || got.Offset != want.Offset) {
            ADD_FAILURE() << "line \"" << Hex(line) << "\": memo gives level "
                          << static_cast<int>(got.Level) << " at " << got.Offset << ", the parser "
                          << static_cast<int>(want.Level) << " at " << want.Offset;
        }
    }
}

// Pairs of lines alike up to (or just past) what decides the first one's
// token: the second must not take the first's token from the memo.
const std::vector<std::pair<std::string, std::string>>& TrickyPairs() {
    static const std::vector<std::pair<std::string, std::string>> pairs = [] {
        std::vector<std::pair<std::string, std::string>> all = {
            // The token's end and the byte after it.
            {"2024-05-01 12:00:00 ERROR x", "2024-05-01 12:00:00 ERRORx"},
            {"2024-05-01 12:00:00 ERROR x", "2024-05-01 12:00:00 ERROR"},
            {"2024-05-01 12:00:00 notice\tmsg", "2024-05-01 12:00:00 notice msg"},
            {"2024-05-01 12:00:00 error|msg", "2024-05-01 12:00:00 error msg"},
            {"2024-05-01 12:00:00 Error: x", "2024-05-01 12:00:00 Error x"},
            // The one place a digit's value counts, and digits elsewhere.
            {"12:00 TRACE1 x", "12:00 TRACE9 x"},
            {"[trace1] x", "[trace9] x"},
            {"2024-05-01 12:00:00 [t-1] WARN x", "2024-05-01 12:00:00 [t-7] WARN x"},
            {"<13>Jan  1 00:00:00 host x", "<11>Jan  1 00:00:00 host x"},
            {"<13>Jan  1 00:00:00 host x", "<999>Jan  1 00:00:00 host x"},
            {"{\"level\":30,\"msg\":\"x\"}", "{\"level\":50,\"msg\":\"x\"}"},
            {"{\"@t\":\"1\",\"@mt\":\"x\"}", "{\"@t\":\"1\",\"@mt\":\"x\",\"@l\":\"Error\"}"},
            {"{\"t\":\"1\",\"level\":\"info\",\"m\":\"x\"}",
             "{\"t\":\"1\",\"level\":\"infos\",\"m\":\"x\"}"},
            {"{\"t\":\"1\",\"level\":\"info\"}", "{\"t\":\"1\",\"level\":\"info"},
            {"{\"t\":\"a\\\"b\",\"level\":\"warn\"}", "{\"t\":\"a\\\"b\",\"lvl\":\"warn\"}"},
            {"{\"t\":\"1\",\"level\":\"trace1\"}", "{\"t\":\"1\",\"level\":\"trace9\"}"},
            {"{\"t\":\"1\", \"level\" : \"error\"}", "{\"t\":\"1\", \"level\" : 50}"},
            // key=value: the value's end, quoted and not.
            {"time=1 level=info x", "time=1 level=infox y"},
            {"time=1 level=info x", "time=1 level=info"},
            {"time=1 level=\"warn\" x", "time=1 level=\"warning\" x"},
            {"time=1 level=\"warn\"", "time=1 level=\"warn"},
            {"time=1 msg=\"a b\" level=error", "time=1 msg=\"a b\" level=errors"},
            // Groups and their closing bracket.
            {"[12:00:00 ERR] x", "[12:00:00 ERR x"},
            {"[12:00:00 INF] x", "[12:00:00 INFO] x"},
            {"2024-05-01 (main) ERROR x", "2024-05-01 (main ERROR x"},
            // Pipes, separators, loggers' names.
            {"2024-05-01 12:00:00.1234|INFO|A.B|x", "2024-05-01 12:00:00.1234|INFOS|A.B|x"},
            {"2024-05-01 12:00:00,123 - app - ERROR - x", "2024-05-01 12:00:00,123 - app - x"},
            {"2024-05-01 12:00:00,123 - app - ERROR - x",
             "2024-05-01 12:00:00,123 - ap1 - ERROR - x"},
            // One-letter levels: glog and logcat.
            {"I1214 08:00:00.123456  1234 f.cc:12] m", "I1214x08:00:00.123456  1234 f.cc:12] m"},
            {"I1214 08:00:00.123456", "I1214"},
            {"05-01 12:00:00.123  1234  5678 E Tag: msg", "05-01 12:00:00.123  1234  5678 E"},
            {"05-01 12:00:00.123  1234  5678 E Tag: msg", "05-01 12:00:00.123  1234  5678 E\tTag"},
            {"E/Tag( 1234): msg", "E/"},
            // The .NET console logger.
            {"fail: A.B[0]", "fail A.B[0]"},
            {"fail: A.B[0]", "Fail: A.B[0]"},
            // Byte order mark, CR, blanks in front, empty and tiny lines.
            {"\xEF\xBB\xBF"
             "2024-05-01 ERROR x",
             "\xEF\xBB\xBF"
             "2024-05-01 ERROR"},
            {"2024-05-01 ERROR x", "\xEF\xBB\xBF"
                                   "2024-05-01 ERROR x"},
            {"\xEF\xBB"
             "2024 ERROR x",
             "\xEF\xBB\xBF"
             "2024 ERROR x"},
            {"2024-05-01 ERROR\r", "2024-05-01 ERROR x\r"},
            {"2024-05-01 ERROR x\r", "2024-05-01 ERROR\r"},
            {"   2024-05-01 ERROR x", "  \t2024-05-01 ERROR x"},
            {"\tat a.B.c(B.java:1)", "\tat a.B.c(B.java:12)"},
            {"a b", "a"},
            {"", "E"},
            {"java.lang.IllegalStateException: x", "java.lang.IllegalStateException"},
            // Bytes of 0x80 and above (negative as signed bytes).
            {"2024-05-01 \xE2\x80\x94 ERROR x", "2024-05-01 \xE2\x80\x95 ERROR x"},
        };
        // Starts that end at, just before and just past the 64 bytes the wide
        // tier compares at once, and lines as short as the start or shorter.
        for (std::size_t width = 52; width <= 70; ++width) {
            const std::string stamp(width, '2');
            all.emplace_back(stamp + " ERROR x", stamp + " ERROR");
            all.emplace_back(stamp + " WARN x", stamp + " WARN");
            all.emplace_back(stamp + " ERROR x", stamp.substr(0, width - 1) + " ERROR x");
            all.emplace_back(stamp + " ERROR x", stamp + " ERRORx");
            all.emplace_back(stamp + " a=1 level=warn x", stamp + " a=1 level=warnx");
        }
        // A token that ends at, just before and past the field bytes (128) and
        // a line at and past kLevelBytes.
        for (std::size_t width = 110; width <= 132; ++width) {
            const std::string stamp(width, '1');
            all.emplace_back(stamp + " ERROR x", stamp + " ERROR");
            all.emplace_back(stamp + " ERROR", stamp + " ERROR x");
            all.emplace_back(stamp + " ERROR x", stamp + " WARN x");
            all.emplace_back(stamp + " a=1 level=warn x", stamp + " a=1 level=warnx");
        }
        const std::string head = "2024-05-01 12:00:00 ERROR ";
        all.emplace_back(head + std::string(kLevelBytes, 'x'),
                         head + std::string(kLevelBytes - head.size(), 'x'));
        const std::string kv = "time=1 " + std::string(240, 'a') + "=b level=error x";
        all.emplace_back(kv, kv.substr(0, kv.size() - 2));
        return all;
    }();
    return pairs;
}

const TBreakTier kAllTiers[] = {TBreakTier::Portable, TBreakTier::Avx2, TBreakTier::Avx512};

// Each test's memos are made with its tier pinned.
class LevelMemoTest : public ::testing::TestWithParam<TBreakTier> {
protected:
    void SetUp() override {
        const auto& tiers = AvailableBreakTiers();
        if (std::find(tiers.begin(), tiers.end(), GetParam()) == tiers.end()) {
            GTEST_SKIP() << "this processor has no " << BreakTierName(GetParam()) << " tier";
        }
        fPin.emplace(GetParam());
    }

private:
    std::optional<testing_seam::TScopedBreakTier> fPin;
};

TEST_P(LevelMemoTest, LinesAlikeUpToTheirTokenGetTheParsersToken) {
    for (const auto& [first, second] : TrickyPairs()) {
        SCOPED_TRACE(Hex(first) + " then " + Hex(second));
        TLevelMemo memo;
        ExpectSameTokens(memo, {first, second, first, second, second, first});
    }
}

TEST_P(LevelMemoTest, EveryTrickyLineInterleavedThroughOneMemo) {
    std::vector<std::string> lines;
    for (const auto& [first, second] : TrickyPairs()) {
        lines.push_back(first);
        lines.push_back(second);
    }
    TLevelMemo memo;
    ExpectSameTokens(memo, lines);
    ExpectSameTokens(memo, std::vector<std::string>(lines.rbegin(), lines.rend()));
    // Every line after every other, so each finds the others remembered.
    std::vector<std::string> crossed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = 0; j < lines.size(); j += 7) {
            crossed.push_back(lines[i]);
            crossed.push_back(lines[(i + j) % lines.size()]);
        }
    }
    ExpectSameTokens(memo, crossed);
}

class TRandom {
public:
    explicit TRandom(std::uint64_t Seed) noexcept : fState(Seed) {}
    std::uint64_t Below(std::uint64_t Bound) noexcept {
        // splitmix64
        std::uint64_t z = (fState += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return (z ^ (z >> 31)) % Bound;
    }

private:
    std::uint64_t fState;
};

// Lines of the common layouts, their digits and level words drawn at random,
// then one or two bytes changed to bytes that steer the parser; lines of
// several layouts follow each other in runs and one by one.
TEST_P(LevelMemoTest, RandomLinesOfMixedLayoutsWithBytesChanged) {
    static constexpr const char* kLayouts[] = {
        "2026-12-15 08:00:00,123 %L [http-nio-8080-exec-%D] c.a.OrderService - msg %D",
        "2026-12-15 08:00:00.1234|%L|Acme.Billing|msg",
        "[08:00:00 %L] msg %D",
        "%L: Acme.Api.Controllers[%D]",
        "2026-12-15 08:00:00,123 - worker.tasks - %L - msg",
        "I1215 08:00:00.123456 20001 shard_server.cc:%D] msg",
        "12-15 08:00:00.123  1203  1250 %C ActivityManager: msg",
        "time=2026-12-15T08:00:00.123Z level=%L service=edge msg=\"a b\" x=%D",
        "{\"timestamp\":\"2026-12-15T08:00:00Z\",\"level\":\"%L\",\"message\":\"m\"}",
        "2026/12/15 08:00:00 [%L] 901#902: *%D upstream",
        "10.1.2.3 - - [15/Dec/2026:08:00:00 +0000] \"GET /x HTTP/1.1\" 200 %D",
        "<%D>Dec 15 08:00:00 host01 sshd[%D]: msg",
        "\tat com.acme.Foo.Bar(Foo.java:%D)",
        "java.lang.IllegalStateException: Stock reservation timed out after %D ms",
    };
    static constexpr const char* kWords[] = {
        "ERROR", "error",  "Error",  "WARN",   "warn",   "WARNING", "INFO", "info",  "INFO ",
        "DEBUG", "TRACE",  "trace3", "TRACE9", "INF",    "WRN",     "ERR",  "fail",  "dbug",
        "crit",  "notice", "Notice", "eRRor",  "ERRORS", "x",       "",     "FATAL", "critical"};
    static constexpr char kSteering[] = " \t|[]():=\"{<-/,.*>0123456789EIWaZT\xEF\xBB\xBF";
    TRandom random(20261215);
    TLevelMemo memo;
    std::vector<std::string> lines;
    std::size_t layout = 0;
    for (int n = 0; n < 200000; ++n) {
        if (random.Below(8) == 0) {
            layout = random.Below(std::size(kLayouts));
        }
        const std::size_t shown = random.Below(3) == 0 ? random.Below(std::size(kLayouts)) : layout;
        std::string line;
        for (const char* c = kLayouts[shown]; *c != 0; ++c) {
            if (c[0] == '%' && c[1] == 'L') {
                line += kWords[random.Below(std::size(kWords))];
                ++c;
            } else if (c[0] == '%' && c[1] == 'D') {
                line += std::to_string(random.Below(random.Below(2) == 0 ? 20 : 100000));
                ++c;
            } else if (c[0] == '%' && c[1] == 'C') {
                line += "VDIWEFAX"[random.Below(8)];
                ++c;
            } else {
                line +=
                    c[0] >= '0' && c[0] <= '9' ? static_cast<char>('0' + random.Below(10)) : c[0];
            }
        }
        for (std::uint64_t k = random.Below(3); k > 0 && !line.empty(); --k) {
            line[random.Below(line.size())] = kSteering[random.Below(sizeof kSteering - 1)];
        }
        if (random.Below(16) == 0) {
            line.resize(random.Below(line.size() + 1));
        }
        if (random.Below(32) == 0) {
            line += '\r';
        }
        lines.push_back(std::move(line));
        if (lines.size() == 4096) {
            ExpectSameTokens(memo, lines);
            lines.clear();
            if (HasFailure()) {
                return;
            }
        }
    }
    ExpectSameTokens(memo, lines);
}

// The walk (which finds levels through its memo) starts the same entries
// with the same levels as the shape's own StartsEntry.
TEST_P(LevelMemoTest, WalkGivesTheShapesEntriesAndLevels) {
    std::vector<std::string> lines;
    for (const auto& [first, second] : TrickyPairs()) {
        lines.push_back(first);
        lines.push_back(second);
        lines.push_back("\tat a.B.c(B.java:1)");
        lines.push_back("   at A.B() in /src/B.cs:line 12");
    }
    TEntryShape shape;
    for (const std::string& line : lines) {
        shape.Learn(line);
    }
    ASSERT_TRUE(shape.KnowsHeads());
    TLevelWalk walk(shape);
    ELevel entry = ELevel::None;
    for (const std::string& line : lines) {
        SCOPED_TRACE(Hex(line));
        ELevel own = ELevel::None;
        const bool starts = shape.StartsEntry(line, own);
        if (starts) {
            entry = own;
        }
        EXPECT_EQ(walk.Next(line), entry);
        EXPECT_EQ(walk.LastStarted(), starts);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTier, LevelMemoTest, ::testing::ValuesIn(kAllTiers),
                         [](const ::testing::TestParamInfo<TBreakTier>& Info) {
                             return std::string(BreakTierName(Info.param));
                         });

} // namespace
} // namespace vortelle

// Level tokens kept by their column give what the parser gives: with more
// levels at one column than a layout keeps, with levels whose picked byte
// shares its entry, at the furthest column and the longest token kept (and
// one byte past them), on lines cut short before their token's end or
// shorter than the bytes a layout reads, and with more layouts than are kept.

#include "logcore/LevelColumns.h"
#include "logcore/LineLevel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vortelle {
namespace {

// Looks each line up as the level memo does (kept, else parsed and kept when
// it fits) and compares the answer with the parser's; how many were found
// kept.
std::size_t ExpectParsersTokens(TLevelColumns& Columns, const std::vector<std::string>& Lines) {
    std::size_t found = 0;
    for (const std::string& line : Lines) {
        SCOPED_TRACE(line);
        const TLevelToken want = FindLevelToken(line);
        TLevelToken got = Columns.Find(line);
        if (got.Level != ELevel::None) {
            ++found;
        } else {
            std::size_t reach = 0;
            got = FindLevelToken(line, reach);
            if (reach > 0 && TLevelColumns::Fits(got, reach)) {
                Columns.Remember(line, reach, got);
            }
        }
        EXPECT_EQ(static_cast<int>(got.Level), static_cast<int>(want.Level));
        EXPECT_EQ(got.Offset, want.Offset);
    }
    return found;
}

std::string Stamp(int Second) {
    return "2026-12-15 08:00:" + std::to_string(10 + Second % 50) + ",123 ";
}

TEST(LevelColumnsTest, MoreLevelsAtOneColumnThanKeptAndLevelsSharingAnEntry) {
    // "DEBUG" and "TRACE", "INFO" and "Info" share the low bits of their
    // first byte; twelve words are more than a layout keeps.
    static constexpr const char* kWords[] = {"DEBUG", "TRACE",   "INFO",  "Info",
                                             "WARN",  "ERROR",   "FATAL", "debug",
                                             "trace", "warning", "crit",  "NOTICE"};
    std::vector<std::string> lines;
    for (int round = 0; round < 6; ++round) {
        for (std::size_t w = 0; w < std::size(kWords); ++w) {
            lines.push_back(Stamp(round * 7 + static_cast<int>(w)) + kWords[w] +
                            " [main] c.a.Service - message");
            // The same layout without a level word at its column, and the
            // word at the column after other bytes of the same width (a
            // message's word, which is no token).
            lines.push_back(Stamp(round) + "main c.a.Service - message");
            // Long enough that the last layout is tried on their own bytes,
            // and short, so that they are copied out first.
            for (const char* rest : {" message", " message with more bytes after the token"}) {
                lines.push_back(std::string(Stamp(0).size() - 1, 'x') + " " + kWords[w] + rest);
                lines.push_back("2026/12/15 08:00:10.123 " + std::string(kWords[w]) + rest);
            }
        }
    }
    TLevelColumns columns;
    ExpectParsersTokens(columns, lines);
    // Runs of one level are found kept after their first line.
    std::vector<std::string> run;
    for (int i = 0; i < 20; ++i) {
        run.push_back(Stamp(i) + "ERROR [main] c.a.Service - failed " + std::to_string(i));
    }
    EXPECT_GE(ExpectParsersTokens(columns, run), 19u);
}

TEST(LevelColumnsTest, FurthestColumnLongestTokenAndLinesCutShort) {
    std::vector<std::string> lines;
    for (const std::size_t column : {0u, 1u, 15u, 16u, 47u, 48u, 63u, 64u, 65u}) {
        // A prefix of fixed width that the parser reads past: a bracketed
        // group with no level in it.
        const std::string before =
            column == 0 ? "" : "[" + std::string(column > 2 ? column - 2 : 0, 'x') + "] ";
        const std::string prefix = before.substr(0, column);
        for (const char* token : {"[ERROR]", "[INFO]", "[warning-xx-yyy]", "[warning-xx-yyyy]"}) {
            const std::string line = prefix + token + " message " + std::to_string(column);
            lines.push_back(line);
            lines.push_back(line);
            // Cut inside the token, at its end and just past it.
            const std::size_t end = prefix.size() + std::string(token).size();
            for (const std::size_t cut : {end - 1, end, end + 1, prefix.size() + 1}) {
                lines.push_back(line.substr(0, cut));
            }
        }
    }
    TLevelColumns columns;
    ExpectParsersTokens(columns, lines);
    ExpectParsersTokens(columns, lines);
}

TEST(LevelColumnsTest, MoreLayoutsThanKeptTheirLinesInterleaved) {
    std::vector<std::string> lines;
    for (int round = 0; round < 4; ++round) {
        for (std::size_t layout = 0; layout < TLevelColumns::kLayouts + 9; ++layout) {
            // Each layout a logger name of its own before the level.
            const std::string logger = "svc" + std::string(layout + 1, 'a');
            for (const char* word : {"INFO", "ERROR"}) {
                lines.push_back(Stamp(round) + "- " + logger + " - " + word + " - message");
            }
            // Layouts that start with their token, one first byte each.
            lines.push_back(std::string(1, static_cast<char>('A' + layout % 26)) + "1215 08:00:00");
            lines.push_back("info: " + logger + "[0]");
        }
    }
    TLevelColumns columns;
    ExpectParsersTokens(columns, lines);
}

} // namespace
} // namespace vortelle

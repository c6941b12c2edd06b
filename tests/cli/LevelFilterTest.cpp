// vortelle-cat --level in the process: the entries kept of a log fed in
// pieces of every size, so that a cut falls on every byte (inside a CR LF,
// inside the start of a line that decides it, in the middle of a long line).

#include "cli/LevelFilter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vortelle {
namespace {

using enum ELevel;

struct TEntry {
    ELevel Level;
    // The head line and its continuation lines, with their breaks.
    std::string Text;
};

std::vector<TEntry> Entries() {
    const std::string longMessage(3 * kLevelBytes, 'x');
    return {
        {Info, "2024-05-01 12:00:00,001 INFO  [main] c.a.App - started\r\n"},
        {Error, "2024-05-01 12:00:00,002 ERROR [main] c.a.Svc - failed\r\n"
                "java.lang.IllegalStateException: bad\r\n"
                "\tat com.acme.Svc.run(Svc.java:42)\r\n"
                "Caused by: java.io.IOException: x\r\n"
                "\t... 12 more\r\n"},
        {None, "2024-05-01 12:00:00,003 no level of its own, errors=0\n"
               "  continued\n"},
        {Warning, "2024-05-01 12:00:00,004 WARN  [main] c.a.Svc - " + longMessage + "\n"},
        {Debug, "2024-05-01 12:00:00,005 DEBUG [main] c.a.Svc - lone CR break\r"
                "\tcontinued after a lone CR\r"},
        {Fatal, "2024-05-01 12:00:00,006 FATAL [main] c.a.Svc - " + longMessage + "\r\n" + "\tat " +
                    longMessage + "\n"},
        {Info, "2024-05-01 12:00:00,007 INFO  [main] c.a.Svc - Retrying after error\n"},
        {Error, "2024-05-01 12:00:00,008 ERROR [main] c.a.Svc - the last, with no break\n"
                "\tat the.End"},
    };
}

std::string Filtered(const std::string& Log, ELevel Least, std::size_t Piece,
                     std::size_t LearnBytes, unsigned Threads = 1, std::size_t ShareBytes = 1,
                     std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes) {
    TLevelFilter filter(Least, LearnBytes, Threads, ShareBytes, BlockBytes);
    std::string out;
    const auto write = [&](std::span<const std::uint8_t> Bytes) {
        out.append(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    };
    std::string bytes = Log;
    for (std::size_t i = 0; i < bytes.size(); i += Piece) {
        const std::size_t size = std::min(Piece, bytes.size() - i);
        filter.Feed({reinterpret_cast<std::uint8_t*>(bytes.data() + i), size}, write);
    }
    filter.Finish(write);
    return out;
}

TEST(LevelFilter, KeepsWholeEntriesAtTheLevelOrAboveInPiecesOfAnySize) {
    std::string log;
    for (const TEntry& entry : Entries()) {
        log += entry.Text;
    }
    for (const ELevel least : {Debug, Info, Warning, Error, Fatal}) {
        std::string expected;
        for (const TEntry& entry : Entries()) {
            if (entry.Level != None && entry.Level >= least) {
                expected += entry.Text;
            }
        }
        for (const std::size_t learn : {std::size_t{1}, std::size_t{100}, log.size() + 1}) {
            for (std::size_t piece = 1; piece <= log.size(); piece += piece < 80 ? 1 : 97) {
                SCOPED_TRACE(std::string(LevelName(least)) + ", pieces of " +
                             std::to_string(piece) + ", learnt from " + std::to_string(learn));
                const std::string out = Filtered(log, least, piece, learn);
                ASSERT_EQ(out.size(), expected.size());
                ASSERT_TRUE(out == expected);
            }
            // Line breaks marked one word at a time: lines longer than a
            // block, and blocks cut by the pieces.
            for (const std::size_t piece : {std::size_t{61}, std::size_t{700}, log.size()}) {
                SCOPED_TRACE(std::string(LevelName(least)) + ", blocks of 64, pieces of " +
                             std::to_string(piece) + ", learnt from " + std::to_string(learn));
                ASSERT_TRUE(Filtered(log, least, piece, learn, 1, 1, 64) == expected);
                ASSERT_TRUE(Filtered(log, least, piece, learn, 3, 200, 64) == expected);
            }
        }
        // Pieces walked in parts on several threads, the parts as small as
        // one line, and joined: the lines that open a part take the level
        // of the entry the parts before it end in.
        for (const unsigned threads : {2u, 5u}) {
            for (const std::size_t share : {std::size_t{1}, std::size_t{200}, std::size_t{3000}}) {
                for (const std::size_t piece : {std::size_t{700}, std::size_t{1500}, log.size()}) {
                    SCOPED_TRACE(std::string(LevelName(least)) + ", " + std::to_string(threads) +
                                 " threads, shared from " + std::to_string(share) + ", pieces of " +
                                 std::to_string(piece));
                    const std::string out = Filtered(log, least, piece, 100, threads, share);
                    ASSERT_EQ(out.size(), expected.size());
                    ASSERT_TRUE(out == expected);
                }
            }
        }
    }
}

// Any bytes (a wrong pass phrase gives such): walked in parts on several
// threads they give what one thread gives, and no line is cut.
TEST(LevelFilter, AnyBytesGiveTheSameLinesOnAnyCountOfThreads) {
    std::mt19937 random(11);
    std::string log;
    for (const TEntry& entry : Entries()) {
        log += entry.Text;
    }
    // Random bytes, rich in breaks, blanks and the bytes of level tokens.
    const std::string alphabet = "\r\n\t [](){}<>|:=\"-,.0123456789ERWIFDAVerrorwarnINFO";
    for (int i = 0; i < 20000; ++i) {
        log += random() % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
    }
    log += log;
    for (const ELevel least : {Debug, Warning, Fatal}) {
        const std::string alone = Filtered(log, least, 4096, 100);
        for (const unsigned threads : {2u, 3u}) {
            for (const std::size_t share : {std::size_t{1}, std::size_t{1000}}) {
                SCOPED_TRACE(std::string(LevelName(least)) + ", " + std::to_string(threads) +
                             " threads, shared from " + std::to_string(share));
                EXPECT_TRUE(Filtered(log, least, 4096, 100, threads, share) == alone);
            }
        }
    }
}

TEST(LevelFilter, EmptyLogsAndLogsOfNoLevel) {
    EXPECT_EQ(Filtered("", Debug, 1, 10), "");
    EXPECT_EQ(Filtered("plain text\nwith no levels\n", Debug, 3, 10), "");
    EXPECT_EQ(Filtered("\r\n\r\n", Debug, 1, 1), "");
    EXPECT_EQ(Filtered("ERROR:root:x", Error, 1, 1), "ERROR:root:x");
    // No head learnt from the first bytes: every line is an entry of its
    // own, and a head seen later is learnt as it comes.
    EXPECT_EQ(Filtered("banner\n  at x\nERROR:root:a\n  at y\n", Debug, 4, 7),
              "ERROR:root:a\n  at y\n");
}

} // namespace
} // namespace vortelle

// Hostile and odd files given to the log core as the View command gives them
// (tests/app gives them to the window): what the memo road reads of each, or
// the error it stops with, and the end of a sparse log far larger than any
// log the memo takes.

#include "logcore/LogDocument.h"
#include "logcore/LogText.h"
#include "logcore/LogTextCheck.h"
#include "sysutil/File.h"
#include "tests/logcore/LogFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace vortelle {
namespace {

constexpr TMemoLimits kMemo{10000, 1000, 10000};

// What the memo road makes of a log.
enum class TOutcome {
    Text,      // the memo shows Text
    Garbled,   // the memo shows meaningless characters
    Refused,   // too large for the memo: the large view shows it
    ReadError, // "Stream read error"
};

TEST(HostileFiles, TheMemoRoadReadsWhatItCanAndStopsWithTheRightError) {
    test::TLogFolder folder;
    struct Case {
        const char* Name;
        std::function<std::filesystem::path()> Make;
        // Runs once the log is open, before it is read.
        std::function<void(const std::filesystem::path&)> Opened;
        TMemoLimits Limits;
        TOutcome Outcome;
        std::u16string Text;
        bool LooksLikeText;
    };
    const auto truncateTo = [](std::uintmax_t Size) {
        return
            [Size](const std::filesystem::path& Path) { std::filesystem::resize_file(Path, Size); };
    };
    ByteString text;
    for (int i = 0; text.size() < 1000; ++i) {
        text += "2026-12-15 10:00:00 request " + std::to_string(i) + " done\r\n";
    }
    const Case cases[] = {
        {"0 bytes", [&] { return folder.WriteBytes(""); }, nullptr, kMemo, TOutcome::Text, u"",
         true},
        // A final partial block alone: one meaningless character, too few
        // to judge.
        {"1 byte", [&] { return folder.WriteBytes("x"); }, nullptr, kMemo, TOutcome::Garbled, u"",
         true},
        {"a log", [&] { return folder.WriteLog("one\r\ntwo\r\n"); }, nullptr, kMemo, TOutcome::Text,
         u"one\ntwo\n", true},
        {"shrinks while read", [&] { return folder.WriteLog(ByteString(5000, 'a')); },
         truncateTo(100), kMemo, TOutcome::ReadError, u"", false},
        // Its size alone rules it out: nothing is read, so the change goes
        // unnoticed here (the large view notices it).
        {"too large for the memo, shrinks",
         [&] { return folder.WriteLog(ByteString(5000, 'a')); },
         truncateTo(100),
         {100, 100, 100},
         TOutcome::Refused,
         u"",
         false},
        {"plain text, not encrypted", [&] { return folder.WriteBytes(text + "plain text\r\n"); },
         nullptr, kMemo, TOutcome::Garbled, u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto path = c.Make();
        const auto document = test::OpenLog(path, 1252);
#ifdef _WIN32
        // Windows shares an open log for reading only: it cannot change
        // while it is read, and nothing else needs checking.
        if (c.Opened) {
            EXPECT_THROW(c.Opened(path), std::filesystem::filesystem_error);
            continue;
        }
#endif
        if (c.Opened) {
            c.Opened(path);
        }
        if (c.Outcome == TOutcome::ReadError) {
            for (const bool judge : {false, true}) {
                try {
                    judge ? static_cast<void>(LogLooksLikeText(*document))
                          : static_cast<void>(ReadMemoText(*document, c.Limits));
                    ADD_FAILURE() << "no error";
                } catch (const EReadError& e) {
                    EXPECT_STREQ(e.what(), "Stream read error");
                }
            }
            continue;
        }
        const auto memo = ReadMemoText(*document, c.Limits);
        EXPECT_EQ(memo.has_value(), c.Outcome != TOutcome::Refused);
        if (!memo) {
            continue;
        }
        if (c.Outcome == TOutcome::Text) {
            EXPECT_EQ(**memo, c.Text);
        } else {
            EXPECT_FALSE((*memo)->empty());
            EXPECT_LE((*memo)->size(), document->Size());
            EXPECT_EQ((*memo)->find(u"plain text"), std::u16string::npos);
        }
        EXPECT_EQ(LogLooksLikeText(*document), c.LooksLikeText);
    }
}

// A sparse log above 4 GiB: its zeros decrypt to one block repeated, a line
// cut into paragraphs of a segment, and its end is found without reading the
// rest.
TEST(HostileFiles, TheEndOfASparseLogAboveFourGibibytes) {
    test::TLogFolder folder;
    const auto path = folder.WriteBytes("");
    const std::uint64_t size = (std::uint64_t{1} << 32) + 1005;
    std::filesystem::resize_file(path, size);
    const auto document = test::OpenLog(path, 1252);
    ASSERT_EQ(document->Size(), size);
    EXPECT_FALSE(ReadMemoText(*document, kMemo).has_value());

    const std::uint64_t last = document->LastParagraphStart();
    EXPECT_GT(last, size - 4 * kSegmentBytes);
    const TParagraph paragraph = document->ReadParagraph(last);
    EXPECT_TRUE(paragraph.Last);
    EXPECT_EQ(paragraph.Next, size);
    EXPECT_FALSE(paragraph.Text.empty());
    // The paragraph before it ends where it starts.
    const std::uint64_t before = document->ParagraphStartAt(last - 1);
    EXPECT_LT(before, last);
    EXPECT_EQ(document->ReadParagraph(before).Next, last);
    EXPECT_EQ(document->NextBoundary(before + 1), last);
}

} // namespace
} // namespace vortelle

// The memo's line levels walked once and the runs of a screen not coloured
// yet, as the Windows memo colours the rows coming on screen.

#include "view/MemoLevels.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace vortelle {
namespace {

// Lines of a log with a stack trace under its error, each break one CR as a
// rich edit control holds it.
std::u16string Log() {
    return u"2024-05-01 12:00:00,001 INFO [main] a - started\r"
           u"2024-05-01 12:00:01,002 ERROR [main] a - failed\r"
           u"\tat a.B.c(B.java:1)\r"
           u"2024-05-01 12:00:02,003 WARN [main] a - slow\r"
           u"2024-05-01 12:00:03,004 DEBUG [main] a - detail\r"
           u"2024-05-01 12:00:04,005 INFO [main] a - done";
}

std::size_t StartOf(const std::u16string& Text, std::size_t Line) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < Line; ++i) {
        at = Text.find(u'\r', at) + 1;
    }
    return at;
}

TEST(MemoLevels, LinesTakeTheirEntrysLevelWithCrOrLfBreaks) {
    for (const char16_t brk : {u'\r', u'\n'}) {
        SCOPED_TRACE(static_cast<int>(brk));
        std::u16string text = Log();
        std::replace(text.begin(), text.end(), u'\r', brk);
        TMemoLevels levels;
        levels.SetText(text, true);
        ASSERT_EQ(levels.Lines(), 6u);
        const std::vector<ELevel> expected{ELevel::Info,    ELevel::Error, ELevel::Error,
                                           ELevel::Warning, ELevel::Debug, ELevel::Info};
        for (std::size_t line = 0; line < expected.size(); ++line) {
            EXPECT_EQ(levels.LineLevel(line), expected[line]) << "line " << line;
        }
    }
    TMemoLevels empty;
    empty.SetText(u"", true);
    EXPECT_EQ(empty.Lines(), 1u);
    EXPECT_TRUE(empty.Uncoloured(0, 10).empty());
}

TEST(MemoLevels, AScreenGetsRunsOfOneLevelOnceAndPlainRunsOnlyAfterAnEdit) {
    const std::u16string text = Log();
    const std::size_t error = StartOf(text, 1);
    const std::size_t warn = StartOf(text, 3);
    const std::size_t debug = StartOf(text, 4);
    const std::size_t last = StartOf(text, 5);

    TMemoLevels levels;
    levels.SetText(text, true);
    // The error line and its trace are one run, the break after each with
    // its line; the plain lines need none in a text just set.
    EXPECT_EQ(levels.Uncoloured(0, text.size()),
              (std::vector<TLevelRun>{{error, warn, ELevel::Error},
                                      {warn, debug, ELevel::Warning},
                                      {debug, last, ELevel::Debug}}));
    EXPECT_TRUE(levels.Uncoloured(0, text.size()).empty());

    // A screen at a time: what an earlier screen coloured is not given again,
    // and a run is clipped to the screen (a long line's visible rows).
    levels.SetText(text, true);
    EXPECT_EQ(levels.Uncoloured(error + 5, error + 9),
              (std::vector<TLevelRun>{{error + 5, error + 9, ELevel::Error}}));
    EXPECT_EQ(levels.Uncoloured(error, warn + 3),
              (std::vector<TLevelRun>{{error, error + 5, ELevel::Error},
                                      {error + 9, warn, ELevel::Error},
                                      {warn, warn + 3, ELevel::Warning}}));
    EXPECT_EQ(levels.Uncoloured(debug, text.size() + 100),
              (std::vector<TLevelRun>{{debug, last, ELevel::Debug}}));
    EXPECT_EQ(levels.Uncoloured(warn + 2, debug + 1),
              (std::vector<TLevelRun>{{warn + 3, debug, ELevel::Warning}}));
    EXPECT_TRUE(levels.Uncoloured(0, text.size()).empty());

    // An edited text: inserted units took their neighbours' colours, so the
    // plain lines are given theirs too.
    levels.SetText(text, false);
    EXPECT_EQ(levels.Uncoloured(0, text.size()),
              (std::vector<TLevelRun>{{0, error, ELevel::Info},
                                      {error, warn, ELevel::Error},
                                      {warn, debug, ELevel::Warning},
                                      {debug, last, ELevel::Debug},
                                      {last, text.size(), ELevel::Info}}));
}

} // namespace
} // namespace vortelle

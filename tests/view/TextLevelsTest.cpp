// The levels of a shown text's lines, as the memo colours them line by line.

#include "view/TextLevels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vortelle {
namespace {

// Splits a text at each LF and asks TTextLevels for one level per line, handing the level just
// returned back in with the next line, which is how a continuation line can take its entry's
// level. The chain starts at None, so lines before the first head line have nothing to inherit.
// The tests call Learn on the whole text first, then compare the levels line by line.
std::vector<ELevel> LevelsOf(TTextLevels& Levels, std::u16string_view Text) {
    std::vector<ELevel> levels;
    ELevel before = ELevel::None;
    std::size_t at = 0;
    // At equal to the size still counts as a line: "a\n" gives two, the second empty, and an empty
    // text gives one.
    while (at <= Text.size()) {
        // Without a further break find returns npos; clamped to the size, it ends the last line
        // there and puts the next start past the end, which stops the loop.
        const std::size_t end = std::min(Text.find(u'\n', at), Text.size());
        before = Levels.Next(Text.substr(at, end - at), before);
        levels.push_back(before);
        at = end + 1;
    }
    return levels;
}

TEST(TextLevels, ContinuationLinesTakeTheLevelOfTheirEntry) {
    const struct {
        const char* Name;
        std::u16string Text;
        std::vector<ELevel> Levels;
    } cases[] = {
        {"a stack trace under an error",
         u"2024-05-01 12:00:00,001 INFO [main] a - started\n"
         u"2024-05-01 12:00:01,002 ERROR [main] a - failed\n"
         u"java.lang.IllegalStateException: boom\n"
         u"\tat a.B.c(B.java:1)\n"
         u"2024-05-01 12:00:02,003 WARN [main] a - slow",
         {ELevel::Info, ELevel::Error, ELevel::Error, ELevel::Error, ELevel::Warning}},
        {"a banner before the first head line",
         u"Service starting\n"
         u"  version 7\n"
         u"2024-05-01 12:00:00,001 ERROR [main] a - no config\n"
         u"  at load()",
         {ELevel::None, ELevel::None, ELevel::Error, ELevel::Error}},
        {"a word in the message is no level",
         u"2024-05-01 12:00:00,001 INFO [main] a - request handled, errors=0",
         {ELevel::Info}},
        {"non-ASCII text keeps its shape",
         u"2024-05-01 12:00:00,001 ERROR [m\u00e4in] a - \u65e5\u672c\n\tat x()",
         {ELevel::Error, ELevel::Error}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new object for each case, so no shape learnt from one text reaches the next.
        TTextLevels levels;
        levels.Learn(c.Text);
        EXPECT_EQ(LevelsOf(levels, c.Text), c.Levels);
    }
}

TEST(TextLevels, ANewTextForgetsTheShapeLearntBefore) {
    TTextLevels levels;
    levels.Learn(u"2024-05-01 12:00:00,001 ERROR [main] a - x\n");
    // Another log whose head lines look otherwise: learnt afresh.
    const std::u16string other = u"E1214 08:00:00.123456  1234 f.cc:12] bad\n  more\nI1214 "
                                 u"08:00:01.000000  1234 f.cc:13] fine";
    levels.Learn(other);
    // The middle line, "  more", has no level of its own and repeats the Error above it.
    EXPECT_EQ(LevelsOf(levels, other),
              (std::vector<ELevel>{ELevel::Error, ELevel::Error, ELevel::Info}));
}

} // namespace
} // namespace vortelle

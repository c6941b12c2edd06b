// The memo's marks carried through edits told from the text before and
// after: kept with their lines through edits elsewhere and in them, lost
// with their lines, kept on the first part of a split line.

#include "view/MemoMarkEdits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vortelle {
namespace {

using TMarks = std::vector<std::uint64_t>;

TEST(MemoMarkEdits, TheEditIsWhatTheTextsDoNotShareAtTheHintedPlace) {
    const struct {
        const char* Name;
        std::u16string Before;
        std::u16string After;
        std::optional<std::size_t> At;
        TTextEdit Edit;
    } cases[] = {
        {"typed", u"abc\ndef", u"abXc\ndef", std::nullopt, {2, 2, 1}},
        {"deleted", u"abc\ndef", u"abdef", std::nullopt, {2, 4, 0}},
        {"replaced", u"abc\ndef", u"aZf", std::nullopt, {1, 6, 1}},
        // "X\nX\n" less its first line: the shared start would say the
        // second went.
        {"repeated, hinted", u"X\nX\n", u"X\n", 0, {0, 2, 0}},
        {"repeated, unhinted", u"X\nX\n", u"X\n", std::nullopt, {2, 4, 0}},
        {"nothing", u"ab", u"ab", std::nullopt, {2, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTextEdit edit = EditBetween(c.Before, c.After, c.At);
        EXPECT_EQ(edit.First, c.Edit.First);
        EXPECT_EQ(edit.Last, c.Edit.Last);
        EXPECT_EQ(edit.Inserted, c.Edit.Inserted);
    }
}

TEST(MemoMarkEdits, MarksStayWithTheirLinesGoWithThemAndStayOnASplitLinesFirstPart) {
    // Lines 0 to 4, each "lN".
    const std::u16string text = u"l0\nl1\nl2\nl3\nl4";
    const struct {
        const char* Name;
        std::u16string After;
        std::optional<std::size_t> At;
        TMarks Marks;
        TMarks Expected;
    } cases[] = {
        {"typed in a marked line", u"l0\nl1\nlX2\nl3\nl4", 7, {2}, {2}},
        {"typed at a marked line's start", u"l0\nl1\nXl2\nl3\nl4", 6, {2}, {2}},
        {"a line added above", u"l0\nnew\nl1\nl2\nl3\nl4", 3, {2, 4}, {3, 5}},
        {"a line deleted above", u"l0\nl2\nl3\nl4", 3, {2, 4}, {1, 3}},
        {"the marked line deleted", u"l0\nl1\nl3\nl4", 6, {2, 3}, {2}},
        {"the last line's text deleted", u"l0\nl1\nl2\nl3\n", 12, {4}, {4}},
        {"the last line deleted with its break", u"l0\nl1\nl2\nl3", 11, {3, 4}, {3}},
        {"Enter inside a marked line", u"l0\nl1\nl\n2\nl3\nl4", 7, {2, 3}, {2, 4}},
        {"Enter at a marked line's start", u"l0\nl1\n\nl2\nl3\nl4", 6, {2}, {2}},
        {"Enter at a marked line's end", u"l0\nl1\nl2\n\nl3\nl4", 8, {2}, {2}},
        {"joined with the line above", u"l0\nl1l2\nl3\nl4", 5, {1, 2}, {1}},
        {"joined, the line above marked", u"l0\nl1l2\nl3\nl4", 5, {2}, {}},
        {"deleted across lines", u"l0\nl2\nl3\nl4", 4, {1, 2, 3}, {1, 2}},
        {"deleted from mid line to mid line", u"l4", 1, {0, 1, 3, 4}, {0}},
        // The shortest edit: the line's text replaced, its break kept.
        {"pasted lines over a marked one", u"l0\nl1\na\nb\nl3\nl4", 6, {2, 3}, {2, 4}},
        {"everything deleted", u"", 0, {0, 2}, {}},
        {"marks past the last line", u"l0\nl1\nl2\nl3\nl4", 0, {4, 9}, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTextEdit edit = EditBetween(text, c.After, c.At);
        EXPECT_EQ(MarksAfterEdit(text, c.After, edit, c.Marks), c.Expected);
    }
}

TEST(MemoMarkEdits, TheBreakIsTheControlsOwn) {
    // A line pasted at a marked line's start: the mark stays on the first
    // part, the pasted line.
    const std::u16string before = u"a\rb\rc";
    const std::u16string after = u"a\rx\rb\rc";
    EXPECT_EQ(MarksAfterEdit(before, after, EditBetween(before, after, 2), TMarks{1, 2}, u'\r'),
              (TMarks{1, 3}));
    EXPECT_EQ(MarksAfterEdit(before, after, EditBetween(before, after, 2), TMarks{1, 2}),
              (TMarks{}));
}

} // namespace
} // namespace vortelle

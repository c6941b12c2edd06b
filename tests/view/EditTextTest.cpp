#include "view/EditText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vortelle {
namespace {

// UTF-16 units as printable hex, for a failure's message.
std::string Hex(std::u16string_view Text) {
    std::string shown;
    for (const char16_t unit : Text) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04x ", static_cast<unsigned>(unit));
        shown += digits;
    }
    return shown;
}

TEST(EditText, LineBreaksBecomeCrLfAndBackWithLoneCrAndLfKept) {
    struct Case {
        const char* Name;
        std::u16string Memo;
        std::u16string Edit;
        // Whether Memo gives Edit, too (a lone LF in the edit has no memo
        // text that gives it).
        bool BothWays;
    };
    const Case cases[] = {
        {"empty", u"", u"", true},
        {"no break", u"abc", u"abc", true},
        {"breaks at the ends", u"\nab\n", u"\r\nab\r\n", true},
        {"breaks only", u"\n\n", u"\r\n\r\n", true},
        {"a lone CR kept", u"a\rb\r", u"a\rb\r", true},
        {"a CR before a break", u"a\r\nb", u"a\r\r\nb", true},
        {"a lone LF in the edit kept", u"a\nb", u"a\nb", false},
        {"LF CR is no break", u"a\n\rb", u"a\n\rb", false},
        {"units beyond ASCII", u"\u00e9\n\U0001F600", u"\u00e9\r\n\U0001F600", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(*WithoutCrLf(c.Edit), c.Memo) << Hex(*WithoutCrLf(c.Edit));
        if (c.BothWays) {
            EXPECT_EQ(*WithCrLf(c.Memo), c.Edit) << Hex(*WithCrLf(c.Memo));
        }
    }
}

TEST(EditText, LinesJoinedByCrLfNoneAfterTheLast) {
    EXPECT_EQ(JoinedByCrLf({}), u"");
    const std::vector<std::u16string> one{u"a"};
    EXPECT_EQ(JoinedByCrLf(one), u"a");
    const std::vector<std::u16string> three{u"a", u"", u"b\r"};
    EXPECT_EQ(JoinedByCrLf(three), u"a\r\n\r\nb\r");
}

TEST(EditText, PositionsCarryAcrossTheCrLfBreaks) {
    struct Case {
        const char* Name;
        std::u16string Edit;
        // The memo's position of each edit position 0 to Edit.size() + 2.
        std::vector<std::size_t> Memo;
        // The edit's position of each memo position 0 to its size + 2.
        std::vector<std::size_t> EditOf;
    };
    const Case cases[] = {
        {"empty", u"", {0, 0, 0}, {0, 0, 0}},
        // Edit 2 is between CR and LF: the break's place, 1, in the memo.
        {"breaks inside and at the end",
         u"a\r\nb\r\n",
         {0, 1, 1, 2, 3, 3, 4, 4, 4},
         {0, 1, 3, 4, 6, 6, 6}},
        {"a break at the start", u"\r\nx", {0, 0, 1, 2, 2, 2}, {0, 2, 3, 3, 3}},
        {"a lone CR is a unit", u"a\rb", {0, 1, 2, 3, 3, 3}, {0, 1, 2, 3, 3, 3}},
        {"a lone LF is a unit", u"a\nb", {0, 1, 2, 3, 3, 3}, {0, 1, 2, 3, 3, 3}},
        {"CR CR LF", u"\r\r\n", {0, 1, 1, 2, 2, 2}, {0, 1, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (std::size_t at = 0; at < c.Memo.size(); ++at) {
            SCOPED_TRACE("edit position " + std::to_string(at));
            EXPECT_EQ(MemoPosition(c.Edit, at), c.Memo[at]);
        }
        for (std::size_t at = 0; at < c.EditOf.size(); ++at) {
            SCOPED_TRACE("memo position " + std::to_string(at));
            EXPECT_EQ(EditPosition(c.Edit, at), c.EditOf[at]);
            // There and back: the same place wherever the memo has one.
            if (at <= WithoutCrLf(c.Edit)->size()) {
                EXPECT_EQ(MemoPosition(c.Edit, EditPosition(c.Edit, at)), at);
            }
        }
    }
}

// A rich edit control holds each break as one CR: every unit, the breaks
// included, stays at its position, so a find's offsets in the memo's text
// select the same characters in the control.
TEST(EditText, RichEditBreaksAreOneCrAtTheSamePositions) {
    const std::u16string memo = u"a\n\nb\u00e4\n";
    const TWiped<std::u16string> rich = ForRichEdit(memo);
    EXPECT_EQ(*rich, u"a\r\rb\u00e4\r");
    ASSERT_EQ(rich->size(), memo.size());
    EXPECT_EQ(rich->find(u"b\u00e4"), memo.find(u"b\u00e4"));
    EXPECT_EQ(*FromRichEdit(*rich), memo);
    EXPECT_EQ(*FromRichEdit(u""), u"");
    // The edit control's positions are not the rich edit's: past n breaks,
    // n units further on.
    EXPECT_NE(EditPosition(*WithCrLf(memo), memo.find(u'b')), memo.find(u'b'));
}

} // namespace
} // namespace vortelle

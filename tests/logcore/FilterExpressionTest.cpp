// The filter's expressions: the parser's trees and errors, and which lines
// an expression keeps.

#include "logcore/FilterExpression.h"
#include "logcore/TextMatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vortelle {
namespace {

// Checks an expression parser and its evaluator against tables of cases. Expected trees and error
// positions are written out by hand, while kept lines are checked against C++ formulas that say
// the same thing. The evaluation test joins the two halves: a text is parsed, a factory makes a
// counting matcher for a term, and the finished expression is asked about sample lines. UTF-16
// text is narrowed to ASCII for traces and tree comparisons, with '?' for other units, so two
// different non-ASCII trees could compare equal; the cases here stay within ASCII.
std::string Narrow(std::u16string_view Text) {
    std::string out;
    for (const char16_t unit : Text) {
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return out;
}

// The tree and the number of terms are checked separately, because a repeated term appears in the
// tree as often as it is typed but is stored once.
TEST(FilterExpressionParse, GoodTextsAndTheirTrees) {
    struct TCase {
        std::u16string Text;
        bool Regex;
        // Operators come first, inside parentheses, and a term is written between quotes without
        // escaping. A term that holds quotes itself therefore shows doubled ones, as in ""a AND
        // b"".
        std::u16string Tree;
        // Counts distinct terms, not occurrences: a AND a OR "a" has three leaves but one term,
        // since the quoted and the bare spelling give the same text.
        std::size_t Terms;
    };
    const TCase cases[] = {
        // A text with no operator word is the one term it has always been.
        {u"ERROR", false, u"\"ERROR\"", 1},
        {u"a b", false, u"\"a b\"", 1},
        {u" two  spaces ", false, u"\" two  spaces \"", 1},
        {u"\"connection reset\"", false, u"\"\"connection reset\"\"", 1},
        {u"and or not", false, u"\"and or not\"", 1},
        {u"foo(bar) x)", false, u"\"foo(bar) x)\"", 1},
        {u"ANDROID ORDER NOTE", false, u"\"ANDROID ORDER NOTE\"", 1},
        {u"\"a AND b\"", false, u"\"\"a AND b\"\"", 1},
        {u"\"a AND b", false, u"\"\"a AND b\"", 1},
        // An operator word alone is the word.
        {u"AND", false, u"\"AND\"", 1},
        {u" NOT ", false, u"\" NOT \"", 1},
        // Expressions: NOT before AND before OR, left to right.
        {u"ERROR AND NOT timeout", false, u"(AND \"ERROR\" (NOT \"timeout\"))", 2},
        {u"a OR b AND c", false, u"(OR \"a\" (AND \"b\" \"c\"))", 3},
        {u"a AND b OR c", false, u"(OR (AND \"a\" \"b\") \"c\")", 3},
        {u"NOT a AND b", false, u"(AND (NOT \"a\") \"b\")", 2},
        {u"NOT a OR b AND NOT c", false, u"(OR (NOT \"a\") (AND \"b\" (NOT \"c\")))", 3},
        {u"a OR b OR c", false, u"(OR (OR \"a\" \"b\") \"c\")", 3},
        {u"NOT NOT a", false, u"(NOT (NOT \"a\"))", 1},
        {u"(a OR b) AND c", false, u"(AND (OR \"a\" \"b\") \"c\")", 3},
        {u"NOT (a OR b)", false, u"(NOT (OR \"a\" \"b\"))", 2},
        {u"((a))AND(b)", false, u"(AND \"a\" \"b\")", 2},
        {u"(ERROR OR FATAL) AND NOT \"connection reset\"", false,
         u"(AND (OR \"ERROR\" \"FATAL\") (NOT \"connection reset\"))", 3},
        // Words run into one term with the spaces between them as typed.
        {u"connection  reset AND x", false, u"(AND \"connection  reset\" \"x\")", 2},
        {u"key=\"v\" AND x", false, u"(AND \"key=\"v\"\" \"x\")", 2},
        {u"a b\"c\" OR d", false, u"(OR \"a b\"c\"\" \"d\")", 2},
        // Quotes: \" and \\ in plain text; the literal operator words.
        {u"\"say \\\"hi\\\" \\\\ \\n\" OR x", false, u"(OR \"say \"hi\" \\ \\n\" \"x\")", 2},
        {u"\"AND\" OR \"(\"", false, u"(OR \"AND\" \"(\")", 2},
        {u"a AND a OR \"a\"", false, u"(OR (AND \"a\" \"a\") \"a\")", 1},
        // With regular expressions a quote keeps its backslashes but for \".
        {u"\"\\d+ \\\"ms\\\" \\\\\" AND x", true, u"(AND \"\\d+ \"ms\" \\\\\" \"x\")", 2},
        {u"\\d+ ms AND NOT (x|y)", true, u"(AND \"\\d+ ms\" (NOT \"x|y\"))", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(Narrow(c.Text));
        const TFilterTree tree = ParseFilterExpression(c.Text, c.Regex);
        EXPECT_EQ(Narrow(FilterTreeText(tree)), Narrow(c.Tree));
        EXPECT_EQ(tree.Terms.size(), c.Terms);
    }
}

// Zero times gives an empty string.
std::u16string Repeat(std::u16string_view Text, std::size_t Times) {
    std::u16string out;
    for (std::size_t i = 0; i < Times; ++i) {
        out += Text;
    }
    return out;
}

// Builds "t0 OR t1 OR t2" for a Count of 3. The numbers keep the terms distinct; equal ones would
// share one entry and never reach the limit. A Count of 0 still gives "t0".
std::u16string ManyTerms(std::size_t Count) {
    std::u16string text = u"t0";
    for (std::size_t i = 1; i < Count; ++i) {
        std::u16string number;
        for (const char digit : std::to_string(i)) {
            number += static_cast<char16_t>(digit);
        }
        text += u" OR t" + number;
    }
    return text;
}

TEST(FilterExpressionParse, BadTextsNameTheirFaultAndPosition) {
    struct TCase {
        std::u16string Text;
        EFilterSyntax Syntax;
        // Counted from 1 in UTF-16 units. A term missing at the end is reported one past the text,
        // so "ERROR AND", nine units long, gives 10. An unclosed parenthesis or quote is reported
        // where it opens.
        std::size_t Position;
    };
    // Kept in a variable because the expected position is worked out from the text itself: the
    // last 't' begins the first term too many, and 1 turns its index into a position. In "t0 OR t1
    // OR t2" that would be 12 + 1 = 13.
    const std::u16string many = ManyTerms(kMaxFilterTerms + 1);
    const TCase cases[] = {
        {u"ERROR AND", EFilterSyntax::TermExpected, 10},
        {u"AND x", EFilterSyntax::TermExpected, 1},
        {u"a AND NOT", EFilterSyntax::TermExpected, 10},
        {u"a AND ()", EFilterSyntax::TermExpected, 8},
        {u"a OR OR b", EFilterSyntax::TermExpected, 6},
        {u"(a OR b", EFilterSyntax::CloseExpected, 1},
        {u"x AND ((a) OR b", EFilterSyntax::CloseExpected, 7},
        {u"a OR b)", EFilterSyntax::UnexpectedClose, 7},
        {u"a AND \"b", EFilterSyntax::UnclosedQuote, 7},
        {u"a AND \"b\\\"", EFilterSyntax::UnclosedQuote, 7},
        {u"a AND \"\"", EFilterSyntax::EmptyQuote, 7},
        {u"\"a\" b AND c", EFilterSyntax::OperatorExpected, 5},
        {u"a (b) AND c", EFilterSyntax::OperatorExpected, 3},
        {u"(a) b AND c", EFilterSyntax::OperatorExpected, 5},
        {u"(a b \"c\" OR d)", EFilterSyntax::OperatorExpected, 6},
        {u"a(b) AND c", EFilterSyntax::OperatorExpected, 2},
        {Repeat(u"(", kMaxFilterDepth + 1) + u"a" + Repeat(u")", kMaxFilterDepth + 1) + u" AND b",
         EFilterSyntax::TooDeep, kMaxFilterDepth + 1},
        {many, EFilterSyntax::TooManyTerms, many.rfind(u't') + 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(Narrow(c.Text));
        // A text that parses must fail the case explicitly, as the checks in the handler would
        // otherwise be skipped without a word.
        try {
            ParseFilterExpression(c.Text, false);
            ADD_FAILURE() << "parsed";
        } catch (const EFilterExpressionError& Error) {
            EXPECT_EQ(Error.Syntax(), c.Syntax);
            EXPECT_EQ(Error.Position(), c.Position);
        }
    }
    // The deepest and the most that are taken.
    EXPECT_NO_THROW(ParseFilterExpression(
        Repeat(u"(", kMaxFilterDepth) + u"a" + Repeat(u")", kMaxFilterDepth) + u" AND b", false));
    // Reaching exactly the limit also shows that none of the generated terms were merged.
    EXPECT_EQ(ParseFilterExpression(ManyTerms(kMaxFilterTerms), false).Terms.size(),
              kMaxFilterTerms);
}

// A needle matcher that counts the lines it is asked about.
class TCountingMatcher final : public TTextMatcher {
public:
    // Calls is held by reference, so the counter must outlive the matcher. The search itself is
    // left to a real needle matcher that this object owns.
    TCountingMatcher(std::u16string Needle, std::size_t& Calls)
        : fNeedle(MakeNeedleMatcher(std::move(Needle), true, false)), fCalls(Calls) {}
    // The only search that counts. It can stay const because the count lives outside the object.
    std::optional<TTextSpan> FindFirst(std::u16string_view Text,
                                       const TMatchWindow& Window) const override {
        ++fCalls;
        return fNeedle->FindFirst(Text, Window);
    }
    // Passed on uncounted, so a search made this way would not show in the total.
    std::optional<TTextSpan> FindLast(std::u16string_view Text,
                                      const TMatchWindow& Window) const override {
        return fNeedle->FindLast(Text, Window);
    }
    std::size_t FixedLength() const noexcept override { return fNeedle->FixedLength(); }

private:
    std::unique_ptr<TTextMatcher> fNeedle;
    std::size_t& fCalls;
};

// Compares exact units, so case matters; an empty needle is found in any line.
bool Has(std::u16string_view Line, std::u16string_view Needle) {
    return Line.find(Needle) != std::u16string_view::npos;
}

TEST(FilterExpressionEvaluate, KeepsTheLinesItsFormulaKeepsLookingForEachTermOnce) {
    // The empty line matters for NOT, which must keep a line that holds nothing. The last two
    // lines hold operator words, parentheses and quotes as ordinary text.
    const std::u16string lines[] = {u"ERROR disk",       u"ERROR timeout",
                                    u"FATAL timeout",    u"FATAL connection reset",
                                    u"INFO ok",          u"",
                                    u"ERROR FATAL",      u"timeout connection reset ERROR",
                                    u"warn: AND or ( )", u"say \"hi\""};
    using TFormula = std::function<bool(std::u16string_view)>;
    // The formulas spell out the grouping in C++, so a precedence mistake changes an answer.
    // "ERROR disk" is kept by ERROR OR FATAL AND timeout, but would be dropped if OR were applied
    // first.
    const std::pair<std::u16string, TFormula> cases[] = {
        {u"ERROR AND NOT timeout",
         [](std::u16string_view L) { return Has(L, u"ERROR") && !Has(L, u"timeout"); }},
        {u"(ERROR OR FATAL) AND NOT \"connection reset\"",
         [](std::u16string_view L) {
             return (Has(L, u"ERROR") || Has(L, u"FATAL")) && !Has(L, u"connection reset");
         }},
        {u"NOT ERROR", [](std::u16string_view L) { return !Has(L, u"ERROR"); }},
        {u"ERROR OR FATAL AND timeout",
         [](std::u16string_view L) {
             return Has(L, u"ERROR") || (Has(L, u"FATAL") && Has(L, u"timeout"));
         }},
        {u"NOT (ERROR OR timeout) OR ERROR AND FATAL",
         [](std::u16string_view L) {
             return !(Has(L, u"ERROR") || Has(L, u"timeout")) ||
                    (Has(L, u"ERROR") && Has(L, u"FATAL"));
         }},
        {u"\"AND\" OR \"(\"", [](std::u16string_view L) { return Has(L, u"AND") || Has(L, u"("); }},
        {u"\"hi\"", [](std::u16string_view L) { return Has(L, u"\"hi\""); }},
        {u"AND", [](std::u16string_view L) { return Has(L, u"AND"); }},
        {u"ERROR AND ERROR OR NOT ERROR", [](std::u16string_view) { return true; }},
    };
    for (const auto& [text, formula] : cases) {
        SCOPED_TRACE(Narrow(text));
        // Declared before the expression, whose matchers refer to it.
        std::size_t calls = 0;
        const TFilterExpression expression(
            ParseFilterExpression(text, false), [&](std::u16string_view Term) {
                return std::make_shared<TCountingMatcher>(std::u16string(Term), calls);
            });
        for (const std::u16string& line : lines) {
            SCOPED_TRACE(Narrow(line));
            // Reset for each line, so the count below covers a single Keeps call.
            calls = 0;
            EXPECT_EQ(expression.Keeps(line), formula(line));
            // Asks for exactly one search per matcher, even when an earlier term has already
            // settled the answer: ERROR AND NOT timeout still looks for timeout in "INFO ok". A
            // term used three times, as in the last case, must not be searched three times.
            EXPECT_EQ(calls, expression.Matchers().size());
        }
    }
}

} // namespace
} // namespace vortelle

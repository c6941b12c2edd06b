// The error box's text, shown alike by both windows: the message of each
// kind of error, and the "." the box adds.

#include "crypto/CryptBase.h"
#include "view/ViewTexts.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace vortelle {
namespace {

TEST(ErrorBoxText, AppendsAPeriodOnlyAfterACharacterCodedAboveIt) {
    const struct {
        std::u16string Message;
        std::u16string Shown;
    } cases[] = {
        {u"", u""},
        {u"Stream read error", u"Stream read error."},
        {u"Done.", u"Done."},
        // Coded below ".": kept as they are.
        {u"Stop!", u"Stop!"},
        {u"Spaced ", u"Spaced "},
        {u"(quoted)", u"(quoted)"},
        {u"a,", u"a,"},
        {u"a-", u"a-"},
        {u"line\n", u"line\n"},
        {u"File \"x.log\"", u"File \"x.log\""},
        {u"it's'", u"it's'"},
        // Coded above ".": "/" is the first.
        {u"C:/logs/", u"C:/logs/."},
        {u"Why?", u"Why?."},
        {u"Key:", u"Key:."},
        {u"Version 7", u"Version 7."},
        {u"caf\u00e9", u"caf\u00e9."},
        {u"\U0001D400", u"\U0001D400."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8FromUtf16(c.Message));
        EXPECT_EQ(ErrorBoxText(c.Message), c.Shown);
    }
}

TEST(ErrorMessage, OfEachKindOfError) {
    const struct {
        std::exception_ptr Error;
        std::u16string Message;
    } cases[] = {
        {std::make_exception_ptr(std::bad_alloc()), u"Out of memory"},
        {std::make_exception_ptr(Exception("Stream read error")), u"Stream read error"},
        {std::make_exception_ptr(
             Exception("Cannot open file \"C:\\\xC3\xA9t\xC3\xA9.log\". Access is denied")),
         u"Cannot open file \"C:\\\u00e9t\u00e9.log\". Access is denied"},
        {std::make_exception_ptr(std::runtime_error("\xF0\x9D\x90\x80")), u"\U0001D400"},
        // A byte of no valid sequence is shown as U+FFFD, never dropped.
        {std::make_exception_ptr(std::runtime_error("bad \xFF byte")), u"bad \uFFFD byte"},
        {std::make_exception_ptr(42), u"Unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8FromUtf16(c.Message));
        EXPECT_EQ(ErrorMessage(c.Error), c.Message);
    }
}

} // namespace
} // namespace vortelle

namespace vortelle {
namespace {

// Every fault of a filter's expression has a message of its own that names
// the text and the position.
TEST(FilterSyntaxMessage, NamesTheTextThePositionAndTheFault) {
    const std::pair<EFilterSyntax, std::u16string> cases[] = {
        {EFilterSyntax::TermExpected, u"a term is missing"},
        {EFilterSyntax::OperatorExpected, u"AND or OR is missing before it"},
        {EFilterSyntax::CloseExpected, u"the \"(\" is not closed"},
        {EFilterSyntax::UnexpectedClose, u"the \")\" closes nothing"},
        {EFilterSyntax::UnclosedQuote, u"the quote is not closed"},
        {EFilterSyntax::EmptyQuote, u"the quotes hold nothing"},
        {EFilterSyntax::TooManyTerms, u"more than 64 different terms"},
        {EFilterSyntax::TooDeep, u"parentheses nested more than 30 deep"},
    };
    for (const auto& [syntax, why] : cases) {
        SCOPED_TRACE(Utf8FromUtf16(why));
        EXPECT_EQ(FilterSyntaxMessage(u"a AND", syntax, 6),
                  u"Invalid filter \"a AND\" at position 6: " + why);
    }
}

} // namespace
} // namespace vortelle

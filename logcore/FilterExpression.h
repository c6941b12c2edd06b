#pragma once

// The filter's text read as an expression: terms joined by AND, OR and NOT
// (in capitals, as whole words) and grouped by parentheses, such as
// `(ERROR OR FATAL) AND NOT "connection reset"`. A text that holds no
// operator word outside quotes, or is one operator word alone, is a single
// term: the text exactly as typed, as a filter of one pattern has always
// read it.
//
// Terms: a run of words (the text from its first word to its last, spaces
// within kept as typed), or a quoted text "..." in which \" stands for a
// quote and \\ for a backslash (with regular expressions on, only \" is
// taken out; the rest is the expression as typed). A word ends at a space or
// a parenthesis; a quote opens a quoted text only where a word would start.
// NOT binds tighter than AND, AND tighter than OR.

#include "logcore/TextMatcher.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle {

enum class EFilterSyntax {
    TermExpected,     // an operator, ")" or the end where a term must be
    OperatorExpected, // a term or "(" right after a term
    CloseExpected,    // a "(" that is never closed (position: the "(")
    UnexpectedClose,  // a ")" with no "(" before it
    UnclosedQuote,    // a quote that is never closed (position: the quote)
    EmptyQuote,       // ""
    TooManyTerms,     // more than kMaxFilterTerms different terms
    TooDeep,          // groups nested deeper than kMaxFilterDepth
};

inline constexpr std::size_t kMaxFilterTerms = 64;
// Deep enough for any hand-written filter, and shallow enough that the
// evaluation's stack of values fits in 64 bits.
inline constexpr std::size_t kMaxFilterDepth = 30;

// A filter text that is no expression: Syntax at Position (from 1, in the
// text's UTF-16 units). what() names the kind and position in English only;
// the windows show their own text for it.
class EFilterExpressionError : public std::runtime_error {
public:
    EFilterExpressionError(EFilterSyntax Syntax, std::size_t Position);
    EFilterSyntax Syntax() const noexcept { return fSyntax; }
    std::size_t Position() const noexcept { return fPosition; }

private:
    EFilterSyntax fSyntax;
    std::size_t fPosition;
};

enum class EFilterNode { Term, Not, And, Or };

// A node of the tree: a term (Term, an index into the terms) or an operator
// over nodes Left (and Right for AND and OR) that come before it.
struct TFilterNode {
    EFilterNode Kind = EFilterNode::Term;
    std::size_t Term = 0;
    std::size_t Left = 0;
    std::size_t Right = 0;
    friend bool operator==(const TFilterNode&, const TFilterNode&) = default;
};

// A parsed filter: its different terms (each once) and its nodes in postfix
// order, the root last.
struct TFilterTree {
    std::vector<std::u16string> Terms;
    std::vector<TFilterNode> Nodes;
};

// Parses Text (not empty) as above; Regex says whether terms are regular
// expressions (which quoted texts keep their backslashes for). Throws
// EFilterExpressionError.
TFilterTree ParseFilterExpression(std::u16string_view Text, bool Regex);

// The tree written out, for tests and for reading: a term in quotes,
// (NOT x), (AND x y), (OR x y).
std::u16string FilterTreeText(const TFilterTree& Tree);

// A parsed filter with a matcher for each of its terms: whether a line is
// kept. Safe to use from several threads.
class TFilterExpression {
public:
    using TCompile = std::function<std::shared_ptr<const TTextMatcher>(std::u16string_view Term)>;
    // Tree (at least one node) with its terms compiled by Compile; throws
    // what Compile throws.
    TFilterExpression(TFilterTree Tree, const TCompile& Compile);
    // The expression of one term: Matcher.
    explicit TFilterExpression(std::shared_ptr<const TTextMatcher> Matcher);

    // The terms' matchers: bit i of a Matched mask is term i's.
    const std::vector<std::shared_ptr<const TTextMatcher>>& Matchers() const noexcept {
        return fMatchers;
    }
    // Whether a line whose terms with a match are the bits of Matched is
    // kept. Allocates nothing.
    bool Evaluate(std::uint64_t Matched) const noexcept;
    // Whether Line (one line) is kept: each term is looked for once.
    bool Keeps(std::u16string_view Line) const;
    // True when the expression is its one term (a line is kept when that
    // term matches).
    bool IsSingleTerm() const noexcept { return fNodes.size() == 1; }

private:
    std::vector<TFilterNode> fNodes;
    std::vector<std::shared_ptr<const TTextMatcher>> fMatchers;
};

} // namespace vortelle

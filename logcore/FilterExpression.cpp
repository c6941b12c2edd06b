/*
 * Turns a filter's text into nodes in postfix order and evaluates them for a line.
 * ParseFilterExpression scans the tokens once to decide whether the text is an expression, and
 * only then runs the parser, which descends from Or through And and Not to Primary with one token
 * read ahead. Nodes refer to terms by index, and that same index picks the term's matcher and its
 * bit in the mask Evaluate reads, so the order of terms must survive from parsing to matching.
 * Syntax errors leave the parser as EFilterExpressionError, while a tree too large to evaluate is
 * refused when TFilterExpression is built.
 */
#include "logcore/FilterExpression.h"

#include <algorithm>
#include <string>
#include <utility>

namespace vortelle {

namespace {

const char* SyntaxName(EFilterSyntax Syntax) noexcept {
    switch (Syntax) {
    case EFilterSyntax::TermExpected:
        return "term expected";
    case EFilterSyntax::OperatorExpected:
        return "operator expected";
    case EFilterSyntax::CloseExpected:
        return "unclosed parenthesis";
    case EFilterSyntax::UnexpectedClose:
        return "unexpected parenthesis";
    case EFilterSyntax::UnclosedQuote:
        return "unclosed quote";
    case EFilterSyntax::EmptyQuote:
        return "empty quote";
    case EFilterSyntax::TooManyTerms:
        return "too many terms";
    case EFilterSyntax::TooDeep:
        return "nested too deeply";
    }
    // Reached only by a value outside the enumerators, since the switch names each of them.
    return "syntax error";
}

// Only these two units separate words; a line break would be part of a word.
bool IsSpace(char16_t Unit) noexcept {
    return Unit == u' ' || Unit == u'\t';
}

enum class EToken { End, Open, Close, And, Or, Not, Word, Quote, BadQuote };

struct TToken {
    EToken Kind = EToken::End;
    std::size_t First = 0; // units [First, Last) of the text
    std::size_t Last = 0;
    std::u16string Text; // a quote's text, its escapes taken out
};

class TTokenizer {
public:
    TTokenizer(std::u16string_view Text, bool Regex) : fText(Text), fRegex(Regex) {}

    // At the end of the text this returns End on each call, with First equal to the text's length,
    // so errors there are placed one past the last unit.
    TToken Next() {
        while (fAt < fText.size() && IsSpace(fText[fAt])) {
            ++fAt;
        }
        TToken token;
        token.First = fAt;
        if (fAt == fText.size()) {
            token.Last = fAt;
            return token;
        }
        const char16_t unit = fText[fAt];
        if (unit == u'(' || unit == u')') {
            token.Kind = unit == u'(' ? EToken::Open : EToken::Close;
            token.Last = ++fAt;
            return token;
        }
        if (unit == u'"') {
            return Quote(token);
        }
        // The first unit is neither blank nor parenthesis here, so at least one is consumed. A
        // quote does not stop the loop: a"b is one word.
        while (fAt < fText.size() && !IsSpace(fText[fAt]) && fText[fAt] != u'(' &&
               fText[fAt] != u')') {
            ++fAt;
        }
        token.Last = fAt;
        const std::u16string_view word = fText.substr(token.First, token.Last - token.First);
        // The whole word is compared, capitals included, so "and" and "ANDROID" stay ordinary
        // words.
        token.Kind = word == u"AND"   ? EToken::And
                     : word == u"OR"  ? EToken::Or
                     : word == u"NOT" ? EToken::Not
                                      : EToken::Word;
        return token;
    }

private:
    // Starts with fAt on the opening quote. Token.First stays there, which is the position
    // reported if the quote is never closed.
    TToken Quote(TToken& Token) {
        ++fAt;
        while (fAt < fText.size()) {
            const char16_t unit = fText[fAt];
            if (unit == u'"') {
                Token.Kind = EToken::Quote;
                Token.Last = ++fAt;
                return std::move(Token);
            }
            // A backslash as the very last unit has nothing to escape and falls through to the
            // plain case below.
            if (unit == u'\\' && fAt + 1 < fText.size() &&
                (fText[fAt + 1] == u'"' || (fText[fAt + 1] == u'\\' && !fRegex))) {
                Token.Text += fText[fAt + 1];
                fAt += 2;
            } else if (unit == u'\\' && fAt + 1 < fText.size()) {
                // Kept as typed: a regular expression's escape, or a
                // backslash before a character it does not stand for.
                Token.Text += fText.substr(fAt, 2);
                // Both units are skipped together so that the second of two backslashes cannot
                // escape what follows: with Regex on, "a\\" closes at its last quote and keeps
                // both backslashes.
                fAt += 2;
            } else {
                Token.Text += unit;
                ++fAt;
            }
        }
        Token.Kind = EToken::BadQuote;
        Token.Last = fAt;
        return std::move(Token);
    }

    std::u16string_view fText;
    bool fRegex;
    std::size_t fAt = 0;
};

bool IsOperator(EToken Kind) noexcept {
    return Kind == EToken::And || Kind == EToken::Or || Kind == EToken::Not;
}

// True when Text is read as an expression: it holds an operator word outside
// quotes and is more than that one word.
bool IsExpression(std::u16string_view Text, bool Regex) {
    TTokenizer tokens(Text, Regex);
    bool anyOperator = false;
    std::size_t count = 0;
    for (TToken token = tokens.Next(); token.Kind != EToken::End; token = tokens.Next()) {
        ++count;
        anyOperator = anyOperator || IsOperator(token.Kind);
        // Nothing can follow an unclosed quote. An operator before it still counts: a AND "b is an
        // expression and fails in the parser, while say "hi AND has no operator outside the quote
        // and is taken as typed.
        if (token.Kind == EToken::BadQuote) {
            break;
        }
    }
    return anyOperator && count > 1;
}

class TParser {
public:
    // Reads the first token, so construction itself throws when the text opens with an unclosed
    // quote.
    TParser(std::u16string_view Text, bool Regex) : fText(Text), fTokens(Text, Regex) { Advance(); }

    TFilterTree Parse() {
        Or(0);
        if (fToken.Kind == EToken::Close) {
            Fail(EFilterSyntax::UnexpectedClose);
        }
        // Primary has already refused a word, quote or "(" after a term, and the loops have
        // consumed AND and OR, so what is caught here is a NOT after a term, as in a NOT b.
        if (fToken.Kind != EToken::End) {
            Fail(EFilterSyntax::OperatorExpected);
        }
        return std::move(fTree);
    }

private:
    [[noreturn]] void Fail(EFilterSyntax Syntax) const {
        throw EFilterExpressionError(Syntax, fToken.First + 1);
    }

    void Advance() {
        fToken = fTokens.Next();
        if (fToken.Kind == EToken::BadQuote) {
            Fail(EFilterSyntax::UnclosedQuote);
        }
    }

    // Operands must be emitted before their operator: this order is what makes the list postfix
    // and leaves the root last. The returned index stays valid as the list grows.
    std::size_t Emit(TFilterNode Node) {
        fTree.Nodes.push_back(Node);
        return fTree.Nodes.size() - 1;
    }

    std::size_t Or(std::size_t Depth) {
        std::size_t left = And(Depth);
        while (fToken.Kind == EToken::Or) {
            Advance();
            const std::size_t right = And(Depth);
            // Folding to the left makes a OR b OR c into (OR (OR a b) c), so a long chain needs
            // only two values on the evaluation's stack at its own level.
            left = Emit({EFilterNode::Or, 0, left, right});
        }
        return left;
    }

    std::size_t And(std::size_t Depth) {
        std::size_t left = Not(Depth);
        while (fToken.Kind == EToken::And) {
            Advance();
            const std::size_t right = Not(Depth);
            left = Emit({EFilterNode::And, 0, left, right});
        }
        return left;
    }

    std::size_t Not(std::size_t Depth) {
        // The operators are counted instead of recursed into, so a long run of NOT does not deepen
        // the parser's calls.
        std::size_t nots = 0;
        while (fToken.Kind == EToken::Not) {
            ++nots;
            Advance();
        }
        std::size_t node = Primary(Depth);
        for (; nots > 0; --nots) {
            node = Emit({EFilterNode::Not, 0, node, 0});
        }
        return node;
    }

    std::size_t Primary(std::size_t Depth) {
        std::size_t node = 0;
        if (fToken.Kind == EToken::Open) {
            // Each level can leave two values waiting, as in a OR b AND (...). Levels 0 to 30
            // leave 62, and the innermost term makes 63, which fits the 64 bits Evaluate has.
            if (Depth == kMaxFilterDepth) {
                Fail(EFilterSyntax::TooDeep);
            }
            // Copied because Advance overwrites fToken, and an unclosed group is reported at its
            // "(".
            const TToken open = fToken;
            Advance();
            node = Or(Depth + 1);
            if (fToken.Kind != EToken::Close) {
                if (fToken.Kind == EToken::End) {
                    throw EFilterExpressionError(EFilterSyntax::CloseExpected, open.First + 1);
                }
                Fail(EFilterSyntax::OperatorExpected);
            }
            Advance();
        } else if (fToken.Kind == EToken::Quote) {
            if (fToken.Text.empty()) {
                Fail(EFilterSyntax::EmptyQuote);
            }
            const TToken quote = fToken;
            node = Term(quote.Text, quote);
            Advance();
        } else if (fToken.Kind == EToken::Word) {
            const std::size_t first = fToken.First;
            std::size_t last = fToken.Last;
            const TToken start = fToken;
            Advance();
            while (fToken.Kind == EToken::Word) {
                last = fToken.Last;
                Advance();
            }
            // Cut from the text itself, not joined from the words, which keeps the spacing between
            // them.
            node = Term(std::u16string(fText.substr(first, last - first)), start);
        } else {
            Fail(EFilterSyntax::TermExpected);
        }
        // Two terms side by side need an operator; the error points at the second, as in "a" b.
        if (fToken.Kind == EToken::Word || fToken.Kind == EToken::Quote ||
            fToken.Kind == EToken::Open) {
            Fail(EFilterSyntax::OperatorExpected);
        }
        return node;
    }

    std::size_t Term(std::u16string Text, const TToken& At) {
        const auto found = std::find(fTree.Terms.begin(), fTree.Terms.end(), Text);
        // Taken before push_back invalidates the iterator; for a new term it equals the old size,
        // the slot the term then gets. A repeated term adds a node but no term, so it does not
        // count towards the limit.
        std::size_t index = static_cast<std::size_t>(found - fTree.Terms.begin());
        if (found == fTree.Terms.end()) {
            if (fTree.Terms.size() == kMaxFilterTerms) {
                throw EFilterExpressionError(EFilterSyntax::TooManyTerms, At.First + 1);
            }
            fTree.Terms.push_back(std::move(Text));
        }
        return Emit({EFilterNode::Term, index, 0, 0});
    }

    std::u16string_view fText;
    TTokenizer fTokens;
    TToken fToken;
    TFilterTree fTree;
};

void WriteNode(const TFilterTree& Tree, std::size_t Index, std::u16string& Out) {
    const TFilterNode& node = Tree.Nodes[Index];
    switch (node.Kind) {
    case EFilterNode::Term:
        Out += u'"';
        Out += Tree.Terms[node.Term];
        Out += u'"';
        return;
    case EFilterNode::Not:
        Out += u"(NOT ";
        WriteNode(Tree, node.Left, Out);
        Out += u')';
        return;
    case EFilterNode::And:
    case EFilterNode::Or:
        Out += node.Kind == EFilterNode::And ? u"(AND " : u"(OR ";
        WriteNode(Tree, node.Left, Out);
        Out += u' ';
        WriteNode(Tree, node.Right, Out);
        Out += u')';
        return;
    }
}

} // namespace

EFilterExpressionError::EFilterExpressionError(EFilterSyntax Syntax, std::size_t Position)
    : std::runtime_error(std::string("Filter: ") + SyntaxName(Syntax) + " at position " +
                         std::to_string(Position)),
      fSyntax(Syntax), fPosition(Position) {}

TFilterTree ParseFilterExpression(std::u16string_view Text, bool Regex) {
    if (!IsExpression(Text, Regex)) {
        // The text is kept whole, so quotes and parentheses in it are part of the term.
        return {{std::u16string(Text)}, {{EFilterNode::Term, 0, 0, 0}}};
    }
    return TParser(Text, Regex).Parse();
}

std::u16string FilterTreeText(const TFilterTree& Tree) {
    std::u16string text;
    if (!Tree.Nodes.empty()) {
        WriteNode(Tree, Tree.Nodes.size() - 1, text);
    }
    return text;
}

TFilterExpression::TFilterExpression(TFilterTree Tree, const TCompile& Compile)
    : fNodes(std::move(Tree.Nodes)) {
    // The values waiting on the evaluation's stack must fit in its 64 bits;
    // the parser's limits see to that, this is checked for any tree.
    std::size_t depth = 0;
    std::size_t most = 0;
    // Replays the evaluation by depth alone: a term pushes one value, NOT replaces one, AND and OR
    // turn two into one. For a b AND c OR the depth runs 1, 2, 1, 2, 1.
    for (const TFilterNode& node : fNodes) {
        if (node.Kind == EFilterNode::Term) {
            most = std::max(most, ++depth);
        } else if (node.Kind != EFilterNode::Not) {
            --depth;
        }
    }
    // A depth other than 1 means the nodes do not reduce to a single result. The limit on terms
    // keeps each index within the 64-bit mask.
    if (fNodes.empty() || most > 64 || depth != 1 || Tree.Terms.size() > kMaxFilterTerms) {
        throw std::length_error("Filter expression too large");
    }
    fMatchers.reserve(Tree.Terms.size());
    for (const std::u16string& term : Tree.Terms) {
        fMatchers.push_back(Compile(term));
    }
}

TFilterExpression::TFilterExpression(std::shared_ptr<const TTextMatcher> Matcher)
    : fNodes{{EFilterNode::Term, 0, 0, 0}}, fMatchers{std::move(Matcher)} {}

bool TFilterExpression::Evaluate(std::uint64_t Matched) const noexcept {
    // Postfix order: a stack of truth values, the top in bit 0.
    std::uint64_t stack = 0;
    for (const TFilterNode& node : fNodes) {
        switch (node.Kind) {
        case EFilterNode::Term:
            // For a AND NOT b with only a matched, the stack goes 1, 10, 11 in binary, and AND
            // leaves 1: the line is kept.
            stack = (stack << 1) | ((Matched >> node.Term) & 1);
            break;
        case EFilterNode::Not:
            stack ^= 1;
            break;
        case EFilterNode::And: {
            const std::uint64_t top = stack & 1;
            stack >>= 1;
            // The mask is all ones except bit 0, which is top, so the values waiting below are
            // untouched.
            stack &= ~std::uint64_t{1} | top;
            break;
        }
        case EFilterNode::Or: {
            const std::uint64_t top = stack & 1;
            stack >>= 1;
            stack |= top;
            break;
        }
        }
    }
    return (stack & 1) != 0;
}

bool TFilterExpression::Keeps(std::u16string_view Line) const {
    std::uint64_t matched = 0;
    for (std::size_t i = 0; i < fMatchers.size(); ++i) {
        if (fMatchers[i]->Matches(Line)) {
            // The one must be 64 bits wide, as i can reach 63.
            matched |= std::uint64_t{1} << i;
        }
    }
    return Evaluate(matched);
}

} // namespace vortelle

// The filter's expressions on any text: the parser either gives a tree whose
// nodes all come before the node that uses them, or throws its own error
// with a position inside the text or just past it; the expression keeps a
// line exactly when the tree, evaluated node by node from the root, does.
// The first input byte says whether terms are regular expressions (they are
// compiled as needles all the same) and which lines are tried.

#include "logcore/FilterExpression.h"
#include "logcore/TextMatcher.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace vortelle;

bool Reference(const TFilterTree& Tree, std::size_t Node, std::u16string_view Line) {
    const TFilterNode& node = Tree.Nodes[Node];
    switch (node.Kind) {
    case EFilterNode::Term:
        return Line.find(Tree.Terms[node.Term]) != std::u16string_view::npos;
    case EFilterNode::Not:
        return !Reference(Tree, node.Left, Line);
    case EFilterNode::And:
        return Reference(Tree, node.Left, Line) && Reference(Tree, node.Right, Line);
    case EFilterNode::Or:
        return Reference(Tree, node.Left, Line) || Reference(Tree, node.Right, Line);
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) {
        return 0;
    }
    const bool regex = (Data[0] & 1) != 0;
    // Bytes as units, so that the operators and quotes are easy to reach.
    std::u16string text(Data + 1, Data + Size);
    if (text.empty()) {
        return 0;
    }
    TFilterTree tree;
    try {
        tree = ParseFilterExpression(text, regex);
    } catch (const EFilterExpressionError& Error) {
        if (Error.Position() < 1 || Error.Position() > text.size() + 1) {
            std::abort();
        }
        return 0;
    }
    if (tree.Nodes.empty() || tree.Terms.empty() || tree.Terms.size() > kMaxFilterTerms) {
        std::abort();
    }
    for (std::size_t i = 0; i < tree.Nodes.size(); ++i) {
        const TFilterNode& node = tree.Nodes[i];
        if ((node.Kind == EFilterNode::Term && node.Term >= tree.Terms.size()) ||
            (node.Kind != EFilterNode::Term && node.Left >= i) ||
            ((node.Kind == EFilterNode::And || node.Kind == EFilterNode::Or) && node.Right >= i)) {
            std::abort();
        }
    }
    for (const std::u16string& term : tree.Terms) {
        if (term.empty()) {
            std::abort();
        }
    }
    const TFilterTree copy = tree;
    const TFilterExpression expression(std::move(tree), [](std::u16string_view Term) {
        return std::shared_ptr<const TTextMatcher>(
            MakeNeedleMatcher(std::u16string(Term), true, false));
    });
    // Lines made of the terms themselves, so that some hold them.
    std::u16string line;
    for (std::size_t i = 0; i < copy.Terms.size(); ++i) {
        if (((Data[0] >> 1) + i) % 3 != 0) {
            line += copy.Terms[i] + u' ';
        }
        for (const std::u16string_view each :
             {std::u16string_view(line), std::u16string_view(copy.Terms[i])}) {
            if (each.find(u'\n') != std::u16string_view::npos) {
                continue;
            }
            if (expression.Keeps(each) != Reference(copy, copy.Nodes.size() - 1, each)) {
                std::abort();
            }
        }
    }
    return 0;
}

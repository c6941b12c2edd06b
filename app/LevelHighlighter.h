#pragma once

// Colours the memo's lines by the level of the entry each belongs to
// (TTextLevels), carried from block to block in the block state, and then by
// the highlight rules (THighlightRules), a rule's colour over the level's.
// The levels colour a text as it is set; the rules colour it in a pass of
// their own from its first line on, a slice of time at a time in the event
// loop, so that a text at the memo's limits shows no later with rules than
// without them. The memo stays editable: an edited line is coloured again,
// and the lines after it as far as their levels change.

#include "view/HighlightRules.h"
#include "view/LevelColours.h"
#include "view/TextLevels.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTimer>

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class QPlainTextEdit;

namespace vortelle {

class TLevelHighlighter final : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // The text, in UTF-16 units, whose lines the entry shape is learnt from.
    static constexpr std::size_t kShapeUnits = TTextLevels::kShapeUnits;

    // The time the rules' pass colours lines for before the event loop runs
    // again.
    static constexpr int kRuleSliceMs = 8;

    // Colours the blocks of Memo's document (which owns the highlighter), in
    // colours readable on the memo's base colour; the rules' pass works
    // RuleSliceMs at a time.
    explicit TLevelHighlighter(QPlainTextEdit& Memo, std::size_t ShapeUnits = kShapeUnits,
                               int RuleSliceMs = kRuleSliceMs);

    // Learns the shape of head lines afresh from the lines in the first
    // ShapeUnits units of Text, the text about to be shown; what was learnt
    // before is forgotten. Colours nothing by itself: the text set next is
    // coloured by levels as it arrives, and by the rules in their pass,
    // which starts once the current event is over.
    void LearnShape(std::u16string_view Text) noexcept;

    // Colours the lines by Rules (null: none) from now on: when they differ
    // from the rules before, the rules' pass colours the text shown anew.
    void SetRules(std::shared_ptr<const THighlightRules> Rules);
    // Whether the rules' pass has lines left to colour.
    bool ColouringRules() const noexcept { return fRulePass.isActive(); }

    // The level a coloured block was given (None before it is coloured).
    static ELevel BlockLevel(int BlockState) noexcept;

protected:
    void highlightBlock(const QString& Text) override;

private:
    static constexpr std::size_t kLevels = static_cast<std::size_t>(ELevel::Fatal) + 1;

    // Starts the rules' pass from the first line (stops it when there are
    // no rules and none coloured).
    void RestartRulePass();
    // Colours the next lines by the rules for a slice of time.
    void RulePassStep();

    TTextLevels fLevels;
    // The format of each level's lines; none for the plain ones.
    std::array<QTextCharFormat, kLevels> fFormats;
    std::array<bool, kLevels> fColoured{};
    QPlainTextEdit& fMemo;
    std::shared_ptr<const THighlightRules> fRules;
    // The rules colour the blocks before this one (the rest: levels only).
    int fRulesUpTo = 0;
    // Whether blocks may carry colours of rules from before.
    bool fRulesShown = false;
    int fRuleSliceMs;
    QTimer fRulePass;
    // The formats of the rules' colours met so far.
    std::vector<std::pair<TRgb, QTextCharFormat>> fRuleFormats;
};

} // namespace vortelle

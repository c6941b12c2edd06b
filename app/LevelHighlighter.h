#pragma once

// Colours the memo's lines by the level of the entry each belongs to
// (TTextLevels), carried from block to block in the block state, and then by
// the highlight rules (THighlightRules), a rule's colour over the level's.
// The memo stays editable: an edited line is coloured again, and the lines
// after it as far as their levels change.

#include "view/HighlightRules.h"
#include "view/LevelColours.h"
#include "view/TextLevels.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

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

    // Colours the blocks of Memo's document (which owns the highlighter), in
    // colours readable on the memo's base colour.
    explicit TLevelHighlighter(QPlainTextEdit& Memo, std::size_t ShapeUnits = kShapeUnits);

    // Learns the shape of head lines afresh from the lines in the first
    // ShapeUnits units of Text, the text about to be shown; what was learnt
    // before is forgotten. Colours nothing by itself: the text set next is
    // coloured as it arrives.
    void LearnShape(std::u16string_view Text) noexcept;

    // Colours the lines by Rules (null: none) from now on; whether they are
    // other rules than before (the text shown is then to be coloured again).
    bool SetRules(std::shared_ptr<const THighlightRules> Rules) noexcept;

    // The level a coloured block was given (None before it is coloured).
    static ELevel BlockLevel(int BlockState) noexcept;

protected:
    void highlightBlock(const QString& Text) override;

private:
    static constexpr std::size_t kLevels = static_cast<std::size_t>(ELevel::Fatal) + 1;

    TTextLevels fLevels;
    // The format of each level's lines; none for the plain ones.
    std::array<QTextCharFormat, kLevels> fFormats;
    std::array<bool, kLevels> fColoured{};
    std::shared_ptr<const THighlightRules> fRules;
    // The formats of the rules' colours met so far.
    std::vector<std::pair<TRgb, QTextCharFormat>> fRuleFormats;
};

} // namespace vortelle

/*
 * Qt calls highlightBlock for each line that needs colouring, and fRulesUpTo decides there whether
 * the line gets rule colours on top of its level's. A zero-interval timer drives RulePassStep,
 * which raises that bound a line at a time and has Qt colour each line again. LearnShape and a
 * real change of rules put the bound back to 0. fRulesShown remembers that rule colours may still
 * be in the document, so that a pass also runs to remove them once the rules are gone.
 */
#include "app/LevelHighlighter.h"

#include <QElapsedTimer>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace vortelle {

namespace {

TRgb Rgb(const QColor& Colour) noexcept {
    return {static_cast<std::uint8_t>(Colour.red()), static_cast<std::uint8_t>(Colour.green()),
            static_cast<std::uint8_t>(Colour.blue())};
}

} // namespace

TLevelHighlighter::TLevelHighlighter(QPlainTextEdit& Memo, std::size_t ShapeUnits, int RuleSliceMs)
    : QSyntaxHighlighter(Memo.document()), fLevels(ShapeUnits), fMemo(Memo),
      fRuleSliceMs(RuleSliceMs) {
    fRulePass.setInterval(0);
    connect(&fRulePass, &QTimer::timeout, this, [this] { RulePassStep(); });
    const QPalette& palette = Memo.palette();
    const TRgb base = Rgb(palette.color(QPalette::Active, QPalette::Base));
    const TRgb text = Rgb(palette.color(QPalette::Active, QPalette::Text));
    for (std::size_t i = 0; i < kLevels; ++i) {
        const TRgb colour = LevelTextColour(static_cast<ELevel>(i), base, text);
        // A level whose colour equals the text colour gets no format, so its lines keep the memo's
        // own.
        fColoured[i] = colour != text;
        fFormats[i].setForeground(QColor(colour.R, colour.G, colour.B));
    }
}

void TLevelHighlighter::LearnShape(std::u16string_view Text) noexcept {
    fLevels.Learn(Text);
    // With the bound at 0, the text set next gets levels only; an old bound would run the rules on
    // its first lines while it is being set.
    RestartRulePass();
}

void TLevelHighlighter::SetRules(std::shared_ptr<const THighlightRules> Rules) {
    const auto none = [](const std::shared_ptr<const THighlightRules>& Some) {
        return !Some || Some->Empty();
    };
    // Null and empty rules count as the same; otherwise pointers are compared, not contents.
    if (Rules == fRules || (none(Rules) && none(fRules))) {
        return;
    }
    fRules = std::move(Rules);
    RestartRulePass();
}

void TLevelHighlighter::RestartRulePass() {
    fRulesUpTo = 0;
    if ((fRules && !fRules->Empty()) || fRulesShown) {
        fRulePass.start();
    } else {
        fRulePass.stop();
    }
}

void TLevelHighlighter::RulePassStep() {
    QElapsedTimer clock;
    clock.start();
    // Colouring is no edit: the memo does not say its text changed.
    const QSignalBlocker quiet(fMemo);
    QTextBlock block = document()->findBlockByNumber(fRulesUpTo);
    // At least one line a step, however short the slice.
    while (block.isValid()) {
        // Raised before the call, since highlightBlock applies rules only to block numbers below
        // the bound: block 0 needs a bound of 1.
        ++fRulesUpTo;
        rehighlightBlock(block);
        block = block.next();
        if (clock.elapsed() >= fRuleSliceMs) {
            break;
        }
    }
    // Past the last line, colours of earlier rules are gone, so only current rules can have left
    // any.
    if (!block.isValid()) {
        fRulePass.stop();
        fRulesShown = fRules && !fRules->Empty();
    }
}

ELevel TLevelHighlighter::BlockLevel(int BlockState) noexcept {
    // Qt reports -1 when there is no previous block or its state is unset, so the first line
    // follows on from None.
    return BlockState > 0 && BlockState < static_cast<int>(kLevels)
               ? static_cast<ELevel>(BlockState)
               : ELevel::None;
}

void TLevelHighlighter::highlightBlock(const QString& Text) {
    const std::u16string_view line(reinterpret_cast<const char16_t*>(Text.utf16()),
                                   static_cast<std::size_t>(Text.size()));
    const ELevel level = fLevels.Next(line, BlockLevel(previousBlockState()));
    setCurrentBlockState(static_cast<int>(level));
    const auto index = static_cast<std::size_t>(level);
    if (fColoured[index]) {
        setFormat(0, static_cast<int>(Text.size()), fFormats[index]);
    }
    if (!fRules || fRules->Empty() || currentBlock().blockNumber() >= fRulesUpTo) {
        return;
    }
    // Set during the pass, so that dropping the rules halfway still starts a pass that clears the
    // lines already done.
    fRulesShown = true;
    for (const TColourRun& run : fRules->LineRuns(line)) {
        auto format = std::find_if(fRuleFormats.begin(), fRuleFormats.end(),
                                   [&](const auto& Known) { return Known.first == run.Colour; });
        if (format == fRuleFormats.end()) {
            QTextCharFormat made;
            made.setForeground(QColor(run.Colour.R, run.Colour.G, run.Colour.B));
            format = fRuleFormats.insert(fRuleFormats.end(), {run.Colour, made});
        }
        // Last is exclusive: a run from 4 to 9 colours 5 units from 4, replacing the level's
        // format there.
        setFormat(static_cast<int>(run.First), static_cast<int>(run.Last - run.First),
                  format->second);
    }
}

} // namespace vortelle

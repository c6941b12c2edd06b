#include "app/LevelHighlighter.h"

#include <QPalette>
#include <QPlainTextEdit>

#include <algorithm>

namespace vortelle {

namespace {

TRgb Rgb(const QColor& Colour) noexcept {
    return {static_cast<std::uint8_t>(Colour.red()), static_cast<std::uint8_t>(Colour.green()),
            static_cast<std::uint8_t>(Colour.blue())};
}

} // namespace

TLevelHighlighter::TLevelHighlighter(QPlainTextEdit& Memo, std::size_t ShapeUnits)
    : QSyntaxHighlighter(Memo.document()), fLevels(ShapeUnits) {
    const QPalette& palette = Memo.palette();
    const TRgb base = Rgb(palette.color(QPalette::Active, QPalette::Base));
    const TRgb text = Rgb(palette.color(QPalette::Active, QPalette::Text));
    for (std::size_t i = 0; i < kLevels; ++i) {
        const TRgb colour = LevelTextColour(static_cast<ELevel>(i), base, text);
        fColoured[i] = colour != text;
        fFormats[i].setForeground(QColor(colour.R, colour.G, colour.B));
    }
}

void TLevelHighlighter::LearnShape(std::u16string_view Text) noexcept {
    fLevels.Learn(Text);
}

ELevel TLevelHighlighter::BlockLevel(int BlockState) noexcept {
    return BlockState > 0 && BlockState < static_cast<int>(kLevels)
               ? static_cast<ELevel>(BlockState)
               : ELevel::None;
}

void TLevelHighlighter::highlightBlock(const QString& Text) {
    const ELevel level = fLevels.Next(
        {reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<std::size_t>(Text.size())},
        BlockLevel(previousBlockState()));
    setCurrentBlockState(static_cast<int>(level));
    const auto index = static_cast<std::size_t>(level);
    if (fColoured[index]) {
        setFormat(0, static_cast<int>(Text.size()), fFormats[index]);
    }
}

} // namespace vortelle

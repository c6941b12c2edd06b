#include "app/LevelHighlighter.h"

#include "crypto/SecureWipe.h"

#include <QPalette>
#include <QPlainTextEdit>

#include <algorithm>

namespace vortelle {

namespace {

TRgb Rgb(const QColor& Colour) noexcept {
    return {static_cast<std::uint8_t>(Colour.red()), static_cast<std::uint8_t>(Colour.green()),
            static_cast<std::uint8_t>(Colour.blue())};
}

// The first kLevelBytes units of a line as the 8-bit text level tokens are
// read from: the tokens are ASCII, and every other character stays one
// non-ASCII byte, so the line keeps its shape. A piece of the log: wiped
// when done with.
class TNarrowLine {
public:
    TNarrowLine(const char16_t* Units, std::size_t Size) noexcept
        : fSize(std::min(Size, kLevelBytes)) {
        for (std::size_t i = 0; i < fSize; ++i) {
            const char16_t c = Units[i];
            fBytes[i] = static_cast<char>(c < 0x100 ? c : 0x80);
        }
    }
    ~TNarrowLine() { SecureWipe(fBytes.data(), fSize); }
    TNarrowLine(const TNarrowLine&) = delete;
    TNarrowLine& operator=(const TNarrowLine&) = delete;
    std::string_view View() const noexcept { return {fBytes.data(), fSize}; }

private:
    std::array<char, kLevelBytes> fBytes;
    std::size_t fSize;
};

} // namespace

TLevelHighlighter::TLevelHighlighter(QPlainTextEdit& Memo, std::size_t ShapeUnits)
    : QSyntaxHighlighter(Memo.document()), fShapeUnits(ShapeUnits) {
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
    fShape = TEntryShape();
    const std::u16string_view learnt = Text.substr(0, fShapeUnits);
    std::size_t at = 0;
    while (at < learnt.size()) {
        std::size_t end = learnt.find_first_of(u"\r\n", at);
        end = end == std::u16string_view::npos ? learnt.size() : end;
        fShape.Learn(TNarrowLine(learnt.data() + at, end - at).View());
        at = end + 1;
        if (end + 1 < learnt.size() && learnt[end] == u'\r' && learnt[end + 1] == u'\n') {
            ++at;
        }
    }
}

ELevel TLevelHighlighter::BlockLevel(int BlockState) noexcept {
    return BlockState > 0 && BlockState < static_cast<int>(kLevels)
               ? static_cast<ELevel>(BlockState)
               : ELevel::None;
}

void TLevelHighlighter::highlightBlock(const QString& Text) {
    const TNarrowLine line(reinterpret_cast<const char16_t*>(Text.utf16()),
                           static_cast<std::size_t>(Text.size()));
    // A text whose first lines show no head (a long banner) learns from the
    // lines that follow until one shows.
    if (!fShape.KnowsHeads()) {
        fShape.Learn(line.View());
    }
    ELevel level = ELevel::None;
    if (!fShape.StartsEntry(line.View(), level)) {
        level = BlockLevel(previousBlockState());
    }
    setCurrentBlockState(static_cast<int>(level));
    const auto index = static_cast<std::size_t>(level);
    if (fColoured[index]) {
        setFormat(0, static_cast<int>(Text.size()), fFormats[index]);
    }
}

} // namespace vortelle

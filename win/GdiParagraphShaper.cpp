/*
 * Measures a paragraph with GDI, unit by unit, hands the advances to TMeasuredParagraph for
 * wrapping, and draws single rows back with those same advances. TGdiParagraphShaper owns a memory
 * DC that holds the current font: SetFont selects a font there and derives the row height and tab
 * width from it, and Shape passes them with the DC to a new TGdiShapedParagraph. A shaped
 * paragraph keeps the measurements it was made with, so after SetFont the earlier ones no longer
 * match the font and have to be shaped again.
 */
#include "win/GdiParagraphShaper.h"

#include <algorithm>

namespace vortelle {

namespace {

// Units measured by one GDI call.
constexpr std::size_t kMeasureUnits = 4096;
// The edit control's tab stops: 32 dialog units of a quarter of the font's
// average character width each.
constexpr int kTabStopChars = 8;

bool IsLowSurrogate(char16_t Unit) noexcept {
    return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

// The text is a slice, not null-terminated at its end, so each call that takes this pointer also
// passes a length.
LPCWSTR Wide(const char16_t* Text) noexcept {
    return reinterpret_cast<LPCWSTR>(Text);
}

// The advance of every unit of Text, 0 for tabs (their width depends on where
// they stand).
std::vector<int> Advances(HDC Dc, std::u16string_view Text) {
    std::vector<int> advances(Text.size(), 0);
    std::vector<int> extents;
    std::size_t at = 0;
    while (at < Text.size()) {
        if (Text[at] == u'\t') {
            ++at;
            continue;
        }
        std::size_t end = std::min(Text.find(u'\t', at), Text.size());
        end = std::min(end, at + kMeasureUnits);
        // A surrogate pair is measured whole.
        if (end < Text.size() && IsLowSurrogate(Text[end]) && end > at + 1) {
            // With a low surrogate at unit 4096 the first piece ends at 4095 and the next one
            // starts with the whole pair. The test for end > at + 1 keeps the piece from becoming
            // empty, which would leave the loop standing still.
            --end;
        }
        const int count = static_cast<int>(end - at);
        extents.assign(static_cast<std::size_t>(count), 0);
        SIZE size{};
        // With no fit count asked for, GDI ignores the width limit of 0 and fills extents with the
        // running width after each unit. If the call fails, the piece keeps advances of 0 and the
        // loop goes on.
        if (GetTextExtentExPointW(Dc, Wide(Text.data() + at), count, 0, nullptr, extents.data(),
                                  &size)) {
            int previous = 0;
            for (int i = 0; i < count; ++i) {
                // Running widths can step back, and an advance must not be negative: extents 10,
                // 8, 15 give advances 10, 0, 5, which still add up to 15.
                advances[at + static_cast<std::size_t>(i)] = std::max(0, extents[i] - previous);
                previous = std::max(previous, extents[i]);
            }
        }
        at = end;
    }
    return advances;
}

} // namespace

// ---- A laid-out paragraph -----------------------------------------------------

TGdiShapedParagraph::TGdiShapedParagraph(std::u16string_view Text, HDC Dc, int Width, int TabWidth,
                                         int LineHeight)
    : TMeasuredParagraph(Text, Advances(Dc, Text), Width, TabWidth, LineHeight) {}

void TGdiShapedParagraph::DrawRow(HDC Dc, int Row, int Left, int Top, std::ptrdiff_t SelectedFrom,
                                  std::ptrdiff_t SelectedTo, const TRowColours& Colours,
                                  std::span<const TTextStretch> Stretches) const {
    const std::ptrdiff_t start = RowStart(Row);
    const std::ptrdiff_t limit = RowLimit(Row);
    // Clamping cuts the selection to this row. One that lies wholly before or after the row
    // collapses to from == to, and no background is drawn.
    const std::ptrdiff_t from = std::clamp(SelectedFrom, start, limit);
    const std::ptrdiff_t to = std::clamp(SelectedTo, start, limit);
    if (to > from) {
        const RECT back{Left + XBefore(Row, from), Top, Left + XBefore(Row, to),
                        Top + LineHeight()};
        // The background goes down first, as one rectangle, so that it also covers selected tabs,
        // which the loop below skips.
        SetBkColor(Dc, Colours.SelectedBack);
        ExtTextOutW(Dc, 0, 0, ETO_OPAQUE, &back, L"", 0, nullptr);
    }
    // Runs without a tab, each all selected or all not and in one stretch or
    // none, drawn with the advances the layout measured.
    auto stretch = Stretches.begin();
    std::vector<INT> advances;
    std::ptrdiff_t at = start;
    while (at < limit) {
        if (Text()[static_cast<std::size_t>(at)] == u'\t') {
            ++at;
            continue;
        }
        while (stretch != Stretches.end() && stretch->Last <= at) {
            ++stretch;
        }
        const bool inStretch = stretch != Stretches.end() && stretch->First <= at;
        const std::ptrdiff_t stretchEdge = stretch == Stretches.end() ? limit
                                           : inStretch                ? stretch->Last
                                                                      : stretch->First;
        // For a row of columns 0 to 10, a selection [3, 6) and a stretch [5, 8), the runs are 0-3,
        // 3-5, 5-6, 6-8 and 8-10. The end == at case takes in the first unit even when the run
        // starts on an edge.
        std::ptrdiff_t end = at;
        const bool selected = at >= from && at < to;
        while (end < limit && Text()[static_cast<std::size_t>(end)] != u'\t' &&
               (end == at || (end != from && end != to && end != stretchEdge))) {
            ++end;
        }
        advances.clear();
        for (std::ptrdiff_t i = at; i < end; ++i) {
            advances.push_back(XBefore(Row, i + 1) - XBefore(Row, i));
        }
        const COLORREF plain = selected ? Colours.SelectedText : Colours.Text;
        // A stretch's colour wins over the selected text's colour; the selection then shows by its
        // background alone.
        SetTextColor(Dc, inStretch ? RGB(stretch->Colour.R, stretch->Colour.G, stretch->Colour.B)
                                   : plain);
        ExtTextOutW(Dc, Left + XBefore(Row, at), Top, 0, nullptr, Wide(Text().data() + at),
                    static_cast<UINT>(end - at), advances.data());
        at = end;
    }
}

// ---- The shaper -----------------------------------------------------------------

TGdiParagraphShaper::TGdiParagraphShaper()
    : fDc(CreateCompatibleDC(nullptr)), fDefaultFont(GetCurrentObject(fDc, OBJ_FONT)) {
    SetFont(nullptr);
}

TGdiParagraphShaper::~TGdiParagraphShaper() {
    if (fDc != nullptr) {
        // Puts the stock font back so that the caller's font is not left selected when the DC is
        // deleted.
        SelectObject(fDc, fDefaultFont);
        DeleteDC(fDc);
    }
}

void TGdiParagraphShaper::SetFont(HFONT Font) {
    fFont = Font;
    // Font() reads fFont, so fFont is set first. The font stays selected, since Shape measures
    // with whatever fDc holds.
    SelectObject(fDc, this->Font());
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(fDc, &metrics)) {
        // At least 1, so that rows and tab stops keep some size. An average width of 7 gives tab
        // stops every 56 pixels; if the metrics cannot be read, the former values stay.
        fLineHeight = std::max<int>(1, metrics.tmHeight);
        fTabWidth = std::max<int>(1, kTabStopChars * metrics.tmAveCharWidth);
    }
}

std::unique_ptr<TShapedParagraph> TGdiParagraphShaper::Shape(std::u16string_view Text,
                                                             double Width) const {
    // The cast drops any fraction: a width of 300.9 wraps at 300.
    return std::make_unique<TGdiShapedParagraph>(Text, fDc, static_cast<int>(Width), fTabWidth,
                                                 fLineHeight);
}

} // namespace vortelle

#pragma once

// The colours a log line's text is drawn in by its entry's level, in every
// window and in the memo: errors and worse red, warnings amber, debug and
// trace grey, info and lines without a level in the plain text colour. Each
// colour has a contrast of at least kMinContrast (WCAG 2, 1.4.3) against the
// plain white background; where a background leaves it below that (the
// selection's dark highlight), the text keeps the colour the toolkit gives
// plain text there (its highlighted-text colour).

#include "logcore/LineLevel.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vortelle {

struct TRgb {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    friend constexpr bool operator==(TRgb, TRgb) noexcept = default;
};

// The least contrast ratio of text to its background (WCAG 2, 1.4.3, level
// AA for text of normal size).
inline constexpr double kMinContrast = 4.5;

// WCAG 2 relative luminance of Colour (sRGB): 0 for black, 1 for white.
double RelativeLuminance(TRgb Colour) noexcept;
// WCAG 2 contrast ratio of two colours, from 1 to 21, in either order.
double ContrastRatio(TRgb First, TRgb Second) noexcept;

// The background of a marked line: a light yellow on which every level's
// colour and black keep at least kMinContrast.
inline constexpr TRgb kMarkTint{0xFF, 0xF0, 0xB3};

// The level's own text colour; none for Info and None, which are drawn in
// the plain text colour.
std::optional<TRgb> LevelColour(ELevel Level) noexcept;

// The colour text of Level is drawn in over Background, where Plain is the
// toolkit's colour for plain text over it: the level's own colour when it
// has one with a contrast of at least kMinContrast against Background, else
// Plain.
TRgb LevelTextColour(ELevel Level, TRgb Background, TRgb Plain) noexcept;

// The colour a filter's row of context is drawn in: Text (its level's colour)
// moved 45% of the way to Background, so that the rows that matched stand
// out and the level still shows.
TRgb FadedText(TRgb Text, TRgb Background) noexcept;

// The text colours of every level over a pane's two backgrounds (the plain
// one and the selection's), worked out once for a paint.
class TLevelPalette {
public:
    // Text is the toolkit's plain text colour over Background, SelectedText
    // its highlighted-text colour over SelectedBackground.
    TLevelPalette(TRgb Background, TRgb Text, TRgb SelectedBackground, TRgb SelectedText) noexcept;

    // The colour of Level's text, plain and selected.
    TRgb Text(ELevel Level) const noexcept { return fText[Index(Level)]; }
    TRgb SelectedText(ELevel Level) const noexcept { return fSelectedText[Index(Level)]; }
    // Over kMarkTint: the level's colour, else the plain text colour where
    // it is readable there (black where it is not: a dark theme's light
    // text).
    TRgb MarkedText(ELevel Level) const noexcept { return fMarkedText[Index(Level)]; }

private:
    static constexpr std::size_t kLevels = static_cast<std::size_t>(ELevel::Fatal) + 1;
    static std::size_t Index(ELevel Level) noexcept {
        const auto index = static_cast<std::size_t>(Level);
        return index < kLevels ? index : 0;
    }

    std::array<TRgb, kLevels> fText{};
    std::array<TRgb, kLevels> fSelectedText{};
    std::array<TRgb, kLevels> fMarkedText{};
};

} // namespace vortelle

/*
 * Picks text colours by a line's level and tests them for contrast. TLevelPalette's constructor
 * asks LevelTextColour for each level over each background; that takes the colour from LevelColour
 * and keeps it only if ContrastRatio, built on RelativeLuminance, reaches kMinContrast. FadedText
 * stands apart: it blends two colours and tests no contrast.
 */
#include "view/LevelColours.h"

#include <algorithm>
#include <cmath>

namespace vortelle {

namespace {

// WCAG 2 relative luminance: an sRGB channel made linear (the 2.2 text's
// threshold 0.04045; no 8-bit value lies between it and 2.0's 0.03928).
double Linear(std::uint8_t Channel) noexcept {
    const double c = Channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double RelativeLuminance(TRgb Colour) noexcept {
    return 0.2126 * Linear(Colour.R) + 0.7152 * Linear(Colour.G) + 0.0722 * Linear(Colour.B);
}

double ContrastRatio(TRgb First, TRgb Second) noexcept {
    const double a = RelativeLuminance(First);
    const double b = RelativeLuminance(Second);
    // The brighter colour goes on top, so the order of the arguments does not matter; black and
    // white give 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::optional<TRgb> LevelColour(ELevel Level) noexcept {
    switch (Level) {
    case ELevel::Fatal:
    case ELevel::Error:
        return TRgb{0xB7, 0x1C, 0x1C}; // red, 6.6:1 on white
    case ELevel::Warning:
        return TRgb{0x8A, 0x5A, 0x00}; // amber, 5.9:1 on white
    case ELevel::Debug:
        return TRgb{0x66, 0x66, 0x66}; // grey, 5.7:1 on white
    case ELevel::Info:
    case ELevel::None:
        break;
    }
    return std::nullopt;
}

TRgb LevelTextColour(ELevel Level, TRgb Background, TRgb Plain) noexcept {
    const std::optional<TRgb> own = LevelColour(Level);
    return own && ContrastRatio(*own, Background) >= kMinContrast ? *own : Plain;
}

TRgb FadedText(TRgb Text, TRgb Background) noexcept {
    const auto mix = [](std::uint8_t From, std::uint8_t To) {
        // Adding 50 before the division rounds to nearest: 0 moved towards 255 is 11525 / 100 =
        // 115, where plain truncation would give 114.
        return static_cast<std::uint8_t>((From * 55 + To * 45 + 50) / 100);
    };
    return {mix(Text.R, Background.R), mix(Text.G, Background.G), mix(Text.B, Background.B)};
}

TLevelPalette::TLevelPalette(TRgb Background, TRgb Text, TRgb SelectedBackground,
                             TRgb SelectedText) noexcept {
    // LevelTextColour hands back its Plain untested, so Text is tested against the tint before it
    // is passed as one.
    const TRgb onTint =
        ContrastRatio(Text, kMarkTint) >= kMinContrast ? Text : TRgb{0x00, 0x00, 0x00};
    for (std::size_t i = 0; i < kLevels; ++i) {
        const auto level = static_cast<ELevel>(i);
        fText[i] = LevelTextColour(level, Background, Text);
        fSelectedText[i] = LevelTextColour(level, SelectedBackground, SelectedText);
        fMarkedText[i] = LevelTextColour(level, kMarkTint, onTint);
    }
}

} // namespace vortelle

// The colours of levels: each one readable (WCAG 2 contrast of at least
// 4.5:1) on every background the windows draw it on, worked out here with
// the WCAG formula of this test's own, checked against the standard's known
// answers first.

#include "view/LevelColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace vortelle {
namespace {

// WCAG 2, "relative luminance" and "contrast ratio", written out as the
// standard gives them.
double TestLuminance(TRgb Colour) {
    const auto channel = [](int Value) {
        const double srgb = Value / 255.0;
        return srgb <= 0.03928 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(Colour.R) + 0.7152 * channel(Colour.G) + 0.0722 * channel(Colour.B);
}

double TestContrast(TRgb A, TRgb B) {
    double lighter = TestLuminance(A);
    double darker = TestLuminance(B);
    if (darker > lighter) {
        std::swap(lighter, darker);
    }
    return (lighter + 0.05) / (darker + 0.05);
}

std::string Hex(TRgb Colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", Colour.R, Colour.G, Colour.B);
    return text;
}

constexpr TRgb kWhite{0xFF, 0xFF, 0xFF};
constexpr TRgb kBlack{0, 0, 0};
constexpr ELevel kLevels[] = {ELevel::None,    ELevel::Debug, ELevel::Info,
                              ELevel::Warning, ELevel::Error, ELevel::Fatal};

// The selection backgrounds the panes draw on, each with the text colour the
// toolkit gives selected text there: Qt's default (Fusion) highlight, Windows
// 10's COLOR_HIGHLIGHT, wine's, and the grey of a row selected whole in a
// Windows pane without the focus (COLOR_BTNFACE of Windows and of wine, with
// the window text colour).
const struct {
    const char* Name;
    TRgb Background;
    TRgb Text;
} kSelections[] = {
    {"Qt highlight", {0x30, 0x8C, 0xC6}, kWhite},
    {"Windows COLOR_HIGHLIGHT", {0x00, 0x78, 0xD7}, kWhite},
    {"wine COLOR_HIGHLIGHT", {0x30, 0x96, 0xFA}, kWhite},
    {"Windows COLOR_BTNFACE", {0xF0, 0xF0, 0xF0}, kBlack},
    {"wine COLOR_BTNFACE", {0xF5, 0xF5, 0xF5}, kBlack},
};

TEST(LevelColours, TheTestsFormulaGivesTheStandardsKnownAnswers) {
    EXPECT_NEAR(TestContrast(kBlack, kWhite), 21.0, 1e-9);
    EXPECT_NEAR(TestContrast(kWhite, kBlack), 21.0, 1e-9);
    EXPECT_NEAR(TestContrast(kWhite, kWhite), 1.0, 1e-9);
    // #777 on white is the well-known grey just short of 4.5:1.
    EXPECT_NEAR(TestContrast({0x77, 0x77, 0x77}, kWhite), 4.48, 0.005);
    EXPECT_NEAR(TestContrast({0x76, 0x76, 0x76}, kWhite), 4.54, 0.005);
    // The code's own formula agrees on every grey and on each primary.
    for (int v = 0; v < 256; v += 5) {
        const auto c = static_cast<std::uint8_t>(v);
        for (const TRgb colour : {TRgb{c, c, c}, TRgb{c, 0, 0}, TRgb{0, c, 0}, TRgb{0, 0, c}}) {
            SCOPED_TRACE(Hex(colour));
            EXPECT_NEAR(ContrastRatio(colour, kWhite), TestContrast(colour, kWhite), 1e-9);
            EXPECT_NEAR(ContrastRatio(kBlack, colour), TestContrast(kBlack, colour), 1e-9);
        }
    }
}

TEST(LevelColours, ErrorsRedWarningsAmberDebugGreyTheRestPlain) {
    ASSERT_TRUE(LevelColour(ELevel::Error));
    EXPECT_EQ(LevelColour(ELevel::Fatal), LevelColour(ELevel::Error));
    EXPECT_FALSE(LevelColour(ELevel::Info));
    EXPECT_FALSE(LevelColour(ELevel::None));
    const TRgb red = *LevelColour(ELevel::Error);
    const TRgb amber = *LevelColour(ELevel::Warning);
    const TRgb grey = *LevelColour(ELevel::Debug);
    EXPECT_GT(red.R, 2 * std::max(red.G, red.B)) << Hex(red);
    EXPECT_TRUE(amber.R > amber.G && amber.G > 2 * amber.B) << Hex(amber);
    EXPECT_TRUE(grey.R == grey.G && grey.G == grey.B && grey.R > 0) << Hex(grey);
}

TEST(LevelColours, EachIsReadableOnWhiteAndOnTheSelectionOrTheSelectionKeepsItsOwnText) {
    for (const ELevel level : kLevels) {
        SCOPED_TRACE(std::string(LevelName(level)));
        if (const std::optional<TRgb> own = LevelColour(level)) {
            EXPECT_GE(TestContrast(*own, kWhite), kMinContrast) << Hex(*own);
        }
        const TLevelPalette plain(kWhite, kBlack, kWhite, kBlack);
        EXPECT_EQ(plain.Text(level), LevelColour(level).value_or(kBlack));
        for (const auto& selection : kSelections) {
            SCOPED_TRACE(selection.Name);
            const TLevelPalette palette(kWhite, kBlack, selection.Background, selection.Text);
            const TRgb drawn = palette.SelectedText(level);
            EXPECT_TRUE(drawn == selection.Text ||
                        TestContrast(drawn, selection.Background) >= kMinContrast)
                << Hex(drawn) << " on " << Hex(selection.Background);
            EXPECT_EQ(palette.Text(level), LevelColour(level).value_or(kBlack));
        }
    }
    // The dark highlights leave no level colour readable: the selected text
    // is the highlight's own; the light grey keeps each level's colour.
    const TLevelPalette qt(kWhite, kBlack, kSelections[0].Background, kWhite);
    const TLevelPalette windowsGrey(kWhite, kBlack, kSelections[3].Background, kBlack);
    for (const ELevel level : {ELevel::Debug, ELevel::Warning, ELevel::Error}) {
        EXPECT_EQ(qt.SelectedText(level), kWhite);
        EXPECT_EQ(windowsGrey.SelectedText(level), *LevelColour(level));
    }
}

TEST(LevelColours, EveryLevelKeepsItsOwnColourOnTheMarkTintAndDarkThemesTextTurnsBlack) {
    for (const ELevel level : kLevels) {
        SCOPED_TRACE(std::string(LevelName(level)));
        const TRgb drawn = LevelColour(level).value_or(kBlack);
        EXPECT_GE(TestContrast(drawn, kMarkTint), kMinContrast)
            << Hex(drawn) << " on " << Hex(kMarkTint);
        const TLevelPalette light(kWhite, kBlack, kSelections[0].Background, kWhite);
        EXPECT_EQ(light.MarkedText(level), drawn);
        // A dark theme's light text would be unreadable on the light tint.
        const TLevelPalette dark({0x20, 0x20, 0x20}, {0xE0, 0xE0, 0xE0}, kSelections[0].Background,
                                 kWhite);
        EXPECT_EQ(dark.MarkedText(level), drawn);
    }
}

TEST(LevelColours, ABackgroundTheColourIsUnreadableOnFallsBackToThePlainColour) {
    // A dark theme's base: the level colours are too dark on it.
    const TRgb dark{0x20, 0x20, 0x20};
    const TRgb light{0xEE, 0xEE, 0xEE};
    for (const ELevel level : kLevels) {
        SCOPED_TRACE(std::string(LevelName(level)));
        EXPECT_EQ(LevelTextColour(level, dark, light), light);
    }
    // An out-of-range level is drawn plain.
    const TLevelPalette palette(kWhite, kBlack, kWhite, kBlack);
    EXPECT_EQ(palette.Text(static_cast<ELevel>(200)), kBlack);
}

} // namespace
} // namespace vortelle

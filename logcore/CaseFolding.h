#pragma once

// Simple case folding, the way the memo's find compares text when the case
// does not matter: every character to its one-character fold (CaseFolding.txt
// of the Unicode Character Database, statuses C and S), characters without
// one (and those that only fold to several characters, such as U+00DF) to
// themselves. The data is the one Qt 6 folds by; tests/app checks every code
// point against it.

namespace vortelle {

// The fold of the code point Point (any value up to U+10FFFF).
char32_t FoldCase(char32_t Point) noexcept;

// The fold of the UTF-16 unit Unit taken alone as a code point (a surrogate
// folds to itself).
char16_t FoldCase(char16_t Unit) noexcept;

} // namespace vortelle

#pragma once

// The text of a log as the viewer shows it: the memo's rewriting of line
// breaks and NULs, and the limits within which the memo takes a log.

#include <cstddef>
#include <span>
#include <string>

namespace vortelle {

// The symbol shown in place of a NUL character, so that the text after it
// stays visible: U+2400 SYMBOL FOR NULL.
inline constexpr char16_t kNulSymbol = u'\u2400';

// Rewrites Text in place the way the memo shows it: a lone CR, a lone LF and
// a CR LF pair each become one "\n" (LF CR counts as two breaks), and every
// NUL becomes kNulSymbol. Returns the new length, never more than
// Text.size(). AfterCR carries a CR that ended the previous piece, so that
// text may be mended in pieces: pass false for the first piece.
std::size_t MendMemoText(std::span<char16_t> Text, bool& AfterCR) noexcept;

// Mends the whole of Text in place (see above).
void MendMemoText(std::u16string& Text) noexcept;

// What the memo takes: at most Text UTF-16 units in all, at most Lines lines
// (each costs the memo a block of its own) and no line longer than Line units
// (a paragraph is laid out in one piece, so its length decides how long the
// window stalls on it).
struct TMemoLimits {
    std::size_t Text = 0;
    std::size_t Lines = 0;
    std::size_t Line = 0;
};

} // namespace vortelle

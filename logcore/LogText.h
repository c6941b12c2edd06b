#pragma once

// The text of a log as the viewer shows it: the memo's rewriting of line
// breaks and NULs, the limits within which the memo takes a log, and reading
// a whole log's text for it.

#include "crypto/SecureWipe.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vortelle {

class TLogDocument;

// The symbol shown in place of a NUL character, so that the text after it
// stays visible: U+2400 SYMBOL FOR NULL.
inline constexpr char16_t kNulSymbol = u'\u2400';

// UTF-16 surrogates: a character beyond the basic plane is a high one
// followed by a low one.
inline bool IsHighSurrogate(char16_t Unit) noexcept {
    return Unit >= 0xD800 && Unit <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t Unit) noexcept {
    return Unit >= 0xDC00 && Unit <= 0xDFFF;
}
// The character of the surrogate pair High, Low.
inline char32_t SurrogatePoint(char16_t High, char16_t Low) noexcept {
    return 0x10000 + ((static_cast<char32_t>(High) - 0xD800) << 10) + (Low - 0xDC00);
}

// Rewrites Shown in place the way the memo shows it: a lone CR, a lone LF and
// a CR LF pair each become one "\n" (LF CR counts as two breaks), and every
// NUL becomes kNulSymbol. Returns the new length, never more than
// Shown.size(). AfterCR carries a CR that ended the previous piece, so that
// text may be mended in pieces: pass false for the first piece.
std::size_t MendMemoText(std::span<char16_t> Shown, bool& AfterCR) noexcept;

// Mends the whole of Shown in place (see above).
void MendMemoText(std::u16string& Shown) noexcept;

// What the memo takes: at most Text UTF-16 units in all, at most Lines lines
// (each costs the memo a block of its own) and no line longer than Line units
// (a paragraph is laid out in one piece, so its length decides how long the
// window stalls on it).
struct TMemoLimits {
    std::size_t Text = 0;
    std::size_t Lines = 0;
    std::size_t Line = 0;
};

// ReadLogText and ReadMemoText work through a log in pieces of this many
// bytes.
inline constexpr std::size_t kLogPieceSize = 256 * 1024;

// Logs this large or larger are not read whole (ReadLogText): byte counts of
// a whole log are carried as signed 32-bit numbers.
inline constexpr std::uint64_t kReadAllLimit = std::uint64_t{1} << 31;

// The whole text of the log Document, converted through its code page and
// mended for the memo, read through the document's cipher. MaxLength is the
// memo's capacity in UTF-16 units; reading stops as soon as the text exceeds
// it. Throws Exception "File "<name>" is too large to view: logs of 2 GiB or
// more are not supported" for a log of kReadAllLimit bytes or more, the
// document's read errors ("Stream read error" when fewer bytes arrive than
// the log's size), the conversion's errors, "Text exceeds memo capacity" and
// std::bad_alloc. Decrypted bytes are wiped before they are freed.
TWiped<std::u16string> ReadLogText(const TLogDocument& Document, std::size_t MaxLength);

// The text of Document as ReadLogText gives it, when it keeps within Limits;
// nullopt when it does not, having read no further than needed to know
// (nothing at all when the log's size alone rules it out). Throws what
// ReadLogText throws, except for the size and the capacity.
std::optional<TWiped<std::u16string>> ReadMemoText(const TLogDocument& Document,
                                                   TMemoLimits Limits);

} // namespace vortelle

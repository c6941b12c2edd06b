#pragma once

// From a chosen log file to the text the viewer shows: reading, decryption,
// code page conversion and the memo's own rewriting of line breaks and NULs.

#include <QString>

#include <cstddef>

namespace vortelle {

// The symbol shown in place of a NUL character, so that the text after it
// stays visible: U+2400 SYMBOL FOR NULL.
inline constexpr char16_t kNulSymbol = u'\u2400';

// Rewrites Size UTF-16 units at Data in place the way the memo shows them: a
// lone CR, a lone LF and a CR LF pair each become one "\n" (LF CR counts as two
// breaks), and every NUL becomes kNulSymbol. Returns the new length, never
// more than Size. AfterCR carries a CR that ended the previous piece, so that
// text may be mended in pieces: pass false for the first piece.
std::size_t MendMemoText(char16_t* Data, std::size_t Size, bool& AfterCR) noexcept;

// Mends the whole of Shown in place (see above).
void MendMemoText(QString& Shown);

// Reads the log FileName whole, decrypts it with the configured pass phrase,
// converts it through CodePage and mends it for the memo. MaxLength is the
// memo's capacity in UTF-16 units. Throws the file's open and read errors,
// the decryption's errors, "Text exceeds memo capacity" when the text would be
// longer than MaxLength, and std::bad_alloc. The decrypted bytes are wiped
// before they are freed.
QString ReadLogText(const QString& FileName, int CodePage, qsizetype MaxLength);

} // namespace vortelle

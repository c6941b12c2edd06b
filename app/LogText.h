#pragma once

// From a chosen log file to the text the viewer shows: reading, decryption,
// code page conversion and the memo's own rewriting of line breaks and NULs.

#include <QString>

#include <cstddef>
#include <optional>

namespace vortelle {

class TLogFile;

// The symbol shown in place of a NUL character, so that the text after it
// stays visible: U+2400 SYMBOL FOR NULL.
inline constexpr char16_t kNulSymbol = u'\u2400';

// ReadLogText works through a log in pieces of this many bytes.
inline constexpr std::size_t kLogPieceSize = 256 * 1024;

// Rewrites Size UTF-16 units at Data in place the way the memo shows them: a
// lone CR, a lone LF and a CR LF pair each become one "\n" (LF CR counts as two
// breaks), and every NUL becomes kNulSymbol. Returns the new length, never
// more than Size. AfterCR carries a CR that ended the previous piece, so that
// text may be mended in pieces: pass false for the first piece.
std::size_t MendMemoText(char16_t* Data, std::size_t Size, bool& AfterCR) noexcept;

// Mends the whole of Shown in place (see above).
void MendMemoText(QString& Shown);

// Reads the log FileName whole, decrypts it with the configured pass phrase
// (as DecryptData with no key, no vector and "SHA1"), converts it through
// CodePage and mends it for the memo. MaxLength is the memo's capacity in
// UTF-16 units; reading stops as soon as the text exceeds it. Throws the
// file's open and read errors ("Stream read error" when fewer bytes arrive
// than the file's size), the decryption's and conversion's errors, "Text
// exceeds memo capacity" and std::bad_alloc. Decrypted bytes are wiped
// before they are freed.
QString ReadLogText(const QString& FileName, int CodePage, qsizetype MaxLength);
// The same for a log already open (no open errors).
QString ReadLogText(const TLogFile& File, int CodePage, qsizetype MaxLength);

// What the memo takes: at most Text UTF-16 units in all, at most Lines lines
// (each costs the memo a block of its own) and no line longer than Line units
// (a paragraph is laid out in one piece, so its length decides how long the
// window stalls on it).
struct TMemoLimits {
    qsizetype Text = 0;
    qsizetype Lines = 0;
    qsizetype Line = 0;
};

// The text of the open log File as ReadLogText gives it, when it keeps within
// Limits; nullopt when it does not, having read no further than needed to
// know (nothing at all when the file's size alone rules it out). Throws what
// ReadLogText throws, except "Text exceeds memo capacity".
std::optional<QString> ReadMemoText(const TLogFile& File, int CodePage, TMemoLimits Limits);

// Overwrites the units of Shown and empties it; a buffer that another QString
// still shares (the memo's own copy) is left to its owner.
void WipeText(QString& Shown) noexcept;

// Wipes a QString when it goes out of scope.
class TTextWiper {
public:
    explicit TTextWiper(QString& Shown) noexcept : fText(Shown) {}
    ~TTextWiper() { WipeText(fText); }
    TTextWiper(const TTextWiper&) = delete;
    TTextWiper& operator=(const TTextWiper&) = delete;

private:
    QString& fText;
};

} // namespace vortelle

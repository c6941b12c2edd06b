#pragma once

// From a chosen log file to the text the viewer shows: reading, decryption,
// code page conversion and the memo's own rewriting of line breaks and NULs.

#include "logcore/LogText.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace vortelle {

class TLogFile;

// ReadLogText works through a log in pieces of this many bytes.
inline constexpr std::size_t kLogPieceSize = 256 * 1024;

// Reads the log FileName whole, decrypts it with the configured pass phrase
// (as DecryptData with no key, no vector and "SHA1"), converts it through
// CodePage and mends it for the memo. MaxLength is the memo's capacity in
// UTF-16 units; reading stops as soon as the text exceeds it. Throws the
// file's open and read errors ("Stream read error" when fewer bytes arrive
// than the file's size), the decryption's and conversion's errors, "Text
// exceeds memo capacity" and std::bad_alloc. Decrypted bytes are wiped
// before they are freed.
QString ReadLogText(const QString& FileName, int CodePage, std::size_t MaxLength);
// The same for a log already open (no open errors).
QString ReadLogText(const TLogFile& File, int CodePage, std::size_t MaxLength);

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

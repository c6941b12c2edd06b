#pragma once

// The ANSI code page: decrypted log bytes are 8-bit text in a Windows code
// page. Linux has no system code page, so it is taken the way Windows picks
// one, from the language of the user's locale, unless the settings file names
// one ([Display] CodePage). Conversion uses glibc's iconv; single-byte code
// pages go through a 256-entry table built once from it.

#include "crypto/SecureWipe.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vortelle {

// The Windows ANSI code page of a locale name such as "de_DE.UTF-8",
// "sr_RS@latin" or "zh_TW.Big5", found from its language (and for Chinese,
// Serbian and Uzbek its territory or script). "C", "POSIX", empty and unknown
// names give 1252.
int AnsiCodePageForLocale(std::string_view Locale);

// The ANSI code page of the user's locale: LC_ALL, else LC_CTYPE, else LANG
// (the first that is set and not empty) through AnsiCodePageForLocale.
int LocaleAnsiCodePage();

// The code page decrypted text is in: ConfiguredCodePage() when the settings
// file sets one, else LocaleAnsiCodePage(). Throws what ConfiguredCodePage()
// throws for a bad setting.
int AnsiCodePage();

struct TSingleByteTable;

// A Windows code page that bytes can be converted from. Cheap to copy.
class TCodePage {
public:
    // Throws Exception "Code page N is not supported" when iconv has no
    // converter for it.
    explicit TCodePage(int CodePage);

    int Number() const noexcept { return fNumber; }
    // True when every byte is one character: 874, 1250 to 1258 and the like.
    bool IsSingleByte() const noexcept { return fTable != nullptr; }

    // Converts Bytes in one piece. Bytes the code page leaves undefined
    // become U+FFFD, except in 1252, where Windows maps its five undefined
    // bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) to the same code point. Invalid or
    // incomplete multi-byte sequences become U+FFFD and conversion goes on.
    // NUL stays U+0000. The caller owns (and wipes) the text.
    std::u16string ToUtf16(std::span<const char> Bytes) const;
    std::string ToUtf8(std::span<const char> Bytes) const;
    // The same conversion to UTF-16 into Out, which must hold Bytes.size()
    // units (no code page makes more units than bytes); returns the count
    // written. Throws std::length_error when Out is shorter.
    std::size_t ToUtf16(std::span<const char> Bytes, std::span<char16_t> Out) const;

private:
    friend class TCodePageDecoder;

    int fNumber;
    std::string fCharset; // iconv's name for it
    std::shared_ptr<const TSingleByteTable> fTable;
};

// Converts bytes of a code page fed in pieces; the result is the same as one
// conversion of all pieces together, however they are split. A multi-byte
// character split across pieces is carried over to the next piece; the piece
// with Last set ends the text, an incomplete character at its end becomes
// U+FFFD, and the decoder is ready for a new text. ToUtf8 and ToUtf16 may be
// mixed.
class TCodePageDecoder {
public:
    explicit TCodePageDecoder(const TCodePage& CodePage);
    ~TCodePageDecoder();
    TCodePageDecoder(const TCodePageDecoder&) = delete;
    TCodePageDecoder& operator=(const TCodePageDecoder&) = delete;

    std::string ToUtf8(std::span<const char> Bytes, bool Last);
    std::u16string ToUtf16(std::span<const char> Bytes, bool Last);

private:
    class TConverter;

    std::u16string Convert(std::span<const char> Bytes, bool Last);

    TCodePage fCodePage;
    std::unique_ptr<TConverter> fConverter; // multi-byte code pages only
    TWiped<std::string> fCarry;             // start of a character split across pieces
};

} // namespace vortelle

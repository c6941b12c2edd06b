#include "sysutil/CodePage.h"

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"
#include "sysutil/Settings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace vortelle {

// Each byte of a single-byte code page as UTF-16 and as UTF-8.
struct TSingleByteTable {
    std::array<char16_t, 256> Utf16{};
    std::array<std::array<char, 4>, 256> Utf8{}; // padded to four bytes
    std::array<std::uint8_t, 256> Utf8Size{};
};

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;
#ifndef _WIN32
constexpr const char* Utf16Charset =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// An iconv conversion descriptor that is closed on every path.
class TIconvHandle {
public:
    explicit TIconvHandle(const std::string& FromCharset)
        : fHandle(::iconv_open(Utf16Charset, FromCharset.c_str())) {}
    ~TIconvHandle() {
        if (Valid()) {
            ::iconv_close(fHandle);
        }
    }
    TIconvHandle(const TIconvHandle&) = delete;
    TIconvHandle& operator=(const TIconvHandle&) = delete;

    bool Valid() const noexcept { return fHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const noexcept { return fHandle; }
    void Reset() noexcept { ::iconv(fHandle, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t fHandle;
};
#endif

std::string CharsetOf(int CodePage) {
    switch (CodePage) {
    case 65001:
        return "UTF-8";
    case 20127:
        return "ANSI_X3.4-1968";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    default:
        break;
    }
    // 28591 to 28605: ISO 8859 parts 1 to 15.
    if (CodePage >= 28591 && CodePage <= 28605) {
        return "ISO-8859-" + std::to_string(CodePage - 28590);
    }
    return "CP" + std::to_string(CodePage);
}

void AppendUtf8(char16_t Unit, std::array<char, 4>& Out, std::uint8_t& Size) {
    if (Unit < 0x80) {
        Out[0] = static_cast<char>(Unit);
        Size = 1;
    } else if (Unit < 0x800) {
        Out[0] = static_cast<char>(0xC0 | (Unit >> 6));
        Out[1] = static_cast<char>(0x80 | (Unit & 0x3F));
        Size = 2;
    } else {
        Out[0] = static_cast<char>(0xE0 | (Unit >> 12));
        Out[1] = static_cast<char>(0x80 | ((Unit >> 6) & 0x3F));
        Out[2] = static_cast<char>(0x80 | (Unit & 0x3F));
        Size = 3;
    }
}

#ifdef _WIN32
// Asks the system for each byte alone. The code page is single-byte when the
// system says its characters are one byte long and every byte is either one
// BMP character or undefined.
std::shared_ptr<const TSingleByteTable> BuildTable(int CodePage) {
    CPINFO info{};
    if (CodePage == CP_UTF8 || !::GetCPInfo(static_cast<UINT>(CodePage), &info) ||
        info.MaxCharSize != 1) {
        return nullptr;
    }
    auto table = std::make_shared<TSingleByteTable>();
    for (int value = 0; value < 256; ++value) {
        const char in = static_cast<char>(value);
        std::array<wchar_t, 4> out{};
        const int size = ::MultiByteToWideChar(static_cast<UINT>(CodePage), MB_ERR_INVALID_CHARS,
                                               &in, 1, out.data(), static_cast<int>(out.size()));
        char16_t unit = 0;
        if (size == 0) {
            if (::GetLastError() != ERROR_NO_UNICODE_TRANSLATION) {
                return nullptr;
            }
            // Windows gives 1252's undefined bytes their own code points.
            unit = CodePage == 1252 ? static_cast<char16_t>(value) : ReplacementCharacter;
        } else {
            unit = static_cast<char16_t>(out[0]);
            if (size != 1 || (unit >= 0xD800 && unit <= 0xDFFF)) {
                return nullptr;
            }
        }
        table->Utf16[static_cast<std::size_t>(value)] = unit;
        AppendUtf8(unit, table->Utf8[static_cast<std::size_t>(value)],
                   table->Utf8Size[static_cast<std::size_t>(value)]);
    }
    return table;
}

// Tables are built once per code page and shared; null marks a multi-byte one.
std::shared_ptr<const TSingleByteTable> TableOf(int CodePage) {
    static std::mutex lock;
    static std::map<int, std::shared_ptr<const TSingleByteTable>> tables;
    const std::lock_guard guard(lock);
    const auto found = tables.find(CodePage);
    if (found != tables.end()) {
        return found->second;
    }
    std::shared_ptr<const TSingleByteTable> table = BuildTable(CodePage);
    tables.emplace(CodePage, table);
    return table;
}
#else
// Asks iconv for each byte alone. The code page is single-byte when every
// byte is either one BMP character or undefined; a byte that starts a longer
// sequence, or yields more or less than one character, makes it multi-byte.
std::shared_ptr<const TSingleByteTable> BuildTable(int CodePage, TIconvHandle& Converter) {
    auto table = std::make_shared<TSingleByteTable>();
    for (int value = 0; value < 256; ++value) {
        Converter.Reset();
        char in = static_cast<char>(value);
        char* inPtr = &in;
        std::size_t inLeft = 1;
        std::array<char16_t, 4> out{};
        char* outPtr = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = sizeof(out);
        char16_t unit = 0;
        if (::iconv(Converter.Get(), &inPtr, &inLeft, &outPtr, &outLeft) ==
            static_cast<std::size_t>(-1)) {
            if (errno != EILSEQ) {
                return nullptr;
            }
            // Windows gives 1252's undefined bytes their own code points.
            unit = CodePage == 1252 ? static_cast<char16_t>(value) : ReplacementCharacter;
        } else {
            // Some converters hold a character back, waiting for combining marks.
            if (::iconv(Converter.Get(), nullptr, nullptr, &outPtr, &outLeft) ==
                    static_cast<std::size_t>(-1) ||
                sizeof(out) - outLeft != sizeof(char16_t)) {
                return nullptr;
            }
            unit = out[0];
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                return nullptr;
            }
        }
        table->Utf16[static_cast<std::size_t>(value)] = unit;
        AppendUtf8(unit, table->Utf8[static_cast<std::size_t>(value)],
                   table->Utf8Size[static_cast<std::size_t>(value)]);
    }
    Converter.Reset();
    return table;
}

// Tables are built once per code page and shared; null marks a multi-byte one.
std::shared_ptr<const TSingleByteTable> TableOf(int CodePage, const std::string& Charset) {
    static std::mutex lock;
    static std::map<int, std::shared_ptr<const TSingleByteTable>> tables;
    const std::lock_guard guard(lock);
    const auto found = tables.find(CodePage);
    if (found != tables.end()) {
        return found->second;
    }
    TIconvHandle converter(Charset);
    std::shared_ptr<const TSingleByteTable> table =
        converter.Valid() ? BuildTable(CodePage, converter) : nullptr;
    tables.emplace(CodePage, table);
    return table;
}
#endif

// One lookup per byte and no branches: faster than an ASCII fast path on
// text where accented letters are frequent enough to spoil branch prediction.
void TableToUtf16(const TSingleByteTable& Table, const unsigned char* In, std::size_t Size,
                  char16_t* Out) {
    for (std::size_t i = 0; i < Size; ++i) {
        Out[i] = Table.Utf16[In[i]];
    }
}

// The bytes of a single-byte code page as their characters, for building a
// string in one pass: constructed from a pair of these, a string allocates
// once and writes each character once, where a string of zeros filled in
// afterwards writes every unit twice.
class TTableIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = char16_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const char16_t*;
    using reference = char16_t;

    TTableIterator(const TSingleByteTable& Table, const unsigned char* At) noexcept
        : fTable(&Table), fAt(At) {}
    char16_t operator*() const noexcept { return fTable->Utf16[*fAt]; }
    TTableIterator& operator++() noexcept {
        ++fAt;
        return *this;
    }
    TTableIterator operator++(int) noexcept {
        TTableIterator before = *this;
        ++fAt;
        return before;
    }
    difference_type operator-(const TTableIterator& Other) const noexcept {
        return fAt - Other.fAt;
    }
    bool operator==(const TTableIterator& Other) const noexcept { return fAt == Other.fAt; }

private:
    const TSingleByteTable* fTable;
    const unsigned char* fAt;
};

std::string TableToUtf8(const TSingleByteTable& Table, const unsigned char* In, std::size_t Size) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < Size; ++i) {
        total += Table.Utf8Size[In[i]];
    }
    // Every byte writes four and advances by its own length, so the buffer
    // has three bytes to spare at the end.
    std::string result(total + 3, '\0');
    char* out = result.data();
    for (std::size_t i = 0; i < Size; ++i) {
        std::memcpy(out, Table.Utf8[In[i]].data(), 4);
        out += Table.Utf8Size[In[i]];
    }
    result.resize(total);
    return result;
}

// Makes room for Size units, wiping the old buffer when it has to move:
// decrypted text is wiped from every buffer the conversion leaves behind.
void Reserve(std::u16string& Text, std::size_t Size) {
    if (Size > Text.capacity()) {
        std::u16string larger;
        larger.reserve(std::max(Size, 2 * Text.capacity()));
        larger = Text;
        SecureWipeContainer(Text);
        Text.swap(larger);
    }
    Text.resize(Size);
}

// UTF-16 as UTF-8, measured first so the result is allocated once and no
// partial copy of the text is left behind. A lone surrogate (which iconv never
// gives) becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text) {
    // Without surrogates every unit is a character of one to three bytes.
    std::size_t size = Text.size();
    unsigned surrogates = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight units at a time: lanes count their units of two and three bytes
    // (at most two a round) and are summed before they can overflow.
    const __m128i below80 = _mm_set1_epi16(0x7F);
    const __m128i below800 = _mm_set1_epi16(0x7FF);
    const __m128i surrogateMask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogateBits = _mm_set1_epi16(static_cast<short>(0xD800));
    const __m128i zero = _mm_setzero_si128();
    __m128i anySurrogate = zero;
    while (i + 8 <= Text.size()) {
        __m128i extra = zero;
        for (int round = 0; round < 16000 && i + 8 <= Text.size(); ++round, i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text.data() + i));
            // A lane is at least 0x80 when subtracting 0x7F leaves something.
            extra = _mm_add_epi16(
                extra, _mm_add_epi16(_mm_cmpeq_epi16(_mm_subs_epu16(v, below80), zero),
                                     _mm_cmpeq_epi16(_mm_subs_epu16(v, below800), zero)));
            extra = _mm_add_epi16(extra, _mm_set1_epi16(2));
            anySurrogate = _mm_or_si128(
                anySurrogate, _mm_cmpeq_epi16(_mm_and_si128(v, surrogateMask), surrogateBits));
        }
        alignas(16) std::uint16_t lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), extra);
        for (const std::uint16_t lane : lanes) {
            size += lane;
        }
    }
    surrogates = static_cast<unsigned>(_mm_movemask_epi8(anySurrogate));
#endif
    for (; i < Text.size(); ++i) {
        const char16_t unit = Text[i];
        size += static_cast<std::size_t>(unit >= 0x80) + static_cast<std::size_t>(unit >= 0x800);
        surrogates |= static_cast<unsigned>((unit & 0xF800) == 0xD800);
    }
    if (surrogates == 0) {
        // Every unit writes three bytes and advances by its own length (no
        // branch to mispredict on mixed scripts), so the buffer has two bytes
        // to spare at the end.
        std::string result(size + 2, '\0');
        char* out = result.data();
        for (const char16_t unit : Text) {
            const unsigned u = unit;
            const bool two = u >= 0x80;
            const bool three = u >= 0x800;
            out[0] = static_cast<char>(three ? 0xE0 | (u >> 12) : two ? 0xC0 | (u >> 6) : u);
            out[1] = static_cast<char>(0x80 | (three ? (u >> 6) & 0x3F : u & 0x3F));
            out[2] = static_cast<char>(0x80 | (u & 0x3F));
            out += 1 + (two ? 1 : 0) + (three ? 1 : 0);
        }
        result.resize(size);
        return result;
    }
    // A surrogate pair makes four bytes, less than the six counted for it:
    // the reserved room is never outgrown.
    const auto isHigh = [](char16_t Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; };
    const auto isLow = [](char16_t Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; };
    std::string result;
    result.reserve(size);
    for (std::size_t at = 0; at < Text.size(); ++at) {
        char32_t point = Text[at];
        if (isHigh(Text[at]) && at + 1 < Text.size() && isLow(Text[at + 1])) {
            point = 0x10000 + ((point - 0xD800) << 10) + (Text[at + 1] - 0xDC00);
            ++at;
        } else if (isHigh(Text[at]) || isLow(Text[at])) {
            point = ReplacementCharacter;
        }
        if (point < 0x80) {
            result += static_cast<char>(point);
        } else if (point < 0x800) {
            result += static_cast<char>(0xC0 | (point >> 6));
            result += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            result += static_cast<char>(0xE0 | (point >> 12));
            result += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (point >> 18));
            result += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return result;
}

// Language (and territory or script, where they decide) to code page.
struct TLanguageCodePage {
    std::string_view Language;
    int CodePage;
};

constexpr TLanguageCodePage LanguageCodePages[] = {
    // Cyrillic
    {"ru", 1251},
    {"uk", 1251},
    {"be", 1251},
    {"bg", 1251},
    {"sr", 1251},
    {"mk", 1251},
    {"kk", 1251},
    {"ky", 1251},
    {"tt", 1251},
    {"mn", 1251},
    {"ba", 1251},
    {"tg", 1251},
    {"sah", 1251},
    // Central European
    {"pl", 1250},
    {"cs", 1250},
    {"sk", 1250},
    {"hu", 1250},
    {"sl", 1250},
    {"hr", 1250},
    {"ro", 1250},
    {"sq", 1250},
    {"bs", 1250},
    {"tk", 1250},
    // Greek, Turkish, Hebrew, Arabic, Baltic, Vietnamese, Thai
    {"el", 1253},
    {"tr", 1254},
    {"az", 1254},
    {"uz", 1254},
    {"he", 1255},
    {"iw", 1255},
    {"yi", 1255},
    {"ar", 1256},
    {"fa", 1256},
    {"ur", 1256},
    {"ps", 1256},
    {"ug", 1256},
    {"et", 1257},
    {"lv", 1257},
    {"lt", 1257},
    {"vi", 1258},
    {"th", 874},
    // East Asian double-byte
    {"ja", 932},
};

} // namespace

int AnsiCodePageForLocale(std::string_view Locale) {
    // language[_territory][.codeset][@modifier]
    const std::size_t languageEnd = Locale.find_first_of("_.@");
    std::string language(Locale.substr(0, languageEnd));
    for (char& c : language) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    std::string territory;
    if (languageEnd != std::string_view::npos && Locale[languageEnd] == '_') {
        const std::string_view rest = Locale.substr(languageEnd + 1);
        territory = std::string(rest.substr(0, rest.find_first_of(".@")));
        for (char& c : territory) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
    }
    const std::size_t at = Locale.find('@');
    const std::string_view modifier =
        at == std::string_view::npos ? std::string_view() : Locale.substr(at + 1);

    if (language == "zh") {
        return territory == "TW" || territory == "HK" || territory == "MO" ? 950 : 936;
    }
    if (language == "ko") {
        return 949;
    }
    // Serbian and Uzbek are written in Latin or Cyrillic letters.
    if (language == "sr" && modifier == "latin") {
        return 1250;
    }
    if (language == "uz" && modifier == "cyrillic") {
        return 1251;
    }
    for (const TLanguageCodePage& entry : LanguageCodePages) {
        if (entry.Language == language) {
            return entry.CodePage;
        }
    }
    // Western European languages, "C", "POSIX" and everything else.
    return 1252;
}

int LocaleAnsiCodePage() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return AnsiCodePageForLocale(value);
        }
    }
    return AnsiCodePageForLocale({});
}

int AnsiCodePage() {
    const std::optional<int> configured = ConfiguredCodePage();
#ifdef _WIN32
    // The system's own ANSI code page, as every other program shows text.
    return configured ? *configured : static_cast<int>(::GetACP());
#else
    return configured ? *configured : LocaleAnsiCodePage();
#endif
}

TCodePage::TCodePage(int CodePage) : fNumber(CodePage) {
    if (CodePage <= 0) {
        throw Exception("Code page " + std::to_string(CodePage) + " is not supported");
    }
    fCharset = CharsetOf(CodePage);
#ifdef _WIN32
    if (CodePage != CP_UTF8 && !::IsValidCodePage(static_cast<UINT>(CodePage))) {
        throw Exception("Code page " + std::to_string(CodePage) + " is not supported");
    }
    fTable = TableOf(CodePage);
#else
    {
        const TIconvHandle probe(fCharset);
        if (!probe.Valid()) {
            throw Exception("Code page " + std::to_string(CodePage) + " is not supported");
        }
    }
    fTable = TableOf(CodePage, fCharset);
#endif
}

std::u16string TCodePage::ToUtf16(std::span<const char> Bytes) const {
    if (fTable) {
        const auto* const bytes = reinterpret_cast<const unsigned char*>(Bytes.data());
        return std::u16string(TTableIterator(*fTable, bytes),
                              TTableIterator(*fTable, bytes + Bytes.size()));
    }
    TCodePageDecoder decoder(*this);
    return decoder.ToUtf16(Bytes, true);
}

std::size_t TCodePage::ToUtf16(std::span<const char> Bytes, std::span<char16_t> Out) const {
    if (Out.size() < Bytes.size()) {
        throw std::length_error("code page conversion: output shorter than its input");
    }
    if (fTable) {
        TableToUtf16(*fTable, reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size(),
                     Out.data());
        return Bytes.size();
    }
    const TWiped<std::u16string> text(ToUtf16(Bytes));
    std::copy(text->begin(), text->end(), Out.begin());
    return text->size();
}

std::string TCodePage::ToUtf8(std::span<const char> Bytes) const {
    if (fTable) {
        return TableToUtf8(*fTable, reinterpret_cast<const unsigned char*>(Bytes.data()),
                           Bytes.size());
    }
    TCodePageDecoder decoder(*this);
    return decoder.ToUtf8(Bytes, true);
}

#ifdef _WIN32
class TCodePageDecoder::TConverter {
public:
    explicit TConverter(int CodePage) : fCodePage(static_cast<UINT>(CodePage)) {
        CPINFO info{};
        if (CodePage != CP_UTF8 && !::GetCPInfo(fCodePage, &info)) {
            throw Exception("Code page conversion from " + CharsetOf(CodePage) +
                            " is not available");
        }
        fMaxCharSize = CodePage == CP_UTF8 ? 4 : info.MaxCharSize;
        // Stateful and 7-bit code pages take no flags at all.
        fFlags = (CodePage >= 50220 && CodePage <= 50229) || CodePage == 65000 || CodePage == 42 ||
                         (CodePage >= 57002 && CodePage <= 57011)
                     ? 0
                     : MB_ERR_INVALID_CHARS;
    }

    // Converts In, appending to Out. Without Last, an incomplete character at
    // the end is left unconverted and its byte count returned.
    std::size_t Convert(const char* In, std::size_t Size, bool Last, std::u16string& Out) {
        const auto* const bytes = reinterpret_cast<const unsigned char*>(In);
        // Where the last whole character ends; the bytes after it wait for
        // the next piece.
        std::size_t whole = Size;
        if (!Last) {
            std::size_t at = 0;
            while (at < Size) {
                const std::size_t length = CharLength(bytes + at, Size - at);
                if (length > Size - at) {
                    break;
                }
                at += length;
            }
            whole = at;
        }
        std::size_t used = Out.size();
        if (whole != 0 && whole <= static_cast<std::size_t>(INT_MAX)) {
            // All of it at once, which only fails on a byte that is no character.
            const int size =
                ::MultiByteToWideChar(fCodePage, fFlags, In, static_cast<int>(whole), nullptr, 0);
            if (size > 0) {
                Reserve(Out, used + static_cast<std::size_t>(size));
                ::MultiByteToWideChar(fCodePage, fFlags, In, static_cast<int>(whole),
                                      reinterpret_cast<wchar_t*>(Out.data() + used), size);
                Out.resize(used + static_cast<std::size_t>(size));
                return Size - whole;
            }
        }
        // One character at a time: U+FFFD stands for a byte that starts no
        // character, and for an incomplete character at the very end, and
        // conversion goes on after it. Without Last an incomplete character
        // at the end waits for the next piece.
        Reserve(Out, used + Size + 1);
        for (std::size_t at = 0; at < Size;) {
            const std::size_t length = CharLength(bytes + at, Size - at);
            if (length > Size - at && ValidStart(bytes + at, Size - at)) {
                if (!Last) {
                    Out.resize(used);
                    return Size - at;
                }
                Out[used++] = ReplacementCharacter;
                break;
            }
            std::array<wchar_t, 4> units{};
            const int size =
                length > Size - at
                    ? 0
                    : ::MultiByteToWideChar(fCodePage, fFlags, In + at, static_cast<int>(length),
                                            units.data(), static_cast<int>(units.size()));
            if (size <= 0) {
                Out[used++] = ReplacementCharacter;
                ++at;
                continue;
            }
            if (Out.size() < used + static_cast<std::size_t>(size) + (Size - at)) {
                Reserve(Out, used + static_cast<std::size_t>(size) + (Size - at));
            }
            for (int i = 0; i < size; ++i) {
                Out[used++] = static_cast<char16_t>(units[static_cast<std::size_t>(i)]);
            }
            SecureWipe(units.data(), sizeof(units));
            at += length;
        }
        Out.resize(used);
        return 0;
    }

private:
    // Whether the Left bytes at Bytes (fewer than their character needs)
    // may still become a character.
    bool ValidStart(const unsigned char* Bytes, std::size_t Left) const {
        if (fCodePage == CP_UTF8) {
            const unsigned char lead = Bytes[0];
            const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            for (std::size_t i = 1; i < Left; ++i) {
                const unsigned char bottom = i == 1 ? low : 0x80;
                const unsigned char top = i == 1 ? high : 0xBF;
                if (Bytes[i] < bottom || Bytes[i] > top) {
                    return false;
                }
            }
            return true;
        }
        if (fCodePage == 54936 && Left >= 3) {
            return Bytes[2] >= 0x81 && Bytes[2] <= 0xFE;
        }
        return true;
    }

    // The length of the character that starts at Bytes, as its first bytes
    // tell (more than Left when it is cut off).
    std::size_t CharLength(const unsigned char* Bytes, std::size_t Left) const {
        const unsigned char lead = Bytes[0];
        if (fCodePage == CP_UTF8) {
            return lead >= 0xF0 && lead <= 0xF4   ? 4
                   : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                                  : 1;
        }
        if (fCodePage == 54936) { // GB18030: two or four bytes after a lead byte
            if (lead < 0x81 || lead > 0xFE) {
                return 1;
            }
            return Left >= 2 && Bytes[1] >= 0x30 && Bytes[1] <= 0x39 ? 4 : 2;
        }
        if (fMaxCharSize == 2 && ::IsDBCSLeadByteEx(fCodePage, lead)) {
            return 2;
        }
        return 1;
    }

    UINT fCodePage;
    UINT fMaxCharSize = 1;
    DWORD fFlags = 0;
};
#else
class TCodePageDecoder::TConverter {
public:
    explicit TConverter(const std::string& Charset)
        : fHandle(Charset), fAsciiRuns(Charset == "UTF-8") {
        if (!fHandle.Valid()) {
            throw Exception("Code page conversion from " + Charset + " is not available");
        }
    }

    // Converts In, appending to Out. Without Last, an incomplete character at
    // the end is left unconverted and its byte count returned.
    std::size_t Convert(const char* In, std::size_t Size, bool Last, std::u16string& Out) {
        if (!fAsciiRuns) {
            return ConvertPiece(In, Size, Last, Out);
        }
        // In UTF-8 a byte below 0x80 is a character of its own and ends
        // whatever came before it: runs of them are widened here, and each
        // run of other bytes goes through iconv with the byte after it, so
        // iconv sees every sequence as it would in one call.
        const auto* const bytes = reinterpret_cast<const unsigned char*>(In);
        std::size_t at = 0;
        while (at < Size) {
            std::size_t end = at;
            while (end < Size && bytes[end] < 0x80) {
                ++end;
            }
            if (end > at) {
                const std::size_t used = Out.size();
                Reserve(Out, used + (end - at));
                for (std::size_t i = at; i < end; ++i) {
                    Out[used + (i - at)] = static_cast<char16_t>(bytes[i]);
                }
                at = end;
            }
            while (end < Size && bytes[end] >= 0x80) {
                ++end;
            }
            if (end == Size) {
                return at < Size ? ConvertPiece(In + at, Size - at, Last, Out) : 0;
            }
            ConvertPiece(In + at, end + 1 - at, false, Out);
            at = end + 1;
        }
        if (Last) {
            fHandle.Reset();
        }
        return 0;
    }

private:
    std::size_t ConvertPiece(const char* In, std::size_t Size, bool Last, std::u16string& Out) {
        char* inPtr = const_cast<char*>(In); // iconv does not write to its input
        std::size_t inLeft = Size;
        std::size_t used = Out.size();
        std::size_t carry = 0;
        for (;;) {
            // One byte never makes more than one UTF-16 unit; room to spare
            // keeps E2BIG rare, and it is handled all the same.
            if (Out.size() < used + inLeft + 8) {
                Reserve(Out, used + inLeft + 8);
            }
            char* const base = reinterpret_cast<char*>(Out.data() + used);
            char* outPtr = base;
            std::size_t outLeft = (Out.size() - used) * sizeof(char16_t);
            // With all input taken, the last piece flushes what a converter
            // may still hold back.
            const bool flushing = inLeft == 0;
            const std::size_t result =
                !flushing ? ::iconv(fHandle.Get(), &inPtr, &inLeft, &outPtr, &outLeft)
                : Last    ? ::iconv(fHandle.Get(), nullptr, nullptr, &outPtr, &outLeft)
                          : 0;
            const int error = errno;
            used += static_cast<std::size_t>(outPtr - base) / sizeof(char16_t);
            if (result != static_cast<std::size_t>(-1)) {
                if (flushing || (inLeft == 0 && !Last)) {
                    break;
                }
                continue;
            }
            if (error == E2BIG) {
                Reserve(Out, Out.size() * 2);
                continue;
            }
            if (error == EINVAL && !Last) {
                carry = inLeft;
                break;
            }
            // An invalid byte, or an incomplete character at the very end:
            // U+FFFD stands for it and conversion goes on after it.
            if (Out.size() < used + 1) {
                Reserve(Out, used + 1);
            }
            Out[used++] = ReplacementCharacter;
            fHandle.Reset();
            if (error == EINVAL) {
                inPtr += inLeft;
                inLeft = 0;
            } else if (inLeft > 0) {
                ++inPtr;
                --inLeft;
            } else {
                break; // the final flush failed: nothing is left to convert
            }
        }
        Out.resize(used);
        if (Last) {
            fHandle.Reset();
        }
        return carry;
    }

    TIconvHandle fHandle;
    bool fAsciiRuns;
};
#endif

TCodePageDecoder::TCodePageDecoder(const TCodePage& CodePage) : fCodePage(CodePage) {
    if (!fCodePage.fTable) {
#ifdef _WIN32
        fConverter = std::make_unique<TConverter>(fCodePage.fNumber);
#else
        fConverter = std::make_unique<TConverter>(fCodePage.fCharset);
#endif
    }
}

TCodePageDecoder::~TCodePageDecoder() = default;

std::u16string TCodePageDecoder::Convert(std::span<const char> Bytes, bool Last) {
    std::u16string out;
    if (fCarry->empty()) {
        const std::size_t carry = fConverter->Convert(Bytes.data(), Bytes.size(), Last, out);
        fCarry->assign(Bytes.data() + (Bytes.size() - carry), carry);
        return out;
    }
    // The carried start of a character goes before the new bytes.
    TWiped<std::string> joined(std::in_place);
    joined->reserve(fCarry->size() + Bytes.size());
    joined->append(*fCarry).append(Bytes.data(), Bytes.size());
    fCarry.Wipe();
    const std::size_t carry = fConverter->Convert(joined->data(), joined->size(), Last, out);
    fCarry->assign(joined->data() + (joined->size() - carry), carry);
    return out;
}

std::string TCodePageDecoder::ToUtf8(std::span<const char> Bytes, bool Last) {
    if (!fConverter) {
        return fCodePage.ToUtf8(Bytes);
    }
    const TWiped<std::u16string> text(Convert(Bytes, Last));
    return Utf16ToUtf8(*text);
}

std::u16string TCodePageDecoder::ToUtf16(std::span<const char> Bytes, bool Last) {
    if (!fConverter) {
        return fCodePage.ToUtf16(Bytes);
    }
    return Convert(Bytes, Last);
}

} // namespace vortelle

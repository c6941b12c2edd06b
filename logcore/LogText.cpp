#include "logcore/LogText.h"

#include "crypto/CryptBase.h"
#include "logcore/LogDocument.h"
#include "sysutil/CodePage.h"
#include "sysutil/File.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vortelle {

namespace {

// Index of the first CR or NUL in Data[From, Size), or Size. Four units are
// tested at a time: a lane is zero in v (NUL) or in v ^ CR (CR) exactly when
// the word has a zero lane, which the carry trick finds without branching.
std::size_t FindCrOrNul(const char16_t* Data, std::size_t From, std::size_t Size) noexcept {
    constexpr std::uint64_t kOnes = 0x0001000100010001u;
    constexpr std::uint64_t kHigh = 0x8000800080008000u;
    constexpr std::uint64_t kCRs = 0x000D000D000D000Du;
    const auto hasZeroLane = [](std::uint64_t Word) { return (Word - kOnes) & ~Word & kHigh; };
    for (; From + 4 <= Size; From += 4) {
        std::uint64_t word;
        std::memcpy(&word, Data + From, sizeof word);
        if ((hasZeroLane(word) | hasZeroLane(word ^ kCRs)) != 0) {
            break;
        }
    }
    for (; From < Size; ++From) {
        if (Data[From] == u'\r' || Data[From] == u'\0') {
            return From;
        }
    }
    return Size;
}

} // namespace

std::size_t MendMemoText(std::span<char16_t> Shown, bool& AfterCR) noexcept {
    char16_t* const data = Shown.data();
    const std::size_t size = Shown.size();
    if (size == 0) {
        return 0;
    }
    std::size_t in = 0;
    if (AfterCR && data[0] == u'\n') {
        // The LF of a CR LF pair split between pieces: the CR made the break.
        in = 1;
    }
    AfterCR = false;
    std::size_t out = 0;
    while (in < size) {
        // Text up to the next CR or NUL stays as it is (LF included); it only
        // moves down once a CR LF pair has shortened the text.
        const std::size_t next = FindCrOrNul(data, in, size);
        if (out != in) {
            std::memmove(data + out, data + in, (next - in) * sizeof(char16_t));
        }
        out += next - in;
        in = next;
        if (in == size) {
            break;
        }
        if (data[in] == u'\0') {
            data[out++] = kNulSymbol;
            ++in;
            continue;
        }
        data[out++] = u'\n';
        ++in;
        if (in == size) {
            AfterCR = true;
        } else if (data[in] == u'\n') {
            ++in;
        }
    }
    return out;
}

void MendMemoText(std::u16string& Shown) noexcept {
    bool afterCR = false;
    // Shortening within the capacity keeps the buffer: no copy is left behind.
    Shown.resize(MendMemoText(Shown, afterCR));
}

namespace {

const char* const kCapacityMessage = "Text exceeds memo capacity";

// The log goes through in pieces (a multiple of the cipher block): each piece
// is read, decrypted, converted and mended while it is in the cache, and no
// copy of the whole log is ever held. Each mended piece is handed to
// Take(Text); reading stops early when Take returns false.
static_assert(kLogPieceSize % 16 == 0);
template <class Take> void ForEachShownPiece(const TLogDocument& Document, Take&& Process) {
    // The same text as one conversion of the whole log. The plain bytes and a
    // single-byte code page's text go to buffers used again for each piece.
    const TCodePage& codePage = Document.CodePage();
    TCodePageDecoder decoder(codePage);
    TPlainBytes plain;
    TWiped<std::u16string> shown(std::in_place, codePage.IsSingleByte() ? kLogPieceSize : 0, u'\0');
    bool afterCR = false;
    const std::uint64_t size = Document.Size();
    for (std::uint64_t offset = 0; offset < size;) {
        const std::uint64_t end = std::min<std::uint64_t>(size, offset + kLogPieceSize);
        Document.ReadPlain(offset, end, plain);
        offset = end;
        const std::span<const char> bytes(reinterpret_cast<const char*>(plain.Data()),
                                          plain.Size());
        std::span<char16_t> piece;
        if (codePage.IsSingleByte()) {
            piece = std::span(*shown).first(codePage.ToUtf16(bytes, *shown));
        } else {
            shown = decoder.ToUtf16(bytes, end == size);
            piece = *shown;
        }
        const std::size_t length = MendMemoText(piece, afterCR);
        if (!Process(std::u16string_view(piece.data(), length))) {
            return;
        }
    }
}

} // namespace

TWiped<std::u16string> ReadLogText(const TLogDocument& Document, std::size_t MaxLength) {
    if (Document.Size() >= kReadAllLimit) {
        throw Exception("File \"" + DisplayName(Document.File().Path()) +
                        "\" is too large to view: logs of 2 GiB or more are not supported");
    }
    // Never more than the capacity and one unit: beyond it the log is
    // refused anyway.
    TWiped<std::u16string> text(std::in_place);
    text->reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(Document.Size(), static_cast<std::uint64_t>(MaxLength) + 1)));
    ForEachShownPiece(Document, [&](std::u16string_view Piece) {
        if (text->size() + Piece.size() > MaxLength) {
            throw Exception(kCapacityMessage);
        }
        text->append(Piece);
        return true;
    });
    return text;
}

std::optional<TWiped<std::u16string>> ReadMemoText(const TLogDocument& Document,
                                                   TMemoLimits Limits) {
    // Every unit of the text comes from at least one byte, and at most two
    // bytes make one unit in a code page of at most two bytes a character
    // (four in any): a log this large cannot fit.
    const std::uint64_t bytesPerUnit = Document.CodePage().IsSingleByte() ? 2 : 4;
    if (Document.Size() / bytesPerUnit > static_cast<std::uint64_t>(Limits.Text)) {
        return std::nullopt;
    }
    TWiped<std::u16string> text(std::in_place);
    text->reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(Document.Size(), static_cast<std::uint64_t>(Limits.Text) + 1)));
    bool fits = true;
    std::size_t lines = 1;
    std::size_t line = 0;
    ForEachShownPiece(Document, [&](std::u16string_view Piece) {
        if (text->size() + Piece.size() > Limits.Text) {
            fits = false;
            return false;
        }
        // The longest line: units since the last "\n", carried across pieces.
        for (std::size_t at = 0; at <= Piece.size();) {
            const std::size_t lf = std::min(Piece.find(u'\n', at), Piece.size());
            line += lf - at;
            if (line > Limits.Line) {
                fits = false;
                return false;
            }
            if (lf == Piece.size()) {
                break;
            }
            if (++lines > Limits.Lines) {
                fits = false;
                return false;
            }
            line = 0;
            at = lf + 1;
        }
        text->append(Piece);
        return true;
    });
    if (!fits) {
        return std::nullopt;
    }
    return std::optional<TWiped<std::u16string>>(std::move(text));
}

} // namespace vortelle

#include "app/LogText.h"

#include "app/LogFile.h"
#include "crypto/CryptBase.h"
#include "crypto/Encryption.h"
#include "crypto/SecureWipe.h"
#include "sysutil/CodePage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace vortelle {

namespace {

const char* const kCapacityMessage = "Text exceeds memo capacity";

// The log goes through in pieces (a multiple of the cipher block): each piece
// is read, decrypted in place, converted and mended while it is in the cache,
// and no copy of the whole file is ever held.
constexpr std::size_t kPieceSize = kLogPieceSize;
static_assert(kPieceSize % 16 == 0);

// The piece buffer holds plain text: it is wiped before it is freed.
class TPieceBuffer {
public:
    TPieceBuffer() : fBytes(std::make_unique<std::uint8_t[]>(kPieceSize)) {}
    ~TPieceBuffer() { SecureWipe(fBytes.get(), kPieceSize); }
    TPieceBuffer(const TPieceBuffer&) = delete;
    TPieceBuffer& operator=(const TPieceBuffer&) = delete;
    std::uint8_t* get() const noexcept { return fBytes.get(); }

private:
    std::unique_ptr<std::uint8_t[]> fBytes;
};

// Reads and decrypts the log piece by piece, in place, handing each piece's
// plain bytes to Take(Data, Size, ReadSoFar, Last); stops early when Take
// returns false.
template <class Take> void ForEachPlainPiece(const TLogFile& File, Take&& Process) {
    const std::uint64_t size = File.Size();
    // The same decryption as DecryptData(Data, "", "", "SHA1") over the whole file.
    TLogDecryptor decryptor(ByteString(), ByteString(), "SHA1");
    const TPieceBuffer piece;
    for (std::uint64_t offset = 0; offset < size;) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, size - offset));
        if (File.ReadAt(offset, piece.get(), count) != count) {
            throw EReadError("Stream read error");
        }
        offset += count;
        const bool last = offset == size;
        // In place: every piece but the last is whole blocks, so the
        // decryptor never holds bytes back between pieces.
        std::size_t plain = decryptor.Update(piece.get(), count, piece.get());
        if (last) {
            plain += decryptor.Finish(piece.get() + plain);
        }
        if (!Process(static_cast<const std::uint8_t*>(piece.get()), plain, offset, last)) {
            return;
        }
    }
}

// Reads, decrypts, converts and mends the log piece by piece, handing each
// mended piece to Take(Data, Length); stops early when Take returns false.
template <class Take> void ForEachShownPiece(const TLogFile& File, int CodePage, Take&& Process) {
    // The same text as one conversion of the whole log.
    TCodePageDecoder decoder{TCodePage(CodePage)};
    bool afterCR = false;
    ForEachPlainPiece(File, [&](const std::uint8_t* Data, std::size_t Size, std::uint64_t,
                                bool Last) {
        std::u16string shown = decoder.ToUtf16({reinterpret_cast<const char*>(Data), Size}, Last);
        const std::size_t length = MendMemoText(shown, afterCR);
        const bool more = Process(reinterpret_cast<const QChar*>(shown.data()), length);
        SecureWipeContainer(shown);
        return more;
    });
}

} // namespace

QString ReadLogText(const TLogFile& File, int CodePage, std::size_t MaxLength) {
    File.CheckReadAllLimit();
    QString text;
    // Wiped should the log be refused or a read fail; moved out otherwise.
    const TTextWiper wiper(text);
    // Never more than the capacity and one character: beyond it the log is
    // refused anyway.
    text.reserve(static_cast<qsizetype>(
        std::min<std::uint64_t>(File.Size(), static_cast<std::uint64_t>(MaxLength) + 1)));
    ForEachShownPiece(File, CodePage, [&](const QChar* Data, std::size_t Length) {
        if (static_cast<std::size_t>(text.size()) + Length > static_cast<std::size_t>(MaxLength)) {
            throw Exception(kCapacityMessage);
        }
        text.append(Data, static_cast<qsizetype>(Length));
        return true;
    });
    QString result = std::move(text);
    return result;
}

QString ReadLogText(const QString& FileName, int CodePage, std::size_t MaxLength) {
    const TLogFile file(FileName);
    return ReadLogText(file, CodePage, MaxLength);
}

std::optional<QString> ReadMemoText(const TLogFile& File, int CodePage, TMemoLimits Limits) {
    // Every unit of the text comes from at least one byte, and at most two
    // bytes make one unit in a code page of at most two bytes a character
    // (four in any): a file this large cannot fit.
    const std::uint64_t bytesPerUnit = TCodePage(CodePage).IsSingleByte() ? 2 : 4;
    if (File.Size() / bytesPerUnit > static_cast<std::uint64_t>(Limits.Text)) {
        return std::nullopt;
    }
    QString text;
    const TTextWiper wiper(text);
    text.reserve(static_cast<qsizetype>(
        std::min<std::uint64_t>(File.Size(), static_cast<std::uint64_t>(Limits.Text) + 1)));
    bool fits = true;
    std::size_t lines = 1;
    std::size_t line = 0;
    ForEachShownPiece(File, CodePage, [&](const QChar* Data, std::size_t Length) {
        if (static_cast<std::size_t>(text.size()) + Length > Limits.Text) {
            fits = false;
            return false;
        }
        // The longest line: units since the last "\n", carried across pieces.
        const std::u16string_view piece(reinterpret_cast<const char16_t*>(Data), Length);
        for (std::size_t at = 0; at <= piece.size();) {
            const std::size_t lf = std::min(piece.find(u'\n', at), piece.size());
            line += lf - at;
            if (line > Limits.Line) {
                fits = false;
                return false;
            }
            if (lf == piece.size()) {
                break;
            }
            if (++lines > Limits.Lines) {
                fits = false;
                return false;
            }
            line = 0;
            at = lf + 1;
        }
        text.append(Data, static_cast<qsizetype>(Length));
        return true;
    });
    if (!fits) {
        return std::nullopt;
    }
    std::optional<QString> result(std::move(text));
    return result;
}

void WipeText(QString& Shown) noexcept {
    if (!Shown.isEmpty() && Shown.isDetached()) {
        SecureWipe(Shown.data(), static_cast<std::size_t>(Shown.size()) * sizeof(QChar));
    }
    Shown = QString();
}

} // namespace vortelle

#include "app/LogText.h"

#include "app/LogFile.h"
#include "crypto/CryptBase.h"
#include "crypto/Encryption.h"
#include "crypto/SecureWipe.h"
#include "sysutil/CodePage.h"

#include <cstdint>

namespace vortelle {

std::size_t MendMemoText(char16_t* Data, std::size_t Size, bool& AfterCR) noexcept {
    std::size_t out = 0;
    bool afterCR = AfterCR;
    for (std::size_t i = 0; i < Size; ++i) {
        const char16_t c = Data[i];
        if (c == u'\n' && afterCR) {
            // The LF of a CR LF pair: the CR already made the break.
            afterCR = false;
            continue;
        }
        afterCR = c == u'\r';
        if (c == u'\r') {
            Data[out++] = u'\n';
        } else if (c == u'\0') {
            Data[out++] = kNulSymbol;
        } else {
            Data[out++] = c;
        }
    }
    AfterCR = afterCR;
    return out;
}

void MendMemoText(QString& Shown) {
    bool afterCR = false;
    // data() detaches, so a shared copy of the text is never changed.
    const std::size_t size = MendMemoText(reinterpret_cast<char16_t*>(Shown.data()),
                                          static_cast<std::size_t>(Shown.size()), afterCR);
    Shown.truncate(static_cast<qsizetype>(size));
}

namespace {

const char* const kCapacityMessage = "Text exceeds memo capacity";

// Wipes the decrypted log when it goes out of scope, on every path.
class TWipedBytes {
public:
    explicit TWipedBytes(ByteString Bytes) : fBytes(std::move(Bytes)) {}
    ~TWipedBytes() { SecureWipe(fBytes.data(), fBytes.size()); }
    TWipedBytes(const TWipedBytes&) = delete;
    TWipedBytes& operator=(const TWipedBytes&) = delete;
    const ByteString& get() const noexcept { return fBytes; }

private:
    ByteString fBytes;
};

} // namespace

QString ReadLogText(const QString& FileName, int CodePage, qsizetype MaxLength) {
    ByteString data;
    {
        TLogFile file(FileName);
        const std::uint64_t size = file.Size();
        file.CheckReadAllLimit();
        // Neither a code page nor the mending of line breaks makes one UTF-16
        // unit out of more than four bytes, so a file longer than four times the
        // capacity cannot fit: refuse it before reading it into memory.
        if (size / 4 > static_cast<std::uint64_t>(MaxLength)) {
            throw Exception(kCapacityMessage);
        }
        data = file.ReadAll();
    }
    const TWipedBytes plain(DecryptData(data, ByteString(), ByteString(), "SHA1"));
    ByteString().swap(data);

    QString text = TCodePage(CodePage).ToUtf16(plain.get().data(), plain.get().size());
    MendMemoText(text);
    if (text.size() > MaxLength) {
        throw Exception(kCapacityMessage);
    }
    return text;
}

} // namespace vortelle

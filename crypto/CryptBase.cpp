/*
 * Implements the shared behaviour of the component, hash and cipher bases, together with Base64.
 * The string, text and stream calls turn their input into bytes and hand them to the virtual
 * Update, Encrypt or Decrypt, with ciphers working in place on a buffer. TBlockCipher routes
 * Encrypt and Decrypt by chaining mode, while its string calls go straight to 8-bit CFB. Keying
 * from a pass phrase hashes it first and passes the digest to the virtual Init, so the concrete
 * cipher's own key setup runs.
 */
#include "crypto/CryptBase.h"

#include "crypto/PieceLoop.h"
#include "crypto/SecureWipe.h"
#include "crypto/Streams.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vortelle {

namespace {

constexpr const char* kInvalidKeySize = "Invalid key size";
constexpr const char* kDigestMemory = "Unable to allocate sufficient memory for hash digest";

// Null means no hook. It is shared by all ciphers and atomic, so it can be changed while ciphers
// are being destroyed on other threads.
std::atomic<testing_seam::TCipherDestroyHook> gDestroyHook{nullptr};

// UTF-16 code units as little-endian bytes.
ByteString Utf16LeBytes(const Text& Str) {
    ByteString bytes(Str.size() * 2, '\0');
    for (std::size_t i = 0; i < Str.size(); ++i) {
        bytes[2 * i] = static_cast<char>(Str[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(Str[i] >> 8);
    }
    return bytes;
}

// An odd last byte is dropped: 5 bytes give 2 code units. The casts to uint8_t stop a negative
// char from spreading its sign bits into the other half of the unit.
Text TextFromUtf16LeBytes(const ByteString& Bytes) {
    Text text(Bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(static_cast<std::uint8_t>(Bytes[2 * i]) |
                                        static_cast<std::uint8_t>(Bytes[2 * i + 1]) << 8);
    }
    return text;
}

// Fit for ASCII only, such as Base64 output; where char is signed, a byte of 0x80 or more would
// widen to 0xFF80 or above.
Text WidenAscii(const ByteString& Str) {
    return Text(Str.begin(), Str.end());
}

// Plain truncation would turn U+0141 into 'A' (0x41), a valid Base64 digit, so such units become
// 0x7F instead.
ByteString NarrowAscii(const Text& Str) {
    ByteString out;
    out.reserve(Str.size());
    for (const char16_t c : Str) {
        // Anything outside ASCII is not Base64 and is skipped by the decoder.
        out.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');
    }
    return out;
}

// Feeds Size bytes in pieces the 32-bit Update can take.
void UpdateInPieces(THash& Hash, const char* Data, std::size_t Size) {
    ForEachPiece(
        Size, [&](std::size_t Offset, std::uint32_t Count) { Hash.Update(Data + Offset, Count); });
}

} // namespace

// ---- TComponent -------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) : fOwner(AOwner) {
    // If a derived constructor throws later, this base's destructor still runs and takes the
    // pointer out of the owner's list again.
    if (fOwner != nullptr) {
        fOwner->fComponents.push_back(this);
    }
}

TComponent::~TComponent() {
    // Owned components are destroyed last-created first; each one removes
    // itself from this list as it goes.
    while (!fComponents.empty()) {
        delete fComponents.back();
    }
    if (fOwner != nullptr) {
        // A component may be deleted before its owner, as the temporary hash in InitFromDigest is;
        // without this removal the owner would delete it a second time.
        auto& siblings = fOwner->fComponents;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

// ---- THash ------------------------------------------------------------------

void THash::UpdateStream(TStream& Stream, std::uint64_t Size) {
    constexpr std::size_t kChunk = 8192;
    TWiped<std::array<std::uint8_t, kChunk>> buffer;
    // A Size of 20000 makes two reads of 8192 bytes here and one of 3616 below. Only the n bytes
    // that Read reports are hashed, so a stream that ends early gives the digest of what it held.
    for (std::uint64_t i = 0; i < Size / kChunk; ++i) {
        const std::size_t n = Stream.Read(buffer->data(), kChunk);
        Update(buffer->data(), static_cast<std::uint32_t>(n));
    }
    if (const std::size_t rest = Size % kChunk; rest != 0) {
        const std::size_t n = Stream.Read(buffer->data(), rest);
        Update(buffer->data(), static_cast<std::uint32_t>(n));
    }
}

void THash::UpdateStr(const ByteString& Str) {
    UpdateInPieces(*this, Str.data(), Str.size());
}

void THash::UpdateUnicodeStr(const Text& Str) {
    const TWiped<ByteString> bytes(Utf16LeBytes(Str));
    UpdateInPieces(*this, bytes->data(), bytes->size());
}

// ---- TCipher ----------------------------------------------------------------

void TCipher::Init(const void* /*Key*/, std::uint32_t Size, const void* /*InitVector*/) {
    // Burn is virtual, so the concrete cipher clears its own key material too, and this happens
    // before the size check can throw.
    if (fInitialized) {
        Burn();
    }
    // A class that leaves MaxKeySize() at -1 gets 4294967295 here, so no real size exceeds the
    // limit.
    const std::uint32_t max = static_cast<std::uint32_t>(MaxKeySize());
    if (Size == 0 || Size % 4 != 0 || Size > max) {
        throw ECipher(kInvalidKeySize);
    }
    fInitialized = true;
}

void TCipher::Burn() {
    fInitialized = false;
}

// The hook is called whether or not there was a key to burn. As this is noexcept, an exception
// from Burn or from the hook ends the program.
void TCipher::BurnAsDestroyed() noexcept {
    if (fInitialized) {
        Burn();
    }
    if (const auto hook = gDestroyHook.load()) {
        hook(*this);
    }
}

// Str itself stays unchanged because a copy is encrypted. Input and output are the same buffer
// here and in the other string and stream calls, so every Encrypt and Decrypt override must accept
// that.
ByteString TCipher::EncryptString(const ByteString& Str) {
    ByteString data = Str;
    Encrypt(data.data(), data.data(), static_cast<std::uint32_t>(data.size()));
    return Base64Encode(data);
}

ByteString TCipher::DecryptString(const ByteString& Str) {
    ByteString data = Base64Decode(Str);
    Decrypt(data.data(), data.data(), static_cast<std::uint32_t>(data.size()));
    return data;
}

Text TCipher::EncryptUnicodeString(const Text& Str) {
    ByteString data = Utf16LeBytes(Str);
    Encrypt(data.data(), data.data(), static_cast<std::uint32_t>(data.size()));
    return WidenAscii(Base64Encode(data));
}

Text TCipher::DecryptUnicodeString(const Text& Str) {
    // The plain bytes are wiped once they are text.
    TWiped<ByteString> data(Base64Decode(NarrowAscii(Str)));
    Decrypt(data->data(), data->data(), static_cast<std::uint32_t>(data->size()));
    return TextFromUtf16LeBytes(*data);
}

void TCipher::InitFromDigest(const void* Key, std::size_t Size, const THashClass& HashType) {
    // Done before the try block, so the old key is gone even when hashing fails.
    if (fInitialized) {
        Burn();
    }
    try {
        const std::int32_t hashBits = HashType.GetHashSize();
        // max() keeps a hash size of -1 from turning into a huge length. Such a size then reaches
        // Init as 4294967295 bits, which is not a multiple of 4.
        TWiped<std::vector<std::uint8_t>> digest(
            std::in_place, static_cast<std::size_t>(std::max(hashBits, 0)) / 8);
        {
            // Owned by this cipher while it lives, freed at once after use.
            std::unique_ptr<THash> hash(HashType.Create(this));
            hash->Init();
            UpdateInPieces(*hash, static_cast<const char*>(Key), Size);
            hash->Final(digest->data());
        }
        // A 512-bit digest with a 256-bit limit uses its first 32 bytes; a 160-bit digest with the
        // same limit asks for a 160-bit key.
        const std::uint32_t bits = static_cast<std::uint32_t>(std::min(hashBits, MaxKeySize()));
        Init(digest->data(), bits, nullptr);
        SecureFill(digest->data(), 0xFF, digest->size());
    } catch (...) {
        // Init's "Invalid key size" and errors from the hash also end up here, so the message does
        // not tell a caller which step failed.
        throw ECipher(kDigestMemory);
    }
}

void TCipher::InitStr(const ByteString& Key, const THashClass& HashType) {
    InitFromDigest(Key.data(), Key.size(), HashType);
}

void TCipher::InitUnicodeStr(const Text& Key, const THashClass& HashType) {
    const TWiped<ByteString> bytes(Utf16LeBytes(Key));
    InitFromDigest(bytes->data(), bytes->size(), HashType);
}

namespace {

template <class Operation>
std::uint64_t ProcessStream(TStream& InStream, TStream& OutStream, std::uint64_t Size,
                            Operation Process) {
    // A multiple of 16, so full reads keep 128-bit blocks whole from one chunk to the next. A Size
    // of 20000000 is handled as 8388608, 8388608 and 3222784 bytes.
    constexpr std::size_t kChunk = 8388608;
    TWiped<std::vector<std::uint8_t>> buffer(
        std::in_place, static_cast<std::size_t>(std::min<std::uint64_t>(Size, kChunk)));
    std::uint64_t done = 0;
    while (done < Size) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(Size - done, kChunk));
        const std::size_t got = InStream.Read(buffer->data(), want);
        // The stream ended before Size bytes; the caller sees this only from a returned count
        // smaller than Size.
        if (got == 0) {
            break;
        }
        Process(buffer->data(), static_cast<std::uint32_t>(got));
        OutStream.Write(buffer->data(), got);
        done += got;
    }
    return done;
}

} // namespace

std::uint64_t TCipher::EncryptStream(TStream& InStream, TStream& OutStream, std::uint64_t Size) {
    return ProcessStream(InStream, OutStream, Size,
                         [this](std::uint8_t* Data, std::uint32_t n) { Encrypt(Data, Data, n); });
}

std::uint64_t TCipher::DecryptStream(TStream& InStream, TStream& OutStream, std::uint64_t Size) {
    return ProcessStream(InStream, OutStream, Size,
                         [this](std::uint8_t* Data, std::uint32_t n) { Decrypt(Data, Data, n); });
}

std::uint32_t TCipher::PartialEncryptStream(TMemoryStream& AStream, std::uint32_t Size) {
    // The minimum is taken as size_t so that a long stream's size is not cut to 32 bits before the
    // comparison. The result is at most 16384: a Size of 20000 on a 5000-byte stream gives 5000.
    const auto n = static_cast<std::uint32_t>(
        std::min<std::size_t>({Size, std::size_t{16384}, AStream.Size()}));
    Encrypt(AStream.Memory(), AStream.Memory(), n);
    return n;
}

// Pass the same Size as for encryption, so that exactly the encrypted prefix is restored and the
// bytes after it stay as they are.
std::uint32_t TCipher::PartialDecryptStream(TMemoryStream& AStream, std::uint32_t Size) {
    const auto n = static_cast<std::uint32_t>(
        std::min<std::size_t>({Size, std::size_t{16384}, AStream.Size()}));
    Decrypt(AStream.Memory(), AStream.Memory(), n);
    return n;
}

// ---- TBlockCipher -----------------------------------------------------------

void TBlockCipher::Encrypt(const void* Indata, void* Outdata, std::uint32_t Size) {
    // There is no default case, so a mode added to TCipherMode needs a case here and in Decrypt;
    // without one the output stays untouched and no error is raised.
    switch (fCipherMode) {
    case TCipherMode::cmCBC:
        EncryptCBC(Indata, Outdata, Size);
        break;
    case TCipherMode::cmCFB8bit:
        EncryptCFB8bit(Indata, Outdata, Size);
        break;
    case TCipherMode::cmCFBblock:
        EncryptCFBblock(Indata, Outdata, Size);
        break;
    case TCipherMode::cmOFB:
        EncryptOFB(Indata, Outdata, Size);
        break;
    case TCipherMode::cmCTR:
        EncryptCTR(Indata, Outdata, Size);
        break;
    }
}

void TBlockCipher::Decrypt(const void* Indata, void* Outdata, std::uint32_t Size) {
    switch (fCipherMode) {
    case TCipherMode::cmCBC:
        DecryptCBC(Indata, Outdata, Size);
        break;
    case TCipherMode::cmCFB8bit:
        DecryptCFB8bit(Indata, Outdata, Size);
        break;
    case TCipherMode::cmCFBblock:
        DecryptCFBblock(Indata, Outdata, Size);
        break;
    case TCipherMode::cmOFB:
        DecryptOFB(Indata, Outdata, Size);
        break;
    case TCipherMode::cmCTR:
        DecryptCTR(Indata, Outdata, Size);
        break;
    }
}

// 8-bit CFB works byte by byte, so text of any length needs no padding and the data keeps its
// length until Base64. Decryption must start from the chaining value that encryption started from.
ByteString TBlockCipher::EncryptString(const ByteString& Str) {
    ByteString data = Str;
    EncryptCFB8bit(data.data(), data.data(), static_cast<std::uint32_t>(data.size()));
    return Base64Encode(data);
}

ByteString TBlockCipher::DecryptString(const ByteString& Str) {
    ByteString data = Base64Decode(Str);
    DecryptCFB8bit(data.data(), data.data(), static_cast<std::uint32_t>(data.size()));
    return data;
}

Text TBlockCipher::EncryptUnicodeString(const Text& Str) {
    ByteString data = Utf16LeBytes(Str);
    EncryptCFB8bit(data.data(), data.data(), static_cast<std::uint32_t>(data.size()));
    return WidenAscii(Base64Encode(data));
}

Text TBlockCipher::DecryptUnicodeString(const Text& Str) {
    // The plain bytes are wiped once they are text.
    TWiped<ByteString> data(Base64Decode(NarrowAscii(Str)));
    DecryptCFB8bit(data->data(), data->data(), static_cast<std::uint32_t>(data->size()));
    return TextFromUtf16LeBytes(*data);
}

// ---- Base64 -----------------------------------------------------------------

namespace {
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet at compile time. The mark for other characters is -1 because 0 is the value
// of 'A'; '=' is marked -1 as well.
constexpr std::array<std::int8_t, 256> MakeBase64Values() {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values) {
        v = -1;
    }
    for (int i = 0; i < 64; ++i) {
        values[static_cast<std::uint8_t>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}
constexpr auto kBase64Values = MakeBase64Values();
} // namespace

ByteString Base64Encode(const ByteString& Data) {
    ByteString out;
    // Rounds up to whole groups: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
    out.reserve((Data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= Data.size(); i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu". v has 24 bits,
        // so the top digit needs no mask.
        const std::uint32_t v = static_cast<std::uint8_t>(Data[i]) << 16 |
                                static_cast<std::uint8_t>(Data[i + 1]) << 8 |
                                static_cast<std::uint8_t>(Data[i + 2]);
        out += kBase64Alphabet[v >> 18];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    if (const std::size_t rest = Data.size() - i; rest != 0) {
        // Missing bytes count as zero bits: "M" is 0x4D0000, giving 19, 16 and two pads, "TQ==";
        // "Ma" gives "TWE=".
        std::uint32_t v = static_cast<std::uint8_t>(Data[i]) << 16;
        if (rest == 2) {
            v |= static_cast<std::uint8_t>(Data[i + 1]) << 8;
        }
        out += kBase64Alphabet[v >> 18];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

ByteString Base64Decode(const ByteString& Data) {
    ByteString out;
    // Only an estimate: 7 characters without padding reserve 3 bytes but decode to 5, and the
    // string grows as needed.
    out.reserve(Data.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : Data) {
        if (c == '=') {
            break;
        }
        const std::int8_t v = kBase64Values[static_cast<std::uint8_t>(c)];
        // Line breaks and blanks inside the text are passed over without disturbing the group
        // being collected.
        if (v < 0) {
            continue;
        }
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            // The cast to char keeps the low 8 bits, so the shifted values need no mask.
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // Handles a last group cut short by '=' or by the end of the input. Two digits hold 12 bits,
    // of which the low 4 are dropped: "TQ" is 0x4D0 and gives 0x4D, "M". Three digits hold 18 bits
    // and lose 2: "TWE" is 0x13584 and gives "Ma". A single digit has only 6 bits, less than a
    // byte, and is ignored.
    if (count == 2) {
        out += static_cast<char>(bits >> 4);
    } else if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2);
    }
    return out;
}

namespace testing_seam {
// Replaces any earlier hook for the whole process; pass null to turn it off.
void SetCipherDestroyHook(TCipherDestroyHook Hook) noexcept {
    gDestroyHook.store(Hook);
}
} // namespace testing_seam

} // namespace vortelle

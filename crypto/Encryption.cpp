#include "crypto/Encryption.h"

#include "crypto/Md5.h"
#include "crypto/SecureWipe.h"
#include "crypto/Sha1.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vortelle {

namespace {

std::mutex gSourceMutex;
TPassphraseSource gSource;

// A byte string that is wiped when it goes out of scope: pass phrases and
// derived keys.
class TSecretBytes {
public:
    TSecretBytes() = default;
    explicit TSecretBytes(ByteString Bytes) : fBytes(std::move(Bytes)) { WipeMovedFrom(Bytes); }
    ~TSecretBytes() { SecureWipe(fBytes.data(), fBytes.size()); }
    TSecretBytes(const TSecretBytes&) = delete;
    TSecretBytes& operator=(const TSecretBytes&) = delete;
    TSecretBytes& operator=(ByteString Bytes) {
        SecureWipe(fBytes.data(), fBytes.size());
        fBytes = std::move(Bytes);
        WipeMovedFrom(Bytes);
        return *this;
    }
    const ByteString& get() const noexcept { return fBytes; }

private:
    // A short string lives inside the string object and is copied, not
    // moved: the moved-from object still holds its bytes.
    static void WipeMovedFrom(ByteString& Bytes) {
        Bytes.resize(Bytes.capacity());
        SecureWipe(Bytes.data(), Bytes.size());
    }

    ByteString fBytes;
};

template <class THashType> ByteString Digest(const ByteString& S, bool AsHex) {
    constexpr std::size_t kSize = static_cast<std::size_t>(THashType::GetHashSize()) / 8;
    std::uint8_t digest[kSize];
    {
        THashType hash;
        hash.Init();
        hash.UpdateStr(S);
        hash.Final(digest);
    }
    ByteString result;
    if (AsHex) {
        // Room up front: a growing string would free copies without wiping.
        result.reserve(2 * kSize);
        for (const std::uint8_t b : digest) {
            result += ByteToHex(b, 2);
        }
    } else {
        result.assign(reinterpret_cast<const char*>(digest), kSize);
    }
    SecureWipeObject(digest);
    return result;
}

// Creates and keys the cipher exactly as DecryptData does. The cipher burns
// itself when destroyed, on every path.
std::unique_ptr<TRijndael> MakeLogCipher(const ByteString& Key, const ByteString& IV,
                                         const ByteString& HashName) {
    TSecretBytes passphrase(Key.empty() ? DefaultPassphrase() : Key);
    TSecretBytes key;
    if (HashName == "MD5") {
        key = MD5Digest(passphrase.get(), false);
    } else if (HashName == "SHA1") {
        key = SHA1Digest(passphrase.get(), false);
    } else {
        key = passphrase.get();
    }
    if (!IV.empty() && IV.size() < TBlockCipher128::kBlockBytes) {
        throw ECipher("Invalid initialization vector size");
    }
    auto cipher = std::make_unique<TRijndael>();
    // A key of more than 32 bytes overflows the 32-bit bit count check only
    // beyond 512 MiB; clamp so any such key is refused as too large.
    const std::size_t bits = std::min<std::size_t>(key.get().size(), 0x10000000) * 8;
    cipher->Init(key.get().data(), static_cast<std::uint32_t>(bits),
                 IV.empty() ? nullptr : IV.data());
    return cipher;
}

// Runs Operation over Data in pieces of whole blocks that the 32-bit size of
// the cipher operations can take; splitting at block boundaries gives the
// same bytes as one call.
template <class Operation>
void InPieces(const ByteString& Data, ByteString& Result, Operation Process) {
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t done = 0;
    do {
        const std::size_t n = std::min(Data.size() - done, kPiece);
        Process(Data.data() + done, Result.data() + done, static_cast<std::uint32_t>(n));
        done += n;
    } while (done < Data.size());
}

} // namespace

void SetDefaultPassphraseSource(TPassphraseSource Source) {
    const std::lock_guard lock(gSourceMutex);
    gSource = std::move(Source);
}

ByteString DefaultPassphrase() {
    TPassphraseSource source;
    {
        const std::lock_guard lock(gSourceMutex);
        source = gSource;
    }
    if (!source) {
        throw Exception("No default pass phrase is configured");
    }
    return source();
}

ByteString DecryptData(const ByteString& Data, const ByteString& Key, const ByteString& IV,
                       const ByteString& HashName) {
    auto cipher = MakeLogCipher(Key, IV, HashName);
    ByteString result(Data.size(), '\0');
    InPieces(Data, result,
             [&](const char* In, char* Out, std::uint32_t n) { cipher->Decrypt(In, Out, n); });
    return result;
}

ByteString EncryptData(const ByteString& Data, const ByteString& Key, const ByteString& IV,
                       const ByteString& HashName) {
    auto cipher = MakeLogCipher(Key, IV, HashName);
    ByteString result(Data.size(), '\0');
    InPieces(Data, result,
             [&](const char* In, char* Out, std::uint32_t n) { cipher->Encrypt(In, Out, n); });
    return result;
}

ByteString MD5Digest(const ByteString& S, bool AsHex) {
    return Digest<TMd5>(S, AsHex);
}

ByteString SHA1Digest(const ByteString& S, bool AsHex) {
    return Digest<TSha1>(S, AsHex);
}

ByteString ByteToHex(std::uint8_t Value, std::uint8_t Digits) {
    ByteString result;
    std::uint32_t v = Value;
    if (v != 0) {
        for (;;) {
            const std::int32_t nibble = static_cast<std::int32_t>(v & 0xF);
            const ByteString digit = nibble < 10
                                         ? IntToAnsiStr(nibble)
                                         : ByteString(1, static_cast<char>('A' + nibble - 10));
            result.insert(0, digit);
            if (v < 16) {
                break;
            }
            v >>= 4;
        }
    }
    if (result.size() < Digits) {
        result.insert(0, Digits - result.size(), '0');
    }
    return result;
}

ByteString IntToAnsiStr(std::int32_t Value) {
    return std::to_string(Value);
}

// ---- TLogDecryptor ----------------------------------------------------------

TLogDecryptor::TLogDecryptor(const ByteString& Key, const ByteString& IV,
                             const ByteString& HashName)
    : fCipher(MakeLogCipher(Key, IV, HashName)) {}

TLogDecryptor::~TLogDecryptor() {
    SecureWipeObject(fPending);
}

std::size_t TLogDecryptor::Update(const std::uint8_t* In, std::size_t Size, std::uint8_t* Out) {
    if (fFinished) {
        throw Exception("The log decryptor has already finished");
    }
    constexpr std::size_t kBlock = TBlockCipher128::kBlockBytes;
    std::size_t written = 0;
    if (fPendingSize != 0) {
        const std::size_t take = std::min(Size, kBlock - fPendingSize);
        std::memcpy(fPending + fPendingSize, In, take);
        fPendingSize += take;
        In += take;
        Size -= take;
        if (fPendingSize < kBlock) {
            return 0;
        }
        fCipher->Decrypt(fPending, Out, kBlock);
        fPendingSize = 0;
        written = kBlock;
    }
    // Whole blocks go straight through, in pieces the 32-bit size can take.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t whole = Size - Size % kBlock;
    while (whole != 0) {
        const std::size_t n = std::min(whole, kPiece);
        fCipher->Decrypt(In, Out + written, static_cast<std::uint32_t>(n));
        In += n;
        written += n;
        Size -= n;
        whole -= n;
    }
    std::memcpy(fPending, In, Size);
    fPendingSize = Size;
    return written;
}

std::size_t TLogDecryptor::Finish(std::uint8_t* Out) {
    if (fFinished) {
        throw Exception("The log decryptor has already finished");
    }
    fFinished = true;
    const std::size_t n = fPendingSize;
    if (n != 0) {
        fCipher->Decrypt(fPending, Out, static_cast<std::uint32_t>(n));
    }
    SecureWipeObject(fPending);
    fPendingSize = 0;
    fCipher.reset();
    return n;
}

} // namespace vortelle

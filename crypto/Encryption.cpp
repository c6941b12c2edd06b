/*
 * Decrypts and encrypts whole logs held in memory, decrypts a log that arrives in pieces, and
 * turns digests and bytes into text. Both decryption paths get their key from DeriveLogKey and
 * load it into a TRijndael, whose chaining value runs on from call to call, so ciphertext must be
 * passed in log order. The one-shot functions let an empty key mean the configured pass phrase;
 * the streaming class uses its pass phrase as given. The installed source is the only state the
 * free functions share, and a mutex guards it.
 */
#include "crypto/Encryption.h"

#include "crypto/LogKey.h"
#include "crypto/Md5.h"
#include "crypto/PieceLoop.h"
#include "crypto/Sha1.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace vortelle {

namespace {

constexpr const char* kFinished = "The log decryptor has already finished";
constexpr const char* kNoRoom = "No room for the plain bytes of the log decryptor";

std::mutex gSourceMutex;
TPassphraseSource gSource;

template <class THashType> ByteString Digest(const ByteString& S, bool AsHex) {
    constexpr std::size_t kSize = static_cast<std::size_t>(THashType::GetHashSize()) / 8;
    TWiped<std::array<std::uint8_t, kSize>> digest;
    {
        THashType hash;
        hash.Init();
        hash.UpdateStr(S);
        hash.Final(digest->data());
    }
    ByteString result;
    if (AsHex) {
        // Room up front: a growing string would free copies without wiping.
        result.reserve(2 * kSize);
        for (const std::uint8_t b : *digest) {
            // Two digits fit inside the string object itself, on this stack:
            // they are wiped before the temporary dies.
            const TWiped<ByteString> hex(ByteToHex(b, 2));
            result += *hex;
        }
    } else {
        result.assign(reinterpret_cast<const char*>(digest->data()), kSize);
    }
    return result;
}

// The key of DecryptData and EncryptData: an empty Key stands for the
// configured pass phrase.
TLogKey DeriveDataKey(const ByteString& Key, const ByteString& IV, const ByteString& HashName) {
    if (!Key.empty()) {
        return DeriveLogKey(Key, IV, HashName);
    }
    const TWiped<ByteString> passphrase(DefaultPassphrase());
    return DeriveLogKey(*passphrase, IV, HashName);
}

} // namespace

void SetDefaultPassphraseSource(TPassphraseSource Source) {
    const std::lock_guard lock(gSourceMutex);
    gSource = std::move(Source);
}

ByteString DefaultPassphrase() {
    TPassphraseSource source;
    {
        // The source is copied under the lock but called after its release, so a slow source holds
        // up no other thread, and one that installs another source does not deadlock.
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
    TRijndael cipher;
    DeriveDataKey(Key, IV, HashName).InitCipher(cipher);
    ByteString result(Data.size(), '\0');
    // Count is 32 bits wide while a size_t may be larger, hence the pieces. They share one cipher
    // and its chaining value, so they must be taken in order.
    ForEachPiece(Data.size(), [&](std::size_t Offset, std::uint32_t Count) {
        cipher.Decrypt(Data.data() + Offset, result.data() + Offset, Count);
    });
    return result;
}

ByteString EncryptData(const ByteString& Data, const ByteString& Key, const ByteString& IV,
                       const ByteString& HashName) {
    TRijndael cipher;
    DeriveDataKey(Key, IV, HashName).InitCipher(cipher);
    ByteString result(Data.size(), '\0');
    // The last piece may end in a partial block: 20 bytes of Data give one full block and 4 bytes
    // XORed with keystream, so 20 bytes again.
    ForEachPiece(Data.size(), [&](std::size_t Offset, std::uint32_t Count) {
        cipher.Encrypt(Data.data() + Offset, result.data() + Offset, Count);
    });
    return result;
}

ByteString MD5Digest(const ByteString& S, bool AsHex) {
    return Digest<TMd5>(S, AsHex);
}

ByteString SHA1Digest(const ByteString& S, bool AsHex) {
    return Digest<TSha1>(S, AsHex);
}

ByteString ByteToHex(std::uint8_t Value, std::uint8_t Digits) {
    // At most two digits, found from the low one up; 0 has none. The value
    // may be a digest byte: every copy of its digits is wiped.
    TWiped<std::array<char, 2>> digits;
    std::size_t count = 0;
    for (std::uint32_t v = Value; v != 0; v >>= 4) {
        const auto nibble = static_cast<std::int32_t>(v & 0xF);
        if (nibble < 10) {
            const TWiped<ByteString> decimal(IntToAnsiStr(nibble));
            (*digits)[count++] = decimal->front();
        } else {
            (*digits)[count++] = static_cast<char>('A' + nibble - 10);
        }
    }
    // Digits is a minimum and cuts nothing off: 0x0A with 2 has one digit and a fill of 1, giving
    // "0A", while 0xAB with 1 keeps both digits.
    const std::size_t fill = Digits > count ? Digits - count : 0;
    TWiped<ByteString> result(std::in_place, fill, '0');
    // Room is made while the text holds only fill, so no later growth leaves digits behind in
    // freed memory.
    result->reserve(fill + count);
    while (count != 0) {
        result->push_back((*digits)[--count]);
    }
    // Moving a short string copies its characters: the holder wipes the
    // ones left behind here.
    return std::move(*result);
}

ByteString IntToAnsiStr(std::int32_t Value) {
    return std::to_string(Value);
}

// ---- TLogDecryptor ----------------------------------------------------------

TLogDecryptor::TLogDecryptor(const ByteString& Passphrase, const ByteString& IV,
                             const ByteString& HashName) {
    DeriveLogKey(Passphrase, IV, HashName).InitCipher(fCipher);
}

std::size_t TLogDecryptor::Update(std::span<const std::uint8_t> In, std::span<std::uint8_t> Out) {
    if (fFinished) {
        throw Exception(kFinished);
    }
    constexpr std::size_t kBlock = TBlockCipher128::kBlockBytes;
    // Checked before any state changes, so the same piece can be passed again with a larger Out.
    // With 5 bytes held and 30 coming in, 35 bytes complete two blocks: 32 bytes of room are
    // needed and 3 stay held back.
    if (const std::size_t completed = fPendingSize + In.size();
        Out.size() < completed - completed % kBlock) {
        throw Exception(kNoRoom);
    }
    std::size_t written = 0;
    if (fPendingSize != 0) {
        const std::size_t take = std::min(In.size(), kBlock - fPendingSize);
        std::copy_n(In.begin(), take, fPending->begin() + fPendingSize);
        fPendingSize += take;
        In = In.subspan(take);
        // In is used up and the block is still short. It has to wait, since a partial block is
        // decrypted differently and may only end the log.
        if (fPendingSize < kBlock) {
            return 0;
        }
        fCipher.Decrypt(fPending->data(), Out.data(), kBlock);
        fPendingSize = 0;
        written = kBlock;
    }
    // Whole blocks go straight through.
    if (const std::size_t whole = In.size() - In.size() % kBlock; whole != 0) {
        std::uint8_t* const out = Out.data() + written;
        ForEachPiece(whole, [&](std::size_t Offset, std::uint32_t Count) {
            fCipher.Decrypt(In.data() + Offset, out + Offset, Count);
        });
        written += whole;
        In = In.subspan(whole);
    }
    // Fewer than 16 bytes are left and the buffer is free by now, so the tail starts at its front.
    std::copy(In.begin(), In.end(), fPending->begin());
    fPendingSize = In.size();
    return written;
}

std::size_t TLogDecryptor::Finish(std::span<std::uint8_t> Out) {
    if (fFinished) {
        throw Exception(kFinished);
    }
    const std::size_t n = fPendingSize;
    if (Out.size() < n) {
        throw Exception(kNoRoom);
    }
    // Set only after the room check, so a refused call can be repeated. From here on both methods
    // throw, which keeps the burnt cipher from being used.
    fFinished = true;
    if (n != 0) {
        fCipher.Decrypt(fPending->data(), Out.data(), static_cast<std::uint32_t>(n));
    }
    fPending.Wipe();
    fPendingSize = 0;
    fCipher.Burn();
    return n;
}

} // namespace vortelle

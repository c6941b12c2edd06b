#pragma once

// The log decryption routine and the encrypted log format.
//
// An encrypted log has no header, trailer, padding or checksum: its length is
// that of the plain text. It is AES in CBC mode over the whole file, keyed by
// the SHA-1 digest of the pass phrase (160 bits, so AES-192 with four zero
// bytes of padding); the initialisation vector is the encryption of the zero
// block, and a final partial block is XORed with the encryption of the last
// full ciphertext block.

#include "crypto/CryptBase.h"
#include "crypto/Rijndael.h"
#include "crypto/SecureWipe.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace vortelle {

// Where DefaultPassphrase comes from. The pass phrase is a deployment setting,
// not part of the program: the application installs a source at start-up.
using TPassphraseSource = std::function<ByteString()>;
void SetDefaultPassphraseSource(TPassphraseSource Source);
// The configured pass phrase; throws Exception when no source is installed
// (or whatever the source throws when it cannot supply one).
ByteString DefaultPassphrase();

// Decrypts Data. Key is the pass phrase (empty: DefaultPassphrase()); IV, when
// not empty, supplies the initialisation vector in its first 16 bytes (it must
// hold at least 16); HashName "MD5" or "SHA1" derives the key from the pass
// phrase, any other name uses the pass phrase bytes as the key. The result is
// exactly as long as Data. Throws ECipher "Invalid key size" for a raw key of
// more than 32 bytes.
ByteString DecryptData(const ByteString& Data, const ByteString& Key, const ByteString& IV,
                       const ByteString& HashName);

// The inverse of DecryptData with the same arguments, for making test logs.
ByteString EncryptData(const ByteString& Data, const ByteString& Key, const ByteString& IV,
                       const ByteString& HashName);

// Raw (16/20 bytes) or upper-case hexadecimal (32/40 characters) digest of S.
ByteString MD5Digest(const ByteString& S, bool AsHex);
ByteString SHA1Digest(const ByteString& S, bool AsHex);

// Upper-case hexadecimal of Value, left-filled with "0" to Digits characters;
// 0 gives the empty text before filling.
ByteString ByteToHex(std::uint8_t Value, std::uint8_t Digits);
// Decimal text of Value.
ByteString IntToAnsiStr(std::int32_t Value);

// Decrypts a log fed in pieces of any size, with the same result as one call
// of DecryptData over the whole. Whole blocks are decrypted as they complete;
// up to 15 bytes are held back until Finish says they are the final partial
// block. The key is burnt when the decryptor is destroyed.
class TLogDecryptor {
public:
    // Derives the key from Passphrase as it is given (an empty one is an
    // empty pass phrase, not the configured one), with the errors of
    // DeriveLogKey.
    TLogDecryptor(const ByteString& Passphrase, const ByteString& IV, const ByteString& HashName);
    TLogDecryptor(const TLogDecryptor&) = delete;
    TLogDecryptor& operator=(const TLogDecryptor&) = delete;

    // Decrypts the next bytes of the log, In. Writes every plain byte that is
    // now final to Out and returns their count: the held-back bytes followed
    // by In, cut to whole blocks; never more than In.size() + 15. Throws
    // Exception, with nothing taken, when Out has no room for them. Out may
    // be In itself only while nothing is held back (every earlier piece a
    // multiple of 16 bytes); otherwise the two must not overlap.
    std::size_t Update(std::span<const std::uint8_t> In, std::span<std::uint8_t> Out);
    // Ends the log: writes the held-back bytes (0 to 15) as the final partial
    // block and returns their count. No further Update is allowed. Throws
    // Exception, still unfinished, when Out has no room for them.
    std::size_t Finish(std::span<std::uint8_t> Out);

    // Bytes held back, waiting for the rest of their block or for Finish.
    std::size_t Pending() const noexcept { return fPendingSize; }

private:
    TRijndael fCipher;
    TWiped<TBlockCipher128::TBlock> fPending;
    std::size_t fPendingSize = 0;
    bool fFinished = false;
};

} // namespace vortelle

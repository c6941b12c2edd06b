/*
 * Runs the chaining modes on top of the one-block EncryptECB and DecryptECB that a concrete cipher
 * supplies. Init expands the key and fixes IV, Reset copies IV into CV, and the mode calls then
 * move CV onward, so successive calls continue one message. Outside 8-bit CFB this holds only
 * while the calls before the last pass multiples of 16 bytes, because a partial block uses up a
 * whole step of the chain. Output is as long as the input, without padding. Only whole CBC blocks
 * are decrypted with DecryptECB; the rest needs just EncryptECB.
 */
#include "crypto/BlockCiphers.h"

#include "crypto/SecureWipe.h"

#include <algorithm>
#include <cstring>

namespace vortelle {

namespace {

constexpr const char* kNotInitialized = "Cipher not initialized";

// Out may be the same buffer as A or B, since byte i is read before it is written; the CBC code
// relies on this.
void XorInto(std::uint8_t* Out, const std::uint8_t* A, const std::uint8_t* B, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        Out[i] = static_cast<std::uint8_t>(A[i] ^ B[i]);
    }
}

} // namespace

void TBlockCipher128::CheckInitialized() const {
    if (!fInitialized) {
        throw EBlockCipher(kNotInitialized);
    }
}

void TBlockCipher128::Init(const void* Key, std::uint32_t Size, const void* InitVector) {
    TBlockCipher::Init(Key, Size, InitVector);
    // The key must be expanded before the null-vector branch, which already encrypts a block with
    // it. fInitialized must also be set by the time Reset runs, or Init ends in its exception.
    ExpandKey(Key, Size);
    if (InitVector == nullptr) {
        IV.fill(0);
        EncryptECB(IV.data(), IV.data());
    } else {
        std::memcpy(IV.data(), InitVector, kBlockBytes);
    }
    Reset();
}

void TBlockCipher128::Burn() {
    SecureFill(IV.data(), 0xFF, IV.size());
    SecureFill(CV.data(), 0xFF, CV.size());
    CbcRepeat = false;
    TBlockCipher::Burn();
}

void TBlockCipher128::Reset() {
    CheckInitialized();
    // The modes change CV and leave IV alone, so the same message can be started again from here.
    CV = IV;
    CbcRepeat = false;
}

void TBlockCipher128::SetIV(const void* Value) {
    CheckInitialized();
    std::memcpy(IV.data(), Value, kBlockBytes);
    Reset();
}

void TBlockCipher128::GetIV(void* Value) {
    CheckInitialized();
    // This hands out CV, not the vector last set: after whole CBC blocks it is the last ciphertext
    // block, and giving it to SetIV later resumes the chain there.
    std::memcpy(Value, CV.data(), kBlockBytes);
}

void TBlockCipher128::EncryptCBC(const void* Indata, void* Outdata, std::uint32_t Size) {
    CheckInitialized();
    const auto* in = static_cast<const std::uint8_t*>(Indata);
    auto* out = static_cast<std::uint8_t*>(Outdata);
    for (std::uint32_t i = 0; i < Size / kBlockBytes; ++i) {
        XorInto(CV.data(), CV.data(), in, kBlockBytes);
        // EncryptECB is called with one buffer as input and output, so every concrete cipher has
        // to support that.
        EncryptECB(CV.data(), CV.data());
        std::memcpy(out, CV.data(), kBlockBytes);
        in += kBlockBytes;
        out += kBlockBytes;
    }
    // For Size 20 one block is chained and the last 4 bytes are XORed with the first 4 bytes of
    // E(CV). With Size below 16 the mask comes straight from the starting CV.
    if (const std::uint32_t rest = Size % kBlockBytes; rest != 0) {
        EncryptECB(CV.data(), CV.data());
        XorInto(out, in, CV.data(), rest);
    }
}

void TBlockCipher128::DecryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out,
                                       std::size_t Blocks) {
    TWiped<TBlock> plain;
    TBlock cipherText;
    for (std::size_t i = 0; i < Blocks; ++i) {
        // Keeping a copy of the ciphertext makes decryption in place correct.
        std::memcpy(cipherText.data(), In, kBlockBytes);
        DecryptECB(cipherText.data(), plain->data());
        XorInto(Out, plain->data(), CV.data(), kBlockBytes);
        // The comparison must come before CV is overwritten, or it would match every time. The OR
        // keeps an earlier hit through later blocks and calls.
        CbcRepeat |= CV == cipherText;
        CV = cipherText;
        In += kBlockBytes;
        Out += kBlockBytes;
    }
}

void TBlockCipher128::DecryptCBC(const void* Indata, void* Outdata, std::uint32_t Size) {
    CheckInitialized();
    const auto* in = static_cast<const std::uint8_t*>(Indata);
    auto* out = static_cast<std::uint8_t*>(Outdata);
    const std::size_t blocks = Size / kBlockBytes;
    // An override must also leave the last ciphertext block in CV: the tail below encrypts it, and
    // after decryption in place the buffer no longer holds it.
    DecryptCBCBlocks(in, out, blocks);
    if (const std::uint32_t rest = Size % kBlockBytes; rest != 0) {
        // The final partial block is XORed with the encryption (not the
        // decryption) of the last ciphertext block, as when encrypting.
        in += blocks * kBlockBytes;
        out += blocks * kBlockBytes;
        EncryptECB(CV.data(), CV.data());
        XorInto(out, in, CV.data(), rest);
    }
}

void TBlockCipher128::EncryptCFB8bit(const void* Indata, void* Outdata, std::uint32_t Size) {
    CheckInitialized();
    const auto* in = static_cast<const std::uint8_t*>(Indata);
    auto* out = static_cast<std::uint8_t*>(Outdata);
    TWiped<TBlock> keystream;
    for (std::uint32_t i = 0; i < Size; ++i) {
        // This costs one block encryption per byte, of which only the first keystream byte is
        // used.
        EncryptECB(CV.data(), keystream->data());
        const auto c = static_cast<std::uint8_t>(in[i] ^ (*keystream)[0]);
        // CV acts as a shift register: bytes 1 to 15 move down to 0 to 14 and the ciphertext byte
        // enters at 15. The ranges overlap, hence memmove.
        std::memmove(CV.data(), CV.data() + 1, kBlockBytes - 1);
        CV[kBlockBytes - 1] = c;
        out[i] = c;
    }
}

void TBlockCipher128::DecryptCFB8bit(const void* Indata, void* Outdata, std::uint32_t Size) {
    CheckInitialized();
    const auto* in = static_cast<const std::uint8_t*>(Indata);
    auto* out = static_cast<std::uint8_t*>(Outdata);
    TWiped<TBlock> keystream;
    for (std::uint32_t i = 0; i < Size; ++i) {
        EncryptECB(CV.data(), keystream->data());
        // The ciphertext byte is saved first because out[i] may overwrite it, and CV must take in
        // ciphertext in both directions.
        const std::uint8_t c = in[i];
        std::memmove(CV.data(), CV.data() + 1, kBlockBytes - 1);
        CV[kBlockBytes - 1] = c;
        out[i] = static_cast<std::uint8_t>(c ^ (*keystream)[0]);
    }
}

template <class Advance>
void TBlockCipher128::KeystreamMode(const void* Indata, void* Outdata, std::uint32_t Size,
                                    Advance Next) {
    CheckInitialized();
    const auto* in = static_cast<const std::uint8_t*>(Indata);
    auto* out = static_cast<std::uint8_t*>(Outdata);
    TWiped<TBlock> keystream;
    TWiped<TBlock> input;
    for (std::uint32_t done = 0; done < Size; done += kBlockBytes) {
        // Size 40 gives steps of 16, 16 and 8 bytes.
        const std::uint32_t n = std::min<std::uint32_t>(kBlockBytes, Size - done);
        EncryptECB(CV.data(), keystream->data());
        // The copy lets Next see the input even when the output has just replaced it in the same
        // buffer. In a partial step only its first n bytes belong to this step.
        std::memcpy(input->data(), in + done, n);
        XorInto(out + done, input->data(), keystream->data(), n);
        // Next has to advance CV, otherwise the following block would get the same keystream.
        Next(n, input->data(), out + done, *keystream);
    }
}

void TBlockCipher128::EncryptCFBblock(const void* Indata, void* Outdata, std::uint32_t Size) {
    // The next CV is the ciphertext block; after a partial block it is the
    // keystream block, as for CBC.
    KeystreamMode(Indata, Outdata, Size,
                  [this](std::uint32_t n, const std::uint8_t*, const std::uint8_t* Out,
                         const TBlock& Keystream) {
                      if (n == kBlockBytes) {
                          std::memcpy(CV.data(), Out, kBlockBytes);
                      } else {
                          CV = Keystream;
                      }
                  });
}

void TBlockCipher128::DecryptCFBblock(const void* Indata, void* Outdata, std::uint32_t Size) {
    KeystreamMode(Indata, Outdata, Size,
                  [this](std::uint32_t n, const std::uint8_t* In, const std::uint8_t*,
                         const TBlock& Keystream) {
                      // When decrypting, the ciphertext is the input, so CV is taken from In where
                      // encryption takes it from Out.
                      if (n == kBlockBytes) {
                          std::memcpy(CV.data(), In, kBlockBytes);
                      } else {
                          CV = Keystream;
                      }
                  });
}

void TBlockCipher128::EncryptOFB(const void* Indata, void* Outdata, std::uint32_t Size) {
    // The feedback does not depend on the data, which is why decryption can be the same call.
    KeystreamMode(Indata, Outdata, Size,
                  [this](std::uint32_t, const std::uint8_t*, const std::uint8_t*,
                         const TBlock& Keystream) { CV = Keystream; });
}

void TBlockCipher128::DecryptOFB(const void* Indata, void* Outdata, std::uint32_t Size) {
    EncryptOFB(Indata, Outdata, Size);
}

void TBlockCipher128::EncryptCTR(const void* Indata, void* Outdata, std::uint32_t Size) {
    // CV is a 128-bit big-endian counter, incremented after every block.
    KeystreamMode(Indata, Outdata, Size,
                  [this](std::uint32_t, const std::uint8_t*, const std::uint8_t*, const TBlock&) {
                      // The carry moves from byte 15 towards byte 0 and stops at the first byte
                      // that does not wrap: an ending of 00 FF becomes 01 00. A counter of all FF
                      // bytes wraps to zero.
                      for (std::size_t i = kBlockBytes; i-- > 0;) {
                          if (++CV[i] != 0) {
                              break;
                          }
                      }
                  });
}

void TBlockCipher128::DecryptCTR(const void* Indata, void* Outdata, std::uint32_t Size) {
    EncryptCTR(Indata, Outdata, Size);
}

} // namespace vortelle

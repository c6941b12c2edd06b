#include "crypto/Rijndael.h"

#include "crypto/RijndaelKernels.h"
#include "crypto/RijndaelTables.h"
#include "crypto/SecureWipe.h"

#include <cstring>

namespace vortelle {

namespace {

using namespace rijndael_tables;

constexpr const char* kNotInitialized = "Cipher not initialized";

inline std::uint32_t LoadLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void StoreLE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint32_t B(std::uint32_t w, int n) {
    return (w >> (8 * n)) & 0xFF;
}

inline std::uint32_t SubWord(std::uint32_t w) {
    return Column(SBox[B(w, 0)], SBox[B(w, 1)], SBox[B(w, 2)], SBox[B(w, 3)]);
}

// The S-box value of x, read from the first encryption table (its byte 1).
inline std::uint32_t S(std::uint32_t x) {
    return (Te[0][x] >> 8) & 0xFF;
}

// The state stays in registers; callers that keep plaintext or keystream in
// memory wipe it themselves.
inline void EncryptBlock(const std::uint32_t (*rk)[8], std::uint32_t Rounds, const std::uint8_t* In,
                         std::uint8_t* Out) {
    std::uint32_t s0 = LoadLE32(In) ^ rk[0][0];
    std::uint32_t s1 = LoadLE32(In + 4) ^ rk[0][1];
    std::uint32_t s2 = LoadLE32(In + 8) ^ rk[0][2];
    std::uint32_t s3 = LoadLE32(In + 12) ^ rk[0][3];
    std::uint32_t t0, t1, t2, t3;
    // FIPS-197 5.1: SubBytes, ShiftRows (row r of column c comes from column
    // c + r) and MixColumns folded into four table look-ups per column.
    for (std::uint32_t r = 1; r < Rounds; ++r) {
        t0 = Te[0][B(s0, 0)] ^ Te[1][B(s1, 1)] ^ Te[2][B(s2, 2)] ^ Te[3][B(s3, 3)] ^ rk[r][0];
        t1 = Te[0][B(s1, 0)] ^ Te[1][B(s2, 1)] ^ Te[2][B(s3, 2)] ^ Te[3][B(s0, 3)] ^ rk[r][1];
        t2 = Te[0][B(s2, 0)] ^ Te[1][B(s3, 1)] ^ Te[2][B(s0, 2)] ^ Te[3][B(s1, 3)] ^ rk[r][2];
        t3 = Te[0][B(s3, 0)] ^ Te[1][B(s0, 1)] ^ Te[2][B(s1, 2)] ^ Te[3][B(s2, 3)] ^ rk[r][3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const auto* k = rk[Rounds];
    const auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return S(B(a, 0)) | S(B(b, 1)) << 8 | S(B(c, 2)) << 16 | S(B(d, 3)) << 24;
    };
    StoreLE32(Out, last(s0, s1, s2, s3) ^ k[0]);
    StoreLE32(Out + 4, last(s1, s2, s3, s0) ^ k[1]);
    StoreLE32(Out + 8, last(s2, s3, s0, s1) ^ k[2]);
    StoreLE32(Out + 12, last(s3, s0, s1, s2) ^ k[3]);
}

inline void DecryptBlock(const std::uint32_t (*drk)[8], std::uint32_t Rounds,
                         const std::uint8_t* In, std::uint8_t* Out) {
    // FIPS-197 5.3.5: the equivalent inverse cipher, starting from the last
    // round key and using round keys already run through InvMixColumns.
    // InvShiftRows takes row r of column c from column c - r, which is the
    // encryption round's pattern with columns 1 and 3 swapped.
    const auto* first = drk[Rounds];
    std::uint32_t s0 = LoadLE32(In) ^ first[0];
    std::uint32_t s1 = LoadLE32(In + 4) ^ first[1];
    std::uint32_t s2 = LoadLE32(In + 8) ^ first[2];
    std::uint32_t s3 = LoadLE32(In + 12) ^ first[3];
    std::uint32_t t0, t1, t2, t3;
    for (std::uint32_t r = Rounds - 1; r >= 1; --r) {
        t0 = Td[0][B(s0, 0)] ^ Td[1][B(s3, 1)] ^ Td[2][B(s2, 2)] ^ Td[3][B(s1, 3)] ^ drk[r][0];
        t1 = Td[0][B(s1, 0)] ^ Td[1][B(s0, 1)] ^ Td[2][B(s3, 2)] ^ Td[3][B(s2, 3)] ^ drk[r][1];
        t2 = Td[0][B(s2, 0)] ^ Td[1][B(s1, 1)] ^ Td[2][B(s0, 2)] ^ Td[3][B(s3, 3)] ^ drk[r][2];
        t3 = Td[0][B(s3, 0)] ^ Td[1][B(s2, 1)] ^ Td[2][B(s1, 2)] ^ Td[3][B(s0, 3)] ^ drk[r][3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return static_cast<std::uint32_t>(InvSBox[B(a, 0)]) |
               static_cast<std::uint32_t>(InvSBox[B(b, 1)]) << 8 |
               static_cast<std::uint32_t>(InvSBox[B(c, 2)]) << 16 |
               static_cast<std::uint32_t>(InvSBox[B(d, 3)]) << 24;
    };
    StoreLE32(Out, last(s0, s3, s2, s1) ^ drk[0][0]);
    StoreLE32(Out + 4, last(s1, s0, s3, s2) ^ drk[0][1]);
    StoreLE32(Out + 8, last(s2, s1, s0, s3) ^ drk[0][2]);
    StoreLE32(Out + 12, last(s3, s2, s1, s0) ^ drk[0][3]);
}

} // namespace

TRijndael::TRijndael(TComponent* AOwner) : TBlockCipher128(AOwner) {
    BurnAsCreated();
}

TRijndael::~TRijndael() {
    BurnAsDestroyed();
}

void TRijndael::Burn() {
    numrounds = 0;
    fTier = TAesTier::Portable;
    SecureWipeObject(rk);
    SecureWipeObject(drk);
    TBlockCipher128::Burn();
}

void TRijndael::ExpandKey(const void* Key, std::uint32_t Size) {
    // Whole key bytes only; a remainder of 4 bits is ignored.
    const std::uint32_t n = Size / 8;
    std::uint8_t workKey[32] = {};
    std::memcpy(workKey, Key, n);

    std::uint32_t nk = 0;
    if (n <= 16) {
        nk = 4;
        numrounds = 10;
    } else if (n <= 24) {
        nk = 6;
        numrounds = 12;
    } else {
        nk = 8;
        numrounds = 14;
    }

    // FIPS-197 5.2: key expansion into 4 * (Nr + 1) words.
    std::uint32_t w[60];
    const std::uint32_t total = 4 * (numrounds + 1);
    for (std::uint32_t i = 0; i < nk; ++i) {
        w[i] = LoadLE32(workKey + 4 * i);
    }
    std::uint32_t rcon = 1;
    for (std::uint32_t i = nk; i < total; ++i) {
        std::uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            // RotWord is a right rotation of a little-endian word.
            temp = SubWord((temp >> 8) | (temp << 24)) ^ rcon;
            rcon = XTime(static_cast<std::uint8_t>(rcon));
        } else if (nk > 6 && i % nk == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    for (std::uint32_t r = 0; r <= numrounds; ++r) {
        for (int c = 0; c < 4; ++c) {
            rk[r][c] = w[4 * r + c];
        }
    }

    // FIPS-197 5.3.5: the inner decryption round keys go through InvMixColumns.
    std::memcpy(drk, rk, sizeof rk);
    for (std::uint32_t r = 1; r < numrounds; ++r) {
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t v = rk[r][c];
            drk[r][c] =
                InvMix[0][B(v, 0)] ^ InvMix[1][B(v, 1)] ^ InvMix[2][B(v, 2)] ^ InvMix[3][B(v, 3)];
        }
    }
    SecureWipeObject(workKey);
    SecureWipeObject(w);
    fTier = PreferredAesTier();
}

void TRijndael::EncryptECB(const void* Indata, void* Outdata) {
    if (!fInitialized) {
        throw EBlockCipher(kNotInitialized);
    }
    const auto* in = static_cast<const std::uint8_t*>(Indata);
    auto* out = static_cast<std::uint8_t*>(Outdata);
    if (fTier == TAesTier::Portable) {
        EncryptBlock(rk, numrounds, in, out);
    } else {
        aes_kernels::EncryptBlockAesNi(rk, numrounds, in, out);
    }
}

void TRijndael::DecryptECB(const void* Indata, void* Outdata) {
    if (!fInitialized) {
        throw EBlockCipher(kNotInitialized);
    }
    const auto* in = static_cast<const std::uint8_t*>(Indata);
    auto* out = static_cast<std::uint8_t*>(Outdata);
    if (fTier == TAesTier::Portable) {
        DecryptBlock(drk, numrounds, in, out);
    } else {
        aes_kernels::DecryptBlockAesNi(drk, numrounds, in, out);
    }
}

void TRijndael::DecryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out, std::size_t Blocks) {
    // The vector kernels wipe their array of round keys, but an optimising
    // compiler may keep further copies of round keys in spill slots of its
    // own: the stack they used is wiped after them.
    switch (fTier) {
    case TAesTier::Vaes512:
        CbcRepeat |= aes_kernels::DecryptCbcVaes512(drk, numrounds, In, Out, Blocks, CV.data());
        SecureWipeStackBelow();
        return;
    case TAesTier::Vaes256:
        CbcRepeat |= aes_kernels::DecryptCbcVaes256(drk, numrounds, In, Out, Blocks, CV.data());
        SecureWipeStackBelow();
        return;
    case TAesTier::AesNi:
        CbcRepeat |= aes_kernels::DecryptCbcAesNi(drk, numrounds, In, Out, Blocks, CV.data());
        SecureWipeStackBelow();
        return;
    case TAesTier::Portable:
        break;
    }
    // The same steps as the generic loop, without a virtual call and an
    // initialisation check per block.
    std::uint8_t plain[kBlockBytes];
    std::uint8_t cipherText[kBlockBytes];
    for (std::size_t i = 0; i < Blocks; ++i) {
        std::memcpy(cipherText, In, kBlockBytes);
        DecryptBlock(drk, numrounds, cipherText, plain);
        for (std::size_t j = 0; j < kBlockBytes; ++j) {
            Out[j] = static_cast<std::uint8_t>(plain[j] ^ CV[j]);
        }
        CbcRepeat |= std::memcmp(CV.data(), cipherText, kBlockBytes) == 0;
        std::memcpy(CV.data(), cipherText, kBlockBytes);
        In += kBlockBytes;
        Out += kBlockBytes;
    }
    // Once per call, not per block: the scratch block held plaintext.
    SecureWipeObject(plain);
}

bool TRijndael::SelfTest() {
    // FIPS-197 Appendix C.1, C.2 and C.3: plaintext 00112233...eeff under the
    // keys 000102...; 128, 192 and 256 bits.
    static constexpr std::uint8_t kPlain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    static constexpr std::uint8_t kCipher[3][16] = {
        {0x69, 0xC4, 0xE0, 0xD8, 0x6A, 0x7B, 0x04, 0x30, 0xD8, 0xCD, 0xB7, 0x80, 0x70, 0xB4, 0xC5,
         0x5A},
        {0xDD, 0xA9, 0x7C, 0xA4, 0x86, 0x4C, 0xDF, 0xE0, 0x6E, 0xAF, 0x70, 0xA0, 0xEC, 0x0D, 0x71,
         0x91},
        {0x8E, 0xA2, 0xB7, 0xCA, 0x51, 0x67, 0x45, 0xBF, 0xEA, 0xFC, 0x49, 0x90, 0x4B, 0x49, 0x60,
         0x89}};
    std::uint8_t key[32];
    for (int i = 0; i < 32; ++i) {
        key[i] = static_cast<std::uint8_t>(i);
    }

    TRijndael cipher;
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        std::uint8_t block[16];
        cipher.Init(key, static_cast<std::uint32_t>(128 + 64 * k), nullptr);
        cipher.EncryptECB(kPlain, block);
        ok = ok && std::memcmp(block, kCipher[k], 16) == 0;
        cipher.DecryptECB(block, block);
        cipher.Burn();
        ok = ok && std::memcmp(block, kPlain, 16) == 0;
    }
    return ok;
}

namespace testing_seam {

std::uint32_t RijndaelRounds(const TRijndael& Cipher) noexcept {
    return Cipher.numrounds;
}

bool RijndaelKeysAreZero(const TRijndael& Cipher) noexcept {
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 8; ++c) {
            if (Cipher.rk[r][c] != 0 || Cipher.drk[r][c] != 0) {
                return false;
            }
        }
    }
    return true;
}

bool RijndaelVectorsAreBurnt(const TRijndael& Cipher) noexcept {
    for (std::size_t i = 0; i < TBlockCipher128::kBlockBytes; ++i) {
        if (Cipher.IV[i] != 0xFF || Cipher.CV[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

} // namespace testing_seam

} // namespace vortelle

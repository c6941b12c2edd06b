#pragma once

#include "crypto/BlockCiphers.h"
#include "crypto/CpuFeatures.h"

#include <cstdint>

namespace vortelle {

class TRijndael;

namespace testing_seam {
// The round count of the key a cipher holds (0 when burnt), whether all its
// round keys are zero and whether both vectors hold the 0xFF bytes of a burn.
std::uint32_t RijndaelRounds(const TRijndael& Cipher) noexcept;
bool RijndaelKeysAreZero(const TRijndael& Cipher) noexcept;
bool RijndaelVectorsAreBurnt(const TRijndael& Cipher) noexcept;
} // namespace testing_seam

// AES (Rijndael with a 128-bit block, FIPS-197). Accepts key sizes that are a
// multiple of 4 bits from 4 to 256; the whole key bytes are zero-padded to 16,
// 24 or 32 bytes, which selects 10, 12 or 14 rounds. The table-driven code is
// the reference; where the processor has AES instructions they are used, with
// identical results.
class TRijndael final : public TBlockCipher128 {
public:
    explicit TRijndael(TComponent* AOwner = nullptr);
    ~TRijndael() override;

    static constexpr std::int32_t GetId() { return 9; }
    static Text GetAlgorithm() { return u"Rijndael"; }
    static constexpr std::int32_t GetMaxKeySize() { return 256; }
    // Known-answer test with the FIPS-197 Appendix C examples.
    static bool SelfTest();

    std::int32_t Id() const override { return GetId(); }
    Text Algorithm() const override { return GetAlgorithm(); }
    std::int32_t MaxKeySize() const override { return GetMaxKeySize(); }

    // Round count and round keys become zero, then the vectors are burnt.
    void Burn() override;
    // One 16-byte block; Indata and Outdata may be the same. Throw
    // EBlockCipher "Cipher not initialized" when not initialised.
    void EncryptECB(const void* Indata, void* Outdata) override;
    void DecryptECB(const void* Indata, void* Outdata) override;

protected:
    void ExpandKey(const void* Key, std::uint32_t Size) override;
    void DecryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out, std::size_t Blocks) override;

private:
    friend std::uint32_t testing_seam::RijndaelRounds(const TRijndael& Cipher) noexcept;
    friend bool testing_seam::RijndaelKeysAreZero(const TRijndael& Cipher) noexcept;
    friend bool testing_seam::RijndaelVectorsAreBurnt(const TRijndael& Cipher) noexcept;

    std::uint32_t numrounds = 0;
    // Row r holds the key of round r in its first four words.
    std::uint32_t rk[15][8] = {};
    // Decryption round keys of the equivalent inverse cipher.
    std::uint32_t drk[15][8] = {};
    // The implementation chosen when the key was set; every tier reads the
    // same round keys.
    TAesTier fTier = TAesTier::Portable;
};

} // namespace vortelle

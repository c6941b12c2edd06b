#pragma once

#include "crypto/CryptBase.h"

#include <array>
#include <cstdint>

namespace vortelle {

// Base of every cipher with a 128-bit block: holds the initialisation vector
// and the chaining value and carries out the chaining modes. A concrete cipher
// adds its key setup and one-block operations.
class TBlockCipher128 : public TBlockCipher {
public:
    static constexpr std::uint32_t kBlockBytes = 16;
    using TBlock = std::array<std::uint8_t, kBlockBytes>;

    static constexpr std::int32_t GetBlockSize() { return 128; }
    std::int32_t BlockSize() const override { return GetBlockSize(); }

    // Checks the key size, expands the key, sets IV (the encryption of the
    // zero block when InitVector is null) and resets the chaining value.
    void Init(const void* Key, std::uint32_t Size, const void* InitVector) override;
    // IV and CV become all 0xFF bytes; the cipher is no longer initialised.
    void Burn() override;
    // CV := IV, and no repeated block seen. Throws EBlockCipher when not
    // initialised.
    void Reset() override;
    // IV := Value, then Reset. Throws EBlockCipher when not initialised.
    void SetIV(const void* Value) override;
    // Value := the current chaining value. Throws EBlockCipher when not initialised.
    void GetIV(void* Value) override;

    // CBC; a final partial block is XORed with E(CV) in both directions.
    void EncryptCBC(const void* Indata, void* Outdata, std::uint32_t Size) override;
    void DecryptCBC(const void* Indata, void* Outdata, std::uint32_t Size) override;
    void EncryptCFB8bit(const void* Indata, void* Outdata, std::uint32_t Size) override;
    void DecryptCFB8bit(const void* Indata, void* Outdata, std::uint32_t Size) override;
    void EncryptCFBblock(const void* Indata, void* Outdata, std::uint32_t Size) override;
    void DecryptCFBblock(const void* Indata, void* Outdata, std::uint32_t Size) override;
    void EncryptOFB(const void* Indata, void* Outdata, std::uint32_t Size) override;
    void DecryptOFB(const void* Indata, void* Outdata, std::uint32_t Size) override;
    void EncryptCTR(const void* Indata, void* Outdata, std::uint32_t Size) override;
    void DecryptCTR(const void* Indata, void* Outdata, std::uint32_t Size) override;

    // Whether a whole block that DecryptCBC decrypted since the key or the
    // vector was set, or since Reset, equalled its chaining value (the
    // ciphertext block before it, the vector for the first). CBC encryption
    // gives that once in 2^128 blocks: such ciphertext is not encrypted data
    // (zeros, or a block copied over and over), which the decryption finds
    // at no cost, as it XORs every block with that value anyway.
    bool CbcRepeatSeen() const noexcept { return CbcRepeat; }

protected:
    explicit TBlockCipher128(TComponent* AOwner) : TBlockCipher(AOwner) {}
    // Throws EBlockCipher "Cipher not initialized" unless initialised.
    void CheckInitialized() const;

    // CBC decryption of Blocks whole blocks, chaining from and updating CV,
    // and setting CbcRepeat when a block equals its chaining value. Input and
    // output may be the same buffer. Ciphers with a faster multi-block path
    // override this.
    virtual void DecryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out, std::size_t Blocks);

    TBlock IV{};
    TBlock CV{};
    bool CbcRepeat = false;

private:
    // Shared by the three block modes whose keystream is E(CV) with CV advanced
    // by Next(CV, ciphertext block, keystream block).
    template <class Advance>
    void KeystreamMode(const void* Indata, void* Outdata, std::uint32_t Size, Advance Next);
};

} // namespace vortelle

#pragma once

#include "crypto/MdHash.h"

namespace vortelle {

// MD5 of RFC 1321: 128-bit digest.
class TMd5 final : public TMdHash<TMd5, 4, false> {
public:
    explicit TMd5(TComponent* AOwner = nullptr) : TMdHash(AOwner) {}
    ~TMd5() override;

    static constexpr std::int32_t GetId() { return 16; }
    static Text GetAlgorithm() { return u"MD5"; }
    static constexpr std::int32_t GetHashSize() { return 128; }
    // Checks the RFC 1321 test suite values of "abc" and the alphabet.
    static bool SelfTest();

    std::int32_t Id() const override { return GetId(); }
    Text Algorithm() const override { return GetAlgorithm(); }
    std::int32_t HashSize() const override { return GetHashSize(); }

    static constexpr std::uint32_t kInitialHash[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE,
                                                      0x10325476};
    // RFC 1321 3.4: Blocks whole 64-byte blocks at In, in order, into State.
    // Each block is copied into Buffer and compressed from there, and Buffer
    // is cleared after it; In may be Buffer itself (a block gathered there).
    static void Compress(std::array<std::uint32_t, 4>& State, THashBlock& Buffer,
                         const std::uint8_t* In, std::size_t Blocks);
};

} // namespace vortelle

#pragma once

#include "crypto/MdHash.h"

namespace vortelle {

// SHA-1 of FIPS 180: 160-bit digest.
class TSha1 final : public TMdHash<TSha1, 5, true> {
public:
    explicit TSha1(TComponent* AOwner = nullptr) : TMdHash(AOwner) {}
    ~TSha1() override;

    static constexpr std::int32_t GetId() { return 2; }
    static Text GetAlgorithm() { return u"SHA1"; }
    static constexpr std::int32_t GetHashSize() { return 160; }
    // Checks the FIPS 180 examples "abc" and the 448-bit message.
    static bool SelfTest();

    std::int32_t Id() const override { return GetId(); }
    Text Algorithm() const override { return GetAlgorithm(); }
    std::int32_t HashSize() const override { return GetHashSize(); }

    static constexpr std::uint32_t kInitialHash[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE,
                                                      0x10325476, 0xC3D2E1F0};
    // FIPS 180 6.1.2: Blocks whole 64-byte blocks at In, in order, into
    // State, with the fastest SHA-1 tier available (PreferredSha1Tier). Each
    // block is copied into Buffer and compressed from there, and Buffer is
    // cleared after it; In may be Buffer itself (a block gathered there).
    static void Compress(std::array<std::uint32_t, 5>& State, THashBlock& Buffer,
                         const std::uint8_t* In, std::size_t Blocks);
};

} // namespace vortelle

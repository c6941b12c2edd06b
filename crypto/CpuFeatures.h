#pragma once

// Processor features that select the AES implementation, read once.

#include <string>
#include <vector>

namespace vortelle {

// AES implementations from slowest to fastest. Every tier gives the same bytes.
enum class TAesTier {
    Portable, // table-driven, any processor
    AesNi,    // AES-NI, one 128-bit block per instruction
    Vaes256,  // VAES on 256-bit registers, two blocks per instruction
    Vaes512,  // VAES on 512-bit registers, four blocks per instruction
};

const char* AesTierName(TAesTier Tier);

// The tiers this processor and operating system support, Portable first,
// less those switched off by the environment variable VORTELLE_CPU_DISABLE
// (a comma-separated list of "aesni", "vaes" and "avx512"; switching a tier
// off also switches off the tiers that build on it; a name not in the list is
// reported on standard error and changes nothing). Read once and cached.
const std::vector<TAesTier>& AvailableAesTiers();

// The tier a cipher keyed now will use: the fastest available one, unless a
// test has pinned another.
TAesTier PreferredAesTier();

namespace testing_seam {
// Pins the tier used by ciphers keyed while it lives (tests compare tiers).
class TScopedAesTier {
public:
    explicit TScopedAesTier(TAesTier Tier);
    ~TScopedAesTier();
    TScopedAesTier(const TScopedAesTier&) = delete;
    TScopedAesTier& operator=(const TScopedAesTier&) = delete;

private:
    int fPrevious;
};
} // namespace testing_seam

} // namespace vortelle

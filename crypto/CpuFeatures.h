#pragma once

// Processor features that select the AES and SHA-1 implementations, read once.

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
// (a comma-separated list of "aesni", "vaes", "avx2", "avx512" and "sha";
// switching a tier off also switches off the tiers that build on it, so
// "avx2" switches off the 512-bit tiers as well; a name not in the list is
// reported on standard error and changes nothing). Read once and cached.
const std::vector<TAesTier>& AvailableAesTiers();

// The tier a cipher keyed now will use: the fastest available one, unless a
// test has pinned another.
TAesTier PreferredAesTier();

// SHA-1 compression functions from slowest to fastest, all with the same
// digests.
enum class TSha1Tier {
    Portable, // plain C++, any processor
    ShaNi,    // the SHA extensions, four rounds per instruction
};

const char* Sha1TierName(TSha1Tier Tier);

// The SHA-1 tiers this processor supports, Portable first, less "sha" when
// VORTELLE_CPU_DISABLE names it. Read with the AES tiers, once.
const std::vector<TSha1Tier>& AvailableSha1Tiers();

// The tier the next SHA-1 block is compressed with: the fastest available
// one, unless a test has pinned another.
TSha1Tier PreferredSha1Tier();

// The kernels that pass over ciphertext blocks unlike the one before them
// (the scan for repeated blocks), from slowest to fastest, all finding the
// same runs.
enum class TScanTier {
    Portable, // two 64-bit words per block, any processor
    Avx512,   // four blocks per 512-bit register
};

const char* ScanTierName(TScanTier Tier);

// The scan tiers this processor and operating system support, Portable
// first, less Avx512 when VORTELLE_CPU_DISABLE names "avx512". Read with the
// AES tiers, once.
const std::vector<TScanTier>& AvailableScanTiers();

// The tier the next scan step uses: the fastest available one, unless a
// test has pinned another.
TScanTier PreferredScanTier();

// The kernels that count line breaks in decrypted text, from slowest to
// fastest, all with the same counts.
enum class TBreakTier {
    Portable, // 16 bytes at a time with SSE2 (every x86-64), else a byte loop
    Avx2,     // 32 bytes at a time on 256-bit registers
    Avx512,   // 64 bytes at a time with AVX-512BW, the tail by masked loads
};

const char* BreakTierName(TBreakTier Tier);

// The break tiers this processor and operating system support, Portable
// first, less Avx2 and Avx512 when VORTELLE_CPU_DISABLE names "avx2", less
// Avx512 when it names "avx512". Read with the AES tiers, once.
const std::vector<TBreakTier>& AvailableBreakTiers();

// The tier the next count of breaks uses: the fastest available one,
// unless a test has pinned another.
TBreakTier PreferredBreakTier();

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

// Pins the SHA-1 tier while it lives, for messages hashed in the meantime.
class TScopedSha1Tier {
public:
    explicit TScopedSha1Tier(TSha1Tier Tier);
    ~TScopedSha1Tier();
    TScopedSha1Tier(const TScopedSha1Tier&) = delete;
    TScopedSha1Tier& operator=(const TScopedSha1Tier&) = delete;

private:
    int fPrevious;
};
// Pins the scan tier while it lives.
class TScopedScanTier {
public:
    explicit TScopedScanTier(TScanTier Tier);
    ~TScopedScanTier();
    TScopedScanTier(const TScopedScanTier&) = delete;
    TScopedScanTier& operator=(const TScopedScanTier&) = delete;

private:
    int fPrevious;
};
// Pins the break tier while it lives.
class TScopedBreakTier {
public:
    explicit TScopedBreakTier(TBreakTier Tier);
    ~TScopedBreakTier();
    TScopedBreakTier(const TScopedBreakTier&) = delete;
    TScopedBreakTier& operator=(const TScopedBreakTier&) = delete;

private:
    int fPrevious;
};
} // namespace testing_seam

} // namespace vortelle

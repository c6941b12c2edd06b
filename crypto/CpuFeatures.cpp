/*
 * Works out which kernels this machine can run and which one to use for AES, SHA-1, block scanning
 * and line-break counting. DetectFeatures turns processor and operating system bits into usable
 * features, DetectTiers takes away what the environment variable names and builds one list per
 * kind, ordered from slowest to fastest. Tiers caches the lists at first use, so changing the
 * variable later has no effect. The Preferred functions return a pinned tier if there is one,
 * otherwise the last list entry.
 */
#include "crypto/CpuFeatures.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VORTELLE_X86 1
#endif

namespace vortelle {

namespace {

// These flags say that a kernel may run, not merely that one processor bit is set. They stay false
// on processors other than x86.
struct TFeatures {
    bool AesNi = false;
    bool Vaes256 = false;
    bool Vaes512 = false;
    bool Sha = false;
    bool Avx512 = false;
    bool Avx2 = false;
    bool Avx512Bw = false;
};

struct TTiers {
    std::vector<TAesTier> Aes;
    std::vector<TSha1Tier> Sha1;
    std::vector<TScanTier> Scan;
    std::vector<TBreakTier> Breaks;
};

#ifdef VORTELLE_X86
// XCR0: which register states the operating system saves on a context switch.
__attribute__((target("xsave"))) unsigned long long ReadXcr0() {
    return __builtin_ia32_xgetbv(0);
}
#endif

TFeatures DetectFeatures() {
    TFeatures f;
#ifdef VORTELLE_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Zero means that the leaf is not supported; all flags are then still false and only the
    // portable tiers remain.
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return f;
    }
    const bool aes = (c & (1u << 25)) != 0;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    f.AesNi = aes && sse41;

    // XGETBV is an invalid instruction unless the operating system has enabled XSAVE, so OSXSAVE
    // must be tested first. Zero then rules out the wide registers below.
    const unsigned long long xcr0 = osxsave ? ReadXcr0() : 0;
    // Bits 1 and 2 cover the XMM and upper YMM state; the 512-bit mask adds bits 5 to 7 for the
    // mask registers and ZMM state. An XCR0 of 0x07 therefore passes the first test and fails the
    // second.
    const bool ymmState = (xcr0 & 0x6) == 0x6;
    const bool zmmState = (xcr0 & 0xE6) == 0xE6;

    unsigned b7 = 0, c7 = 0, d7 = 0;
    // If leaf 7 is missing, AesNi keeps the value found above and the other flags stay false.
    if (__get_cpuid_count(7, 0, &a, &b7, &c7, &d7) != 0) {
        const bool avx2 = (b7 & (1u << 5)) != 0;
        const bool avx512f = (b7 & (1u << 16)) != 0;
        const bool avx512bw = (b7 & (1u << 30)) != 0;
        const bool vaes = (c7 & (1u << 9)) != 0;
        const bool sha = (b7 & (1u << 29)) != 0;
        // The conditions are cumulative: Vaes512 implies Vaes256, which implies AesNi, and
        // Avx512Bw implies Avx512. A processor without the saved YMM state can still use AesNi and
        // Sha.
        f.Vaes256 = f.AesNi && avx && avx2 && vaes && ymmState;
        f.Vaes512 = f.Vaes256 && avx512f && zmmState;
        f.Avx512 = avx && avx2 && avx512f && ymmState && zmmState;
        f.Avx2 = avx && avx2 && ymmState;
        f.Avx512Bw = f.Avx512 && avx512bw;
        // The SHA-1 kernel byte-swaps with PSHUFB and reads E with PEXTRD.
        f.Sha = sha && ssse3 && sse41;
    }
#endif
    return f;
}

TTiers DetectTiers() {
    TFeatures f = DetectFeatures();
    // The variable can only clear flags, so it cannot turn on a kernel that the machine lacks.
    if (const char* disable = std::getenv("VORTELLE_CPU_DISABLE")) {
        std::stringstream list(disable);
        std::string name;
        while (std::getline(list, name, ',')) {
            // "aesni, vaes" means what it says: blanks around a name do not count.
            name.erase(0, name.find_first_not_of(" \t"));
            // For a name of blanks only, the line above has already emptied it; npos + 1 then
            // wraps to 0 and the erase does nothing. Empty names, as in "sha,,vaes", are passed
            // over silently.
            name.erase(name.find_last_not_of(" \t") + 1);
            if (name == "aesni") {
                // The VAES flags were computed from AesNi earlier and do not follow it by
                // themselves, so they are cleared here too.
                f.AesNi = false;
                f.Vaes256 = false;
                f.Vaes512 = false;
            } else if (name == "vaes") {
                f.Vaes256 = false;
                f.Vaes512 = false;
            } else if (name == "avx2") {
                f.Avx2 = false;
                f.Avx512 = false;
                f.Avx512Bw = false;
            } else if (name == "avx512") {
                // Vaes256 stays on, so AES falls back to the 256-bit tier where there is one.
                f.Vaes512 = false;
                f.Avx512 = false;
                f.Avx512Bw = false;
            } else if (name == "sha") {
                f.Sha = false;
            } else if (!name.empty()) {
                // A misspelt name would otherwise leave the tier on without
                // a word. Tiers are detected once, so this is said once.
                std::fprintf(stderr,
                             "VORTELLE_CPU_DISABLE: unknown name \"%s\" (known: aesni, vaes, "
                             "avx2, avx512, sha)\n",
                             name.c_str());
            }
        }
    }
    // Portable is in every list whatever was detected or disabled, so the back() calls below never
    // meet an empty vector.
    TTiers tiers{
        {TAesTier::Portable}, {TSha1Tier::Portable}, {TScanTier::Portable}, {TBreakTier::Portable}};
    // The order of these additions decides the preferred tier, since the last entry wins. A new
    // tier belongs at its place by speed.
    if (f.AesNi) {
        tiers.Aes.push_back(TAesTier::AesNi);
    }
    if (f.Vaes256) {
        tiers.Aes.push_back(TAesTier::Vaes256);
    }
    if (f.Vaes512) {
        tiers.Aes.push_back(TAesTier::Vaes512);
    }
    if (f.Sha) {
        tiers.Sha1.push_back(TSha1Tier::ShaNi);
    }
    if (f.Avx512) {
        tiers.Scan.push_back(TScanTier::Avx512);
    }
    if (f.Avx2) {
        tiers.Breaks.push_back(TBreakTier::Avx2);
    }
    // With AVX-512F but no AVX-512BW, scanning gets its 512-bit tier while break counting stops at
    // Avx2.
    if (f.Avx512Bw) {
        tiers.Breaks.push_back(TBreakTier::Avx512);
    }
    return tiers;
}

const TTiers& Tiers() {
    // Initialisation of a local static runs once even when several threads arrive together, and
    // later callers share the same lists.
    static const TTiers tiers = DetectTiers();
    return tiers;
}

// -1 means no pin. The enumerators count from 0, so any stored tier is non-negative.
std::atomic<int> gPinnedTier{-1};
std::atomic<int> gPinnedSha1Tier{-1};
std::atomic<int> gPinnedScanTier{-1};
std::atomic<int> gPinnedBreakTier{-1};

} // namespace

const char* AesTierName(TAesTier Tier) {
    switch (Tier) {
    case TAesTier::Portable:
        return "portable";
    case TAesTier::AesNi:
        return "aesni";
    case TAesTier::Vaes256:
        return "vaes256";
    case TAesTier::Vaes512:
        return "vaes512";
    }
    // Reached only by a value outside the enumeration.
    return "unknown";
}

const std::vector<TAesTier>& AvailableAesTiers() {
    return Tiers().Aes;
}

TAesTier PreferredAesTier() {
    // Relaxed order is enough, as the number stands alone and guards no other data.
    const int pinned = gPinnedTier.load(std::memory_order_relaxed);
    if (pinned >= 0) {
        // A pin is not compared with the available tiers, so pin only a tier from that list.
        return static_cast<TAesTier>(pinned);
    }
    // The cached value comes from the list and not from a pin, so it is right again once a pin
    // ends.
    static const TAesTier best = AvailableAesTiers().back();
    return best;
}

const char* Sha1TierName(TSha1Tier Tier) {
    switch (Tier) {
    case TSha1Tier::Portable:
        return "portable";
    case TSha1Tier::ShaNi:
        return "shani";
    }
    return "unknown";
}

const std::vector<TSha1Tier>& AvailableSha1Tiers() {
    return Tiers().Sha1;
}

TSha1Tier PreferredSha1Tier() {
    const int pinned = gPinnedSha1Tier.load(std::memory_order_relaxed);
    if (pinned >= 0) {
        return static_cast<TSha1Tier>(pinned);
    }
    // The pin is tested before this on every call, so a new pin takes effect even after best has
    // been cached.
    static const TSha1Tier best = AvailableSha1Tiers().back();
    return best;
}

const char* ScanTierName(TScanTier Tier) {
    switch (Tier) {
    case TScanTier::Portable:
        return "portable";
    case TScanTier::Avx512:
        return "avx512";
    }
    return "unknown";
}

const std::vector<TScanTier>& AvailableScanTiers() {
    return Tiers().Scan;
}

TScanTier PreferredScanTier() {
    const int pinned = gPinnedScanTier.load(std::memory_order_relaxed);
    if (pinned >= 0) {
        return static_cast<TScanTier>(pinned);
    }
    static const TScanTier best = AvailableScanTiers().back();
    return best;
}

const char* BreakTierName(TBreakTier Tier) {
    switch (Tier) {
    case TBreakTier::Portable:
        return "portable";
    case TBreakTier::Avx2:
        return "avx2";
    case TBreakTier::Avx512:
        return "avx512";
    }
    return "unknown";
}

const std::vector<TBreakTier>& AvailableBreakTiers() {
    return Tiers().Breaks;
}

TBreakTier PreferredBreakTier() {
    const int pinned = gPinnedBreakTier.load(std::memory_order_relaxed);
    if (pinned >= 0) {
        return static_cast<TBreakTier>(pinned);
    }
    static const TBreakTier best = AvailableBreakTiers().back();
    return best;
}

namespace testing_seam {
// The exchange sets the new pin and returns the old one in one step. Nested pins must end in
// reverse order: AesNi then Portable takes the value from -1 to 1 to 0, and the destructors bring
// back 1 and then -1. The pin applies to all threads.
TScopedAesTier::TScopedAesTier(TAesTier Tier)
    : fPrevious(gPinnedTier.exchange(static_cast<int>(Tier))) {}
TScopedAesTier::~TScopedAesTier() {
    gPinnedTier.store(fPrevious);
}

TScopedSha1Tier::TScopedSha1Tier(TSha1Tier Tier)
    : fPrevious(gPinnedSha1Tier.exchange(static_cast<int>(Tier))) {}
TScopedSha1Tier::~TScopedSha1Tier() {
    gPinnedSha1Tier.store(fPrevious);
}

TScopedScanTier::TScopedScanTier(TScanTier Tier)
    : fPrevious(gPinnedScanTier.exchange(static_cast<int>(Tier))) {}
TScopedScanTier::~TScopedScanTier() {
    gPinnedScanTier.store(fPrevious);
}

// The stored numbers mean something only within their own kind: Avx512 is 2 here but 1 for the
// scan tiers.
TScopedBreakTier::TScopedBreakTier(TBreakTier Tier)
    : fPrevious(gPinnedBreakTier.exchange(static_cast<int>(Tier))) {}
TScopedBreakTier::~TScopedBreakTier() {
    gPinnedBreakTier.store(fPrevious);
}
} // namespace testing_seam

} // namespace vortelle

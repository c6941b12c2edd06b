// The names in VORTELLE_CPU_DISABLE, as a fresh process reads them: a name
// that is not known is said once on standard error, however often the tiers
// are asked for; known names and an empty list say nothing; "sha" switches
// the SHA-1 instructions off and no other name does.

#include "crypto/CpuFeatures.h"
#include "crypto/Rijndael.h"
#include "crypto/Sha1.h"
#include "tests/support/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vortelle {
namespace {

std::string Unknown(const std::string& Name) {
    return "VORTELLE_CPU_DISABLE: unknown name \"" + Name +
           "\" (known: aesni, vaes, avx2, avx512, sha)\n";
}

// Puts the variable back as it was when the test started.
class TScopedCpuDisable {
public:
    TScopedCpuDisable() {
        if (const char* value = std::getenv(kName)) {
            fPrevious = value;
        }
    }
    ~TScopedCpuDisable() {
        if (fPrevious) {
            test::SetEnvironment(kName, fPrevious->c_str());
        } else {
            test::UnsetEnvironment(kName);
        }
    }
    TScopedCpuDisable(const TScopedCpuDisable&) = delete;
    TScopedCpuDisable& operator=(const TScopedCpuDisable&) = delete;

    void Set(const char* Value) {
        if (Value != nullptr) {
            test::SetEnvironment(kName, Value);
        } else {
            test::UnsetEnvironment(kName);
        }
    }

private:
    static constexpr const char* kName = "VORTELLE_CPU_DISABLE";
    std::optional<std::string> fPrevious;
};

TEST(CpuDisableDeathTest, UnknownNamesAreSaidOnceAndKnownNamesNotAtAll) {
    // The tiers of this process are read already and cached: each case runs
    // in a newly started copy of this program, which reads the variable anew.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct TCase {
        const char* Value; // nullptr: not set
        std::string Err;
        bool ShaOff;
    };
    const TCase cases[] = {
        {nullptr, "", false},
        {"", "", false},
        {"avx512,vaes,aesni", "", false},
        {"aesni,,vaes", "", false},
        {"avx2", "", false},
        {"aes-ni", Unknown("aes-ni"), false},
        {"AESNI", Unknown("AESNI"), false},
        // Blanks around a name do not count; inside one they do.
        {"aesni, vaes ", "", false},
        {"aes ni", Unknown("aes ni"), false},
        {"sse,vaes,avx-512", Unknown("sse") + Unknown("avx-512"), false},
        {"sha", "", true},
        {"aesni, sha", "", true},
        {"sha1,SHA", Unknown("sha1") + Unknown("SHA"), false},
    };
    const std::string key(32, 'k');
    // The SHA-1 tier this process's own environment left (read here, in the
    // parent: the child runs this line again under the list of its case). A
    // list that does not name "sha" must leave the child at least this one.
    const int sha1Tier = static_cast<int>(PreferredSha1Tier());
    const int fastest = static_cast<int>(TSha1Tier::ShaNi);
    TScopedCpuDisable variable;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value != nullptr ? c.Value : "(not set)");
        variable.Set(c.Value);
        // The child exits with the number of its fastest SHA-1 tier.
        const auto sha1TierLeft = [&](int Status) {
            if (c.ShaOff) {
                return ::testing::ExitedWithCode(0)(Status);
            }
            for (int tier = sha1Tier; tier <= fastest; ++tier) {
                if (::testing::ExitedWithCode(tier)(Status)) {
                    return true;
                }
            }
            return false;
        };
        // Every road to the tiers, more than once, as a program keying
        // ciphers and hashing pass phrases for several files would take them.
        EXPECT_EXIT(
            {
                for (int i = 0; i < 3; ++i) {
                    (void)AvailableAesTiers();
                    (void)PreferredAesTier();
                    TRijndael cipher;
                    cipher.Init(key.data(), 256, nullptr);
                    (void)PreferredSha1Tier();
                    TSha1 hash;
                    hash.Init();
                    hash.UpdateStr(key);
                }
                std::exit(static_cast<int>(AvailableSha1Tiers().back()));
            },
            sha1TierLeft, ::testing::Eq(c.Err));
    }
}

} // namespace
} // namespace vortelle

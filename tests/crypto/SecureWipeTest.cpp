// The holder of secrets leaves no copy of them in the objects it is done with.

#include "crypto/SecureWipe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace vortelle {
namespace {

// Short enough to live inside the string object, where a move copies it.
const std::string kSecret = "Qx7!pZ2#mK9w";

// Whether the bytes of Object hold any 4-byte run of kSecret: a moved-from
// string keeps all of it but the first character.
bool HoldsSecret(const void* Object, std::size_t Size) {
    const std::string_view bytes(static_cast<const char*>(Object), Size);
    for (std::size_t i = 0; i + 4 <= kSecret.size(); ++i) {
        if (bytes.find(std::string_view(kSecret).substr(i, 4)) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

template <class T> bool HoldsSecret(const T& Object) {
    return HoldsSecret(&Object, sizeof Object);
}

TEST(SecureWipeTest, ShortStringsLeaveNoSecretBehind) {
    struct TCase {
        const char* Name;
        // Does the work and says whether the object it is done with still
        // holds the secret, and whether the secret arrived where it should.
        std::function<std::pair<bool, bool>()> Work;
    };
    const TCase cases[] = {
        {"moved-from holder",
         [] {
             TWiped<std::string> from(std::string{kSecret});
             const TWiped<std::string> to(std::move(from));
             return std::pair{HoldsSecret(from), *to == kSecret};
         }},
        {"holder moved over another",
         [] {
             TWiped<std::string> from(std::string{kSecret});
             TWiped<std::string> to(std::string("other"));
             to = std::move(from);
             return std::pair{HoldsSecret(from), *to == kSecret};
         }},
        {"value taken over",
         [] {
             std::string value = kSecret;
             const TWiped<std::string> to(std::move(value));
             return std::pair{HoldsSecret(value), *to == kSecret};
         }},
        {"value assigned",
         [] {
             std::string value = kSecret;
             TWiped<std::string> to;
             to = std::move(value);
             return std::pair{HoldsSecret(value), *to == kSecret};
         }},
        {"value replaced by a shorter one",
         [] {
             TWiped<std::string> holder(std::string{kSecret});
             holder = std::string("x");
             return std::pair{HoldsSecret(holder), *holder == "x"};
         }},
        {"holder wiped",
         [] {
             TWiped<std::string> holder(std::string{kSecret});
             holder.Wipe();
             return std::pair{HoldsSecret(holder), holder->empty()};
         }},
        {"holder destroyed",
         [] {
             alignas(TWiped<std::string>) unsigned char storage[sizeof(TWiped<std::string>)];
             auto* holder = new (storage) TWiped<std::string>(std::string{kSecret});
             const bool arrived = **holder == kSecret;
             std::destroy_at(holder);
             return std::pair{HoldsSecret(storage, sizeof storage), arrived};
         }},
        {"moved-from block",
         [] {
             std::array<char, 16> block{};
             std::memcpy(block.data(), kSecret.data(), kSecret.size());
             TWiped<std::array<char, 16>> from(std::move(block));
             const TWiped<std::array<char, 16>> to(std::move(from));
             return std::pair{HoldsSecret(from) || HoldsSecret(block),
                              std::string_view(to->data()) == kSecret};
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [left, arrived] = c.Work();
        EXPECT_FALSE(left) << "the secret is left behind";
        EXPECT_TRUE(arrived);
    }
}

// What the holder guards against: the standard library's short string keeps
// its characters after a move, so a check that cannot see them proves nothing.
TEST(SecureWipeTest, AMovedFromPlainShortStringKeepsTheSecret) {
#if defined(__GLIBCXX__)
    std::string from = kSecret;
    const std::string to = std::move(from);
    EXPECT_TRUE(HoldsSecret(from)); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(to, kSecret);
#else
    GTEST_SKIP() << "known for libstdc++ only";
#endif
}

} // namespace
} // namespace vortelle

#include "crypto/SecureWipe.h"

#include <cstring>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vortelle {

namespace {
// Calling memset through a volatile pointer keeps the compiler from proving
// the call has no observable effect, so the store survives dead-store
// elimination even on memory that is freed right afterwards.
void* (*volatile VolatileMemset)(void*, int, std::size_t) = std::memset;
} // namespace

void SecureWipe(void* Data, std::size_t Size) noexcept {
    if (Size != 0) {
#ifdef _WIN32
        // The Windows counterpart of explicit_bzero: a store through a
        // volatile pointer that the compiler never removes.
        SecureZeroMemory(Data, Size);
#else
        explicit_bzero(Data, Size);
#endif
    }
}

[[gnu::noinline]] void SecureWipeStackBelow() noexcept {
    std::uint8_t area[kStackWipeBytes];
    SecureWipe(area, sizeof area);
}

void SecureFill(void* Data, std::uint8_t Value, std::size_t Size) noexcept {
    if (Size != 0) {
        VolatileMemset(Data, Value, Size);
    }
}

} // namespace vortelle

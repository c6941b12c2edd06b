#include "crypto/SecureWipe.h"

#include <cstring>
#include <string.h>

namespace vortelle {

namespace {
// Calling memset through a volatile pointer keeps the compiler from proving
// the call has no observable effect, so the store survives dead-store
// elimination even on memory that is freed right afterwards.
void* (*volatile VolatileMemset)(void*, int, std::size_t) = std::memset;
} // namespace

void SecureWipe(void* Data, std::size_t Size) noexcept {
    if (Size != 0) {
        explicit_bzero(Data, Size);
    }
}

void SecureFill(void* Data, std::uint8_t Value, std::size_t Size) noexcept {
    if (Size != 0) {
        VolatileMemset(Data, Value, Size);
    }
}

} // namespace vortelle

#pragma once

#include <cstddef>
#include <cstdint>

namespace vortelle {

// Overwrites Size bytes at Data with zeros. Unlike a plain memset, the store
// cannot be removed by the optimiser when the memory is about to die, so it is
// the one way key material, digests and plaintext scratch blocks are erased.
void SecureWipe(void* Data, std::size_t Size) noexcept;

// Overwrites Size bytes at Data with Value, with the same guarantee.
void SecureFill(void* Data, std::uint8_t Value, std::size_t Size) noexcept;

// Wipes a trivially copyable object (an array, a key schedule) in place.
template <class T> void SecureWipeObject(T& Object) noexcept {
    SecureWipe(&Object, sizeof(T));
}

} // namespace vortelle

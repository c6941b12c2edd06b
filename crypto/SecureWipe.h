#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vortelle {

// Overwrites Size bytes at Data with zeros. Unlike a plain memset, the store
// cannot be removed by the optimiser when the memory is about to die, so it is
// the one way key material, digests and plaintext scratch blocks are erased.
void SecureWipe(void* Data, std::size_t Size) noexcept;

// Wipes the kStackWipeBytes of stack below the caller's frame: where a
// routine the caller has just called kept its locals, and where an optimised
// vector kernel may have spilled round keys the compiler chose to copy.
inline constexpr std::size_t kStackWipeBytes = 4096;
void SecureWipeStackBelow() noexcept;

// Overwrites Size bytes at Data with Value, with the same guarantee.
void SecureFill(void* Data, std::uint8_t Value, std::size_t Size) noexcept;

// Wipes a trivially copyable object (an array, a key schedule) in place.
template <class T> void SecureWipeObject(T& Object) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    SecureWipe(&Object, sizeof(T));
}

// Wipes every byte a string or vector of trivially copyable elements owns,
// its spare capacity included, and leaves it empty with its buffer kept.
template <class TContainer> void SecureWipeContainer(TContainer& Container) noexcept {
    using TElement = typename TContainer::value_type;
    static_assert(std::is_trivially_copyable_v<TElement>);
    // Growing within the capacity never reallocates, so this only makes the
    // spare room addressable: bytes of an earlier, longer content may be there.
    Container.resize(Container.capacity());
    SecureWipe(Container.data(), Container.size() * sizeof(TElement));
    Container.clear();
}

// The one holder of secrets: pass phrases, keys, digests and plain text
// buffers. The value is wiped when the holder dies, when it is assigned a new
// value and when it is moved from. A moved std::string or std::u16string that
// is short keeps its characters inside the object and copies them instead of
// handing over a buffer, so the moved-from object is wiped as well.
//
// T is a string or vector of trivially copyable elements, or a trivially
// copyable object such as a fixed block. A container that grows past its
// capacity leaves the old buffer unwiped: reserve the room up front.
template <class T> class TWiped {
public:
    TWiped() = default;
    // Takes Value over and wipes what is left in the argument.
    explicit TWiped(T&& Value) noexcept(std::is_nothrow_move_constructible_v<T>)
        : fValue(std::move(Value)) {
        WipeValue(Value);
    }
    // A holder made in place: a buffer of Count elements, a zeroed block.
    template <class... TArgs>
    explicit TWiped(std::in_place_t, TArgs&&... Args) : fValue(std::forward<TArgs>(Args)...) {}
    ~TWiped() { WipeValue(fValue); }

    TWiped(TWiped&& Other) noexcept : fValue(std::move(Other.fValue)) { WipeValue(Other.fValue); }
    TWiped& operator=(TWiped&& Other) noexcept {
        if (this != &Other) {
            WipeValue(fValue);
            fValue = std::move(Other.fValue);
            WipeValue(Other.fValue);
        }
        return *this;
    }
    TWiped& operator=(T&& Value) noexcept {
        WipeValue(fValue);
        fValue = std::move(Value);
        WipeValue(Value);
        return *this;
    }
    TWiped(const TWiped&) = delete;
    TWiped& operator=(const TWiped&) = delete;

    T& get() noexcept { return fValue; }
    const T& get() const noexcept { return fValue; }
    T* operator->() noexcept { return &fValue; }
    const T* operator->() const noexcept { return &fValue; }
    T& operator*() noexcept { return fValue; }
    const T& operator*() const noexcept { return fValue; }

    // Wipes the value now; a container is left empty.
    void Wipe() noexcept { WipeValue(fValue); }

private:
    static void WipeValue(T& Value) noexcept {
        if constexpr (std::is_trivially_copyable_v<T>) {
            SecureWipeObject(Value);
        } else {
            SecureWipeContainer(Value);
        }
    }

    T fValue{};
};

} // namespace vortelle

#pragma once

// The buffering, padding, length counting and burning that SHA-1 and MD5 share
// (the Merkle-Damgard construction with a 64-byte block). An algorithm supplies
// its initial chaining value, its compression function (over any number of
// whole blocks at once, each passed through the block buffer) and the byte
// order of its words and length field.

#include "crypto/CryptBase.h"
#include "crypto/HashBlock.h"
#include "crypto/SecureWipe.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vortelle {

template <class Algorithm, std::size_t Words, bool BigEndian> class TMdHash;

namespace testing_seam {
// The 64-bit count of message bits a hash has taken so far, and setting it
// (to reach the carry between its two words without hashing 512 MiB).
template <class Algorithm, std::size_t Words, bool BigEndian>
std::uint64_t HashBitCount(const TMdHash<Algorithm, Words, BigEndian>& Hash) noexcept;
template <class Algorithm, std::size_t Words, bool BigEndian>
void SetHashBitCount(TMdHash<Algorithm, Words, BigEndian>& Hash, std::uint64_t Bits) noexcept;
// Whether the chaining value, the block buffer and the counts are all zero.
template <class Algorithm, std::size_t Words, bool BigEndian>
bool HashStateIsZero(const TMdHash<Algorithm, Words, BigEndian>& Hash) noexcept;
} // namespace testing_seam

template <class Algorithm, std::size_t Words, bool BigEndian> class TMdHash : public THash {
public:
    // Starts a new message; allowed in any state.
    void Init() override {
        Burn();
        std::memcpy(CurrentHash.data(), Algorithm::kInitialHash, sizeof(CurrentHash));
        fInitialized = true;
    }

    void Update(const void* Buffer, std::uint32_t Size) override {
        if (!fInitialized) {
            throw EHash("Hash not initialized");
        }
        // The 64-bit bit count: the top three bits of Size go to LenHi, and a
        // wrap of LenLo carries into it.
        LenHi += Size >> 29;
        const std::uint32_t bits = Size << 3;
        LenLo += bits;
        if (LenLo < bits) {
            ++LenHi;
        }
        const auto* p = static_cast<const std::uint8_t*>(Buffer);
        if (Size == 0) {
            return;
        }
        // First the block the buffer has begun, if any.
        if (Index != 0) {
            const std::uint32_t space = 64 - Index;
            if (Size < space) {
                std::memcpy(HashBuffer.data() + Index, p, Size);
                Index += Size;
                return;
            }
            std::memcpy(HashBuffer.data() + Index, p, space);
            Compress();
            p += space;
            Size -= space;
        }
        // Then the whole blocks, all in one call, so a hardware kernel keeps
        // its state in registers from block to block (each block still goes
        // through HashBuffer); the rest waits in the buffer.
        if (Size >= 64) {
            const std::uint32_t whole = Size & ~std::uint32_t{63};
            Algorithm::Compress(CurrentHash, HashBuffer, p, whole / 64);
            p += whole;
            Size -= whole;
        }
        if (Size != 0) {
            std::memcpy(HashBuffer.data(), p, Size);
            Index = Size;
        }
    }

    void Final(void* Digest) override {
        if (!fInitialized) {
            throw EHash("Hash not initialized");
        }
        HashBuffer[Index] = 0x80;
        if (Index >= 56) {
            Compress();
        }
        if constexpr (BigEndian) {
            StoreWord(HashBuffer.data() + 56, LenHi);
            StoreWord(HashBuffer.data() + 60, LenLo);
        } else {
            StoreWord(HashBuffer.data() + 56, LenLo);
            StoreWord(HashBuffer.data() + 60, LenHi);
        }
        Compress();
        auto* out = static_cast<std::uint8_t*>(Digest);
        for (std::size_t i = 0; i < Words; ++i) {
            StoreWord(out + 4 * i, CurrentHash[i]);
        }
        Burn();
    }

    void Burn() override {
        LenHi = 0;
        LenLo = 0;
        Index = 0;
        SecureWipeObject(HashBuffer);
        SecureWipeObject(CurrentHash);
        fInitialized = false;
    }

    // Reads a message word in the algorithm's byte order.
    static std::uint32_t LoadWord(const std::uint8_t* p) {
        if constexpr (BigEndian) {
            return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                   static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
        } else {
            return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        }
    }

    static void StoreWord(std::uint8_t* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            p[BigEndian ? 3 - i : i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }

protected:
    explicit TMdHash(TComponent* AOwner) : THash(AOwner) {}

private:
    friend std::uint64_t testing_seam::HashBitCount<>(const TMdHash& Hash) noexcept;
    friend void testing_seam::SetHashBitCount<>(TMdHash& Hash, std::uint64_t Bits) noexcept;
    friend bool testing_seam::HashStateIsZero<>(const TMdHash& Hash) noexcept;

    // A block that arrived in pieces is gathered in HashBuffer; once full it
    // is compressed into CurrentHash (which clears the buffer).
    void Compress() {
        Algorithm::Compress(CurrentHash, HashBuffer, HashBuffer.data(), 1);
        Index = 0;
    }

    std::uint32_t LenHi = 0;
    std::uint32_t LenLo = 0;
    std::uint32_t Index = 0;
    std::array<std::uint32_t, Words> CurrentHash{};
    THashBlock HashBuffer{};
};

namespace testing_seam {

template <class Algorithm, std::size_t Words, bool BigEndian>
std::uint64_t HashBitCount(const TMdHash<Algorithm, Words, BigEndian>& Hash) noexcept {
    return std::uint64_t{Hash.LenHi} << 32 | Hash.LenLo;
}

template <class Algorithm, std::size_t Words, bool BigEndian>
void SetHashBitCount(TMdHash<Algorithm, Words, BigEndian>& Hash, std::uint64_t Bits) noexcept {
    Hash.LenHi = static_cast<std::uint32_t>(Bits >> 32);
    Hash.LenLo = static_cast<std::uint32_t>(Bits);
}

template <class Algorithm, std::size_t Words, bool BigEndian>
bool HashStateIsZero(const TMdHash<Algorithm, Words, BigEndian>& Hash) noexcept {
    for (const auto w : Hash.CurrentHash) {
        if (w != 0) {
            return false;
        }
    }
    for (const auto b : Hash.HashBuffer) {
        if (b != 0) {
            return false;
        }
    }
    return Hash.LenHi == 0 && Hash.LenLo == 0 && Hash.Index == 0;
}

} // namespace testing_seam

} // namespace vortelle

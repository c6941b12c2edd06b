#pragma once

#include "crypto/SecureWipe.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vortelle {

// A minimal byte stream for the stream conveniences of the hash and cipher
// components: reads and writes return the number of bytes actually moved.
class TStream {
public:
    virtual ~TStream() = default;
    virtual std::size_t Read(void* Buffer, std::size_t Count) = 0;
    virtual std::size_t Write(const void* Buffer, std::size_t Count) = 0;
};

// A stream over a growable in-memory buffer with one read/write position.
// The buffer may hold plaintext or key material: it is wiped when the stream
// dies, and a buffer left behind by growing is wiped before it is freed.
class TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string Data) : fData(std::move(Data)) {}

    std::size_t Read(void* Buffer, std::size_t Count) override;
    std::size_t Write(const void* Buffer, std::size_t Count) override;

    // Bytes of the whole stream, independent of the position.
    std::uint8_t* Memory() noexcept { return reinterpret_cast<std::uint8_t*>(fData->data()); }
    const std::string& Data() const noexcept { return *fData; }
    std::size_t Size() const noexcept { return fData->size(); }
    std::size_t Position() const noexcept { return fPosition; }
    void Seek(std::size_t Position) noexcept { fPosition = Position; }

private:
    TWiped<std::string> fData;
    std::size_t fPosition = 0;
};

} // namespace vortelle

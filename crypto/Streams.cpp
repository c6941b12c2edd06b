/*
 * Copies bytes to and from a growable string, reads and writes advancing one shared position.
 */
#include "crypto/Streams.h"

#include <algorithm>
#include <cstring>

namespace vortelle {

std::size_t TMemoryStream::Read(void* Buffer, std::size_t Count) {
    // Seek can pass the end, where the subtraction below would wrap.
    if (fPosition >= fData->size()) {
        return 0;
    }
    const std::size_t n = std::min(Count, fData->size() - fPosition);
    std::memcpy(Buffer, fData->data() + fPosition, n);
    fPosition += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* Buffer, std::size_t Count) {
    if (fPosition + Count > fData->size()) {
        // Zero-fills any gap: size 4, position 6, Count 3 gives size 9.
        fData->resize(fPosition + Count);
    }
    std::memcpy(fData->data() + fPosition, Buffer, Count);
    fPosition += Count;
    return Count;
}

} // namespace vortelle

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
    if (const std::size_t size = fPosition + Count; size > fData->size()) {
        if (size > fData->capacity()) {
            // Growing in place would free the old buffer with the bytes still
            // in it: they move to a larger one and the old one is wiped. The
            // room doubles, so writing a byte at a time stays linear.
            TWiped<std::string> grown;
            grown->reserve(std::max(size, 2 * fData->capacity()));
            grown->assign(*fData);
            fData = std::move(grown);
        }
        fData->resize(size);
    }
    std::memcpy(fData->data() + fPosition, Buffer, Count);
    fPosition += Count;
    return Count;
}

} // namespace vortelle

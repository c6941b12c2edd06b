#include "cli/PassphraseFile.h"

#include "cli/Input.h"

#include <array>
#include <cstdint>

namespace vortelle {

TWiped<ByteString> ReadPassphraseFile(const std::string& Name) {
    TInput input(Name);
    TWiped<std::array<std::uint8_t, 4096>> buffer;
    TWiped<ByteString> content;
    // Room for the largest accepted file and one more read up front: a
    // string that grows would free copies of the pass phrase without wiping
    // them.
    content->reserve(kMaxPassphraseFileSize + buffer->size());
    for (;;) {
        const std::size_t n = input.Read(*buffer);
        if (n == 0) {
            break;
        }
        content->append(reinterpret_cast<const char*>(buffer->data()), n);
        if (content->size() > kMaxPassphraseFileSize) {
            throw Exception("The pass phrase file \"" + input.Path() + "\" is too large");
        }
    }
    ByteString& bytes = *content;
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r') {
            bytes.pop_back();
        }
    }
    if (bytes.empty()) {
        throw Exception("The pass phrase file \"" + input.Path() + "\" is empty");
    }
    return content;
}

} // namespace vortelle

#include "cli/PassphraseFile.h"

#include "cli/Input.h"

#include <array>
#include <cstdint>

namespace vortelle {

TWiped<ByteString> ReadPassphraseFile(const std::string& Name) {
    TInput input(Name);
    TWiped<std::array<std::uint8_t, 4096>> buffer;
    TWiped<ByteString> content;
    // The longest pass phrase followed by its line break, "\r\n".
    constexpr std::size_t kMaxContent = kMaxPassphraseFileSize + 2;
    // Room for the largest accepted file and one more read up front: a
    // string that grows would free copies of the pass phrase without wiping
    // them.
    content->reserve(kMaxContent + buffer->size());
    const auto tooLarge = [&] {
        return Exception("The pass phrase file \"" + input.Path() + "\" is too large");
    };
    for (;;) {
        const std::size_t n = input.Read(*buffer);
        if (n == 0) {
            break;
        }
        content->append(reinterpret_cast<const char*>(buffer->data()), n);
        if (content->size() > kMaxContent) {
            throw tooLarge();
        }
    }
    ByteString& bytes = *content;
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r') {
            bytes.pop_back();
        }
    }
    // The limit is the pass phrase's: its line break does not count.
    if (bytes.size() > kMaxPassphraseFileSize) {
        throw tooLarge();
    }
    if (bytes.empty()) {
        throw Exception("The pass phrase file \"" + input.Path() + "\" is empty");
    }
    return content;
}

} // namespace vortelle

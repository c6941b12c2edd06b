/*
 * Reads the mappings listed in /proc/self/maps through /proc/self/mem, in pieces of at most 1 MiB,
 * and compares their bytes, XORed with kNeedleMask, with the masked needle. The needle itself is
 * never unmasked here. MaskedUtf16 turns a needle into a second one, for the same text held as
 * 16-bit units.
 */
#include "tests/support/MemoryScan.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vortelle::test {

std::string MaskedUtf16(const std::string& Masked) {
    std::string wide;
    for (const char c : Masked) {
        // The high byte of an ASCII unit is 0, and 0 XOR the mask is the mask: 'A' (0x41), masked
        // 0x1B, becomes 0x1B 0x5A.
        wide += c;
        wide += static_cast<char>(kNeedleMask);
    }
    return wide;
}

std::vector<TFoundCopy> FindInProcessMemory(const std::string& Masked) {
    std::vector<TFoundCopy> found;
    // An empty needle would match at every offset.
    if (Masked.empty()) {
        return found;
    }
    constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    void* const mapped =
        ::mmap(nullptr, kBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return found;
    }
    auto* const buffer = static_cast<unsigned char*>(mapped);
    // The buffer is mapped rather than taken from the heap, so that its address can tell which
    // mapping to skip.
    const auto own = reinterpret_cast<std::uint64_t>(buffer);
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    // The maps are read whole first: reading them while scanning would read
    // the stream's own buffer too.
    std::vector<std::string> lines;
    {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);) {
            lines.push_back(line);
        }
    }
    for (const std::string& line : lines) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, name;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, name);
        // "rw-p" passes; "r--p" and the shared "rw-s" do not. Names starting with "[v", such as
        // [vvar], are the kernel's own mappings.
        if (perms.size() < 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p' ||
            name.rfind("[v", 0) == 0) {
            continue;
        }
        std::uint64_t begin = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        if (own >= begin && own < end) {
            continue;
        }
        while (begin < end) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, kBufferSize));
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(begin));
            if (got <= 0) {
                break;
            }
            const auto size = static_cast<std::size_t>(got);
            // Adding on the left keeps a piece shorter than the needle from wrapping the unsigned
            // bound.
            for (std::size_t i = 0; i + Masked.size() <= size; ++i) {
                std::size_t j = 0;
                while (j < Masked.size() &&
                       static_cast<char>(buffer[i + j] ^ kNeedleMask) == Masked[j]) {
                    ++j;
                }
                if (j == Masked.size()) {
                    found.push_back({begin + i, name});
                }
            }
            // A piece shorter than the needle would make the step below wrap.
            if (size <= Masked.size() || begin + size >= end) {
                break;
            }
            // Overlap the next piece so a copy across the boundary is seen
            // (and one ending in the overlap is not counted twice).
            begin += size - (Masked.size() - 1);
        }
    }
    std::memset(buffer, 0, kBufferSize);
    ::munmap(mapped, kBufferSize);
    ::close(mem);
    return found;
}

} // namespace vortelle::test

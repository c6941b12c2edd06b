/*
 * Searches this process's writable private memory piece by piece, XORing what it reads with the
 * mask instead of unmasking the needle. On Windows, VirtualQuery walks the address space,
 * ReadProcessMemory copies each piece and Holds searches it, stopping at the first match.
 * Elsewhere FindInProcessMemory goes through the mappings in /proc/self/maps and collects the
 * matches, and ProcessMemoryHolds only asks whether there were any.
 */
#include "tests/support/ProcessMemory.h"

#include "crypto/SecureWipe.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#endif

namespace vortelle::test {

#ifdef _WIN32
namespace {

// True when Bytes hold the bytes whose masked form is Masked.
bool Holds(const char* Bytes, std::size_t Size, std::string_view Masked, std::uint8_t Mask) {
    for (std::size_t i = 0; i + Masked.size() <= Size; ++i) {
        std::size_t j = 0;
        // The XOR is done in int, so the cast back to char is needed for bytes above 0x7F to
        // compare equal where char is signed.
        while (j < Masked.size() && static_cast<char>(Bytes[i + j] ^ Mask) == Masked[j]) {
            ++j;
        }
        if (j == Masked.size()) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ProcessMemoryHolds(std::string_view Masked, std::uint8_t Mask) {
    std::vector<char> buffer(1 << 20);
    bool found = false;
    const char* at = nullptr;
    MEMORY_BASIC_INFORMATION region{};
    // Goes region by region from address 0; VirtualQuery returns 0 once the address is past the
    // memory a process can use, which ends the walk.
    while (!found && ::VirtualQuery(at, &region, sizeof region) == sizeof region) {
        const char* const base = static_cast<const char*>(region.BaseAddress);
        const char* const end = base + region.RegionSize;
        const DWORD writable = PAGE_READWRITE | PAGE_EXECUTE_READWRITE;
        // Protect can carry modifier bits beside the access value, so it is tested by bit and not
        // for equality. Reserved address space, mapped files and images are passed over.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE &&
            (region.Protect & writable) != 0 && (region.Protect & PAGE_GUARD) == 0) {
            for (const char* piece = base; !found && piece < end;) {
                const std::size_t want =
                    std::min<std::size_t>(static_cast<std::size_t>(end - piece), buffer.size());
                SIZE_T got = 0;
                // A piece that cannot be read ends this region only; the walk goes on with the
                // next one.
                if (!::ReadProcessMemory(::GetCurrentProcess(), piece, buffer.data(), want, &got) ||
                    got == 0) {
                    break;
                }
                found = Holds(buffer.data(), got, Masked, Mask);
                // Overlap the next piece so a copy across the boundary is seen.
                if (got <= Masked.size()) {
                    break;
                }
                piece += got - Masked.size();
            }
        }
        at = end;
    }
    // After a match the buffer holds the secret unmasked, and its heap block, once freed, could be
    // found by a later scan.
    SecureWipe(buffer.data(), buffer.size());
    return found;
}
#else
std::string MaskedUtf16(const std::string& Masked) {
    std::string wide;
    for (const char c : Masked) {
        wide += c;
        // The zero high byte of each unit, masked. It is always kNeedleMask, so the result suits
        // only a search with that mask.
        wide += static_cast<char>(kNeedleMask);
    }
    return wide;
}

std::vector<TFoundCopy> FindInProcessMemory(const std::string& Masked, std::uint8_t Mask) {
    std::vector<TFoundCopy> found;
    // With nothing to compare, each offset would count as a copy.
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
        // The name is read to the end of the line because a path may hold spaces; it stays empty
        // for an anonymous mapping.
        std::getline(fields >> std::ws, name);
        if (perms.size() < 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p' ||
            name.rfind("[v", 0) == 0) {
            continue;
        }
        // The range is hexadecimal with an exclusive end: "1000-3000" gives 4096 and 12288, so
        // 8192 bytes to read.
        std::uint64_t begin = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        // Skips the mapping that holds the buffer, where each copy just read would be found a
        // second time.
        if (own >= begin && own < end) {
            continue;
        }
        while (begin < end) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, kBufferSize));
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(begin));
            // An unreadable page gives up the rest of this mapping, while a short read is searched
            // and continued from where it stopped.
            if (got <= 0) {
                break;
            }
            const auto size = static_cast<std::size_t>(got);
            for (std::size_t i = 0; i + Masked.size() <= size; ++i) {
                std::size_t j = 0;
                while (j < Masked.size() && static_cast<char>(buffer[i + j] ^ Mask) == Masked[j]) {
                    ++j;
                }
                if (j == Masked.size()) {
                    // The offset in the buffer plus the address the piece was read from gives the
                    // copy's address in the process.
                    found.push_back({begin + i, name});
                }
            }
            // Past this check the step is at least 2, so the loop moves on. With a 16-byte needle
            // and a full buffer of 1048576 bytes, the last start tried is 1048560 and the next
            // piece begins at 1048561.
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

bool ProcessMemoryHolds(std::string_view Masked, std::uint8_t Mask) {
    return !FindInProcessMemory(std::string(Masked), Mask).empty();
}
#endif

} // namespace vortelle::test

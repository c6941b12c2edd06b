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
#include <unistd.h>

#include <fstream>
#include <sstream>
#endif

namespace vortelle::test {

namespace {

// True when Bytes hold the bytes whose masked form is Masked.
bool Holds(const char* Bytes, std::size_t Size, std::string_view Masked, std::uint8_t Mask) {
    for (std::size_t i = 0; i + Masked.size() <= Size; ++i) {
        std::size_t j = 0;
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

#ifdef _WIN32
bool ProcessMemoryHolds(std::string_view Masked, std::uint8_t Mask) {
    std::vector<char> buffer(1 << 20);
    bool found = false;
    const char* at = nullptr;
    MEMORY_BASIC_INFORMATION region{};
    while (!found && ::VirtualQuery(at, &region, sizeof region) == sizeof region) {
        const char* const base = static_cast<const char*>(region.BaseAddress);
        const char* const end = base + region.RegionSize;
        const DWORD writable = PAGE_READWRITE | PAGE_EXECUTE_READWRITE;
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE &&
            (region.Protect & writable) != 0 && (region.Protect & PAGE_GUARD) == 0) {
            for (const char* piece = base; !found && piece < end;) {
                const std::size_t want =
                    std::min<std::size_t>(static_cast<std::size_t>(end - piece), buffer.size());
                SIZE_T got = 0;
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
    SecureWipe(buffer.data(), buffer.size());
    return found;
}
#else
bool ProcessMemoryHolds(std::string_view Masked, std::uint8_t Mask) {
    std::ifstream maps("/proc/self/maps");
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(1 << 20);
    bool found = false;
    std::string line;
    while (!found && std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (perms.size() < 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p' ||
            line.find("[v") != std::string::npos) {
            continue;
        }
        std::uint64_t begin = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        while (!found && begin < end) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, buffer.size()));
            const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(begin));
            if (got <= 0) {
                break;
            }
            found = Holds(buffer.data(), static_cast<std::size_t>(got), Masked, Mask);
            // Overlap the next piece so a copy across the boundary is seen.
            if (static_cast<std::size_t>(got) <= Masked.size()) {
                break;
            }
            begin += static_cast<std::uint64_t>(got) - Masked.size();
        }
    }
    SecureWipe(buffer.data(), buffer.size());
    ::close(mem);
    return found;
}
#endif

} // namespace vortelle::test

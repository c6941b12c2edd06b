// vortelle-cat with a read hook that changes each file whose name ends in
// one of these once half the size it had at its first read has been read:
//   ".regrow"   cut to a quarter of that size and grown back to it (zeros)
//   ".rewrite"  written over in place with the bytes of "<name>.other", of
//               the same size, and its modification time put back
//   ".grow"     the bytes of "<name>.rest" appended
// Each change waits until the system's clock has gone past the file's change
// time, so that the times it leaves are new ones.

#include "cli/Input.h"
#include "cli/LogCat.h"
#include "tests/support/FileTimes.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::string ReadAll(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Change(const std::string& Path, std::uintmax_t Size) {
    vortelle::test::WaitPastChangeTime(Path);
    if (Path.ends_with(".regrow")) {
        std::filesystem::resize_file(Path, Size / 4);
        std::filesystem::resize_file(Path, Size);
    } else if (Path.ends_with(".rewrite")) {
        struct stat before {};
        ::stat(Path.c_str(), &before);
        std::ofstream(Path, std::ios::in | std::ios::out | std::ios::binary)
            << ReadAll(Path + ".other");
        const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        ::utimensat(AT_FDCWD, Path.c_str(), times, 0);
    } else if (Path.ends_with(".grow")) {
        std::ofstream(Path, std::ios::app | std::ios::binary) << ReadAll(Path + ".rest");
    }
}

} // namespace

int main(int argc, char** argv) {
    // The size at the first read, until the change is made; 0 once it is.
    std::map<std::string, std::uintmax_t> sizes;
    vortelle::testing_seam::SetReadHook([&sizes](const std::string& Path, std::uint64_t Read) {
        if (!Path.ends_with(".regrow") && !Path.ends_with(".rewrite") && !Path.ends_with(".grow")) {
            return;
        }
        std::error_code error;
        const auto [at, first] = sizes.try_emplace(Path, std::filesystem::file_size(Path, error));
        if (at->second != 0 && Read >= at->second / 2) {
            Change(Path, at->second);
            at->second = 0;
        }
    });
    return vortelle::RunLogCat(argc, argv);
}

// The version-record reader on arbitrary file contents. Each input becomes
// the contents of an in-memory file (memfd), read through its /proc/self/fd
// path exactly as a file on disk. The reader must never crash, read out of
// bounds or block, must give "0.0.0.0" or four numbers, and its three steps
// must agree with each other.

#include "sysutil/SystemUtils.h"
#include "sysutil/VersionInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

int gFile = -1;
std::string gPath;

[[noreturn]] void Fail(const char* What) {
    std::fprintf(stderr, "version fuzzer: %s\n", What);
    std::abort();
}

bool IsVersionText(const std::u16string& Text) {
    int dots = 0;
    int digits = 0;
    for (const char16_t c : Text) {
        if (c == u'.') {
            if (digits == 0) {
                return false;
            }
            ++dots;
            digits = 0;
        } else if (c >= u'0' && c <= u'9' && ++digits <= 5) {
            continue;
        } else {
            return false;
        }
    }
    return dots == 3 && digits != 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFile = ::memfd_create("vortelle-version-fuzz", MFD_CLOEXEC);
    if (gFile < 0) {
        Fail("memfd_create failed");
    }
    gPath = "/proc/self/fd/" + std::to_string(gFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    using namespace vortelle;
    if (::ftruncate(gFile, 0) != 0 ||
        (Size != 0 && ::pwrite(gFile, Data, Size, 0) != static_cast<ssize_t>(Size))) {
        Fail("cannot write the input file");
    }

    const std::uint32_t size = GetFileVersionInfoSize(gPath);
    if (size != 0) {
        if (size < FixedFileInfoSize || size > MaxVersionInfoSize || size % 4 != 0) {
            Fail("GetFileVersionInfoSize gave a size no record can have");
        }
        std::vector<std::uint8_t> block(size);
        if (!GetFileVersionInfo(gPath, block)) {
            Fail("GetFileVersionInfo refused the size GetFileVersionInfoSize gave");
        }
        std::vector<std::uint8_t> wrong(size + 4);
        if (GetFileVersionInfo(gPath, wrong)) {
            Fail("GetFileVersionInfo accepted a buffer of the wrong size");
        }
        TFixedFileInfo info{};
        if (VerQueryValue(block, u"\\", info) && info.dwSignature != FixedFileInfoSignature) {
            Fail("VerQueryValue accepted a record without its signature");
        }
        if (VerQueryValue(block, u"\\StringFileInfo", info)) {
            Fail("VerQueryValue found a block other than the root");
        }
    }
    const std::u16string text = GetFileVersionText(gPath);
    if (!IsVersionText(text) || (size == 0 && text != u"0.0.0.0")) {
        Fail("GetFileVersionText gave an impossible text");
    }
    return 0;
}

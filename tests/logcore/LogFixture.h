#pragma once

// Logs for the log core's tests: written encrypted into a temporary folder
// and opened as the viewer opens them.

#include "crypto/CryptBase.h"
#include "crypto/Encryption.h"
#include "logcore/LogDocument.h"
#include "sysutil/File.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vortelle::test {

// The pass phrase the fixture logs are encrypted with.
inline const ByteString kLogPassphrase = "log core test pass phrase";

class TLogFolder {
public:
    // Writes Plain encrypted with kLogPassphrase ("SHA1") as a new log.
    std::filesystem::path WriteLog(const ByteString& Plain) {
        return WriteBytes(EncryptData(Plain, kLogPassphrase, ByteString(), "SHA1"));
    }
    // Writes Bytes as they are as a new log.
    std::filesystem::path WriteBytes(const ByteString& Bytes) {
        return fDir.Write("log" + std::to_string(++fLogs) + ".log", Bytes);
    }
    const std::filesystem::path& Path() const { return fDir.Path(); }

private:
    TTempDir fDir;
    int fLogs = 0;
};

// The log at Path opened as the View command opens it.
inline std::shared_ptr<const TLogDocument> OpenLog(const std::filesystem::path& Path, int CodePage,
                                                   std::uint64_t SegmentBytes = kSegmentBytes) {
    return std::make_shared<const TLogDocument>(
        std::make_unique<TFile>(Path, TFileSharing::Exclusive), CodePage, kLogPassphrase,
        SegmentBytes);
}

} // namespace vortelle::test

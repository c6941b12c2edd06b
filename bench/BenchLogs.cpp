#include "bench/BenchLogs.h"

#include "crypto/Encryption.h"
#include "crypto/LogKey.h"
#include "crypto/Rijndael.h"
#include "crypto/SecureWipe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace vortelle::bench {

namespace {

bool SizeIs(const std::filesystem::path& Path, std::uint64_t Size) {
    std::error_code error;
    return std::filesystem::file_size(Path, error) == Size && !error;
}

void WriteOrThrow(std::ofstream& Out, const void* Bytes, std::size_t Count) {
    Out.write(static_cast<const char*>(Bytes), static_cast<std::streamsize>(Count));
    if (!Out) {
        throw std::runtime_error("Cannot write the benchmark log");
    }
}

} // namespace

std::filesystem::path BenchFolder() {
    const char* folder = std::getenv("VORTELLE_BENCH_DIR");
    const std::filesystem::path dir = folder != nullptr && *folder != '\0'
                                          ? std::filesystem::path(folder)
                                          : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path MakeNeedleLog(std::uint64_t Size) {
    const std::filesystem::path path =
        BenchFolder() / ("vortelle-bench-" + std::to_string(Size) + ".log");
    if (SizeIs(path, Size)) {
        return path;
    }
    std::printf("writing %s\n", path.string().c_str());
    const std::uint64_t plant = Size - (1 << 20);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint8_t> piece(4 << 20);
    std::uint64_t state = 0x9E3779B97F4A7C15u ^ Size;
    for (std::uint64_t at = 0; at < Size; at += piece.size()) {
        for (std::size_t i = 0; i < piece.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(piece.data() + i, &state, 8);
        }
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), Size - at));
        if (plant >= at && plant < at + count) {
            // CBC: C[k] = E(P[k] xor C[k-1]); the blocks after stay random.
            const ByteString key = SHA1Digest(kPassphrase, false);
            TRijndael cipher;
            cipher.Init(key.data(), 160, nullptr);
            std::uint8_t plain[32];
            std::memset(plain, ' ', sizeof plain);
            std::memcpy(plain, "\r\n", 2);
            std::memcpy(plain + 2, kNeedle, sizeof kNeedle - 1);
            std::memcpy(plain + 30, "\r\n", 2);
            std::uint8_t* const blocks = piece.data() + (plant - at);
            for (int b = 0; b < 2; ++b) {
                for (int i = 0; i < 16; ++i) {
                    blocks[b * 16 + i] = plain[b * 16 + i] ^ blocks[b * 16 + i - 16];
                }
                cipher.EncryptECB(blocks + b * 16, blocks + b * 16);
            }
        }
        WriteOrThrow(out, piece.data(), count);
    }
    return path;
}

std::filesystem::path
WriteLinesLog(const std::string& Name, std::uint64_t Size,
              const std::function<std::string(std::uint64_t, std::uint64_t)>& Line) {
    const std::filesystem::path path = BenchFolder() / Name;
    if (SizeIs(path, Size)) {
        return path;
    }
    std::printf("writing %s\n", path.string().c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    TRijndael cipher;
    DeriveLogKey(kPassphrase, ByteString(), "SHA1").InitCipher(cipher);
    std::string piece;
    std::vector<char> encrypted;
    std::uint64_t written = 0;
    std::uint64_t number = 0;
    try {
        while (written < Size) {
            while (piece.size() < (4 << 20)) {
                piece += Line(number++, written + piece.size());
            }
            // Whole blocks for the chain, the log's end cut where the size
            // asks; what is left of the piece goes on in the next one.
            const auto count = static_cast<std::size_t>(
                std::min<std::uint64_t>(Size - written, piece.size() - piece.size() % 16));
            encrypted.resize(count);
            cipher.Encrypt(piece.data(), encrypted.data(), static_cast<std::uint32_t>(count));
            WriteOrThrow(out, encrypted.data(), count);
            written += count;
            piece.erase(0, count);
        }
    } catch (...) {
        out.close();
        std::filesystem::remove(path);
        throw;
    }
    SecureWipeContainer(piece);
    return path;
}

std::filesystem::path MakeFilterLog(std::uint64_t Size) {
    return WriteLinesLog(
        "vortelle-bench-filter-" + std::to_string(Size) + ".log", Size,
        [](std::uint64_t Number, std::uint64_t) {
            char line[160];
            const auto ms = static_cast<unsigned>(Number % 86400000);
            const auto worker = static_cast<unsigned>(Number % 16);
            const auto request = static_cast<unsigned long long>(Number);
            if (Number % 10000 == 5000) {
                std::snprintf(line, sizeof line,
                              "2026-12-15 %02u:%02u:%02u.%03u ERROR [worker-%02u] request %08llu "
                              "failed: upstream timeout=%05u ms\r\n",
                              ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, worker,
                              request, static_cast<unsigned>(10000 + Number % 90000));
            } else {
                std::snprintf(line, sizeof line,
                              "2026-12-15 %02u:%02u:%02u.%03u INFO  [worker-%02u] request %08llu "
                              "handled in %3u ms, status ok, bytes %6u\r\n",
                              ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, worker,
                              request, static_cast<unsigned>(Number % 997),
                              static_cast<unsigned>(Number % 999983));
            }
            return std::string(line);
        });
}

} // namespace vortelle::bench

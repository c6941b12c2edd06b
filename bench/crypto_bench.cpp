// AES-192-CBC decryption (the log format's cipher), SHA-1 and MD5: every AES
// and SHA-1 tier of ours against OpenSSL, in one run so the ratios are comparable; and
// the whole-log, streaming and random-access log decryptors around the kernel.
//
//   build/bin/crypto_bench --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true
//
// Interleaving the repetitions at random spreads the machine's own swings
// (other processes, a shared host) over every contender alike instead of
// letting them land on whichever ran then.

#include "crypto/CpuFeatures.h"
#include "crypto/Encryption.h"
#include "crypto/LogCipher.h"
#include "crypto/Md5.h"
#include "crypto/Rijndael.h"
#include "crypto/Sha1.h"
#include "logcore/RepeatedBlocks.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vortelle;

// Times bulk AES-CBC decryption, log decryption and hashing, with the OpenSSL counterparts of the
// cipher and the hashes. RegisterAll pairs each function with a name and buffer sizes at run time,
// since the tiers to cover come from a query; main then hands over to the library. A benchmark
// function builds its input before the loop, so what stands inside the loop is what gets timed.
// Byte counts are reported at the end, which turns times into comparable throughput. Results are
// not checked for correctness here.
constexpr std::int64_t kSmall = std::int64_t{1} << 20;
// Both sizes are multiples of the 16-byte AES block (64 MiB is 4,194,304 blocks), so no partial
// block arises, and both fit the int and 32-bit lengths they are cast to below.
constexpr std::int64_t kLarge = std::int64_t{64} << 20;

const std::uint8_t kKey[24] = {0x8e, 0x73, 0xb0, 0xf7, 0xda, 0x0e, 0x64, 0x52,
                               0xc8, 0x10, 0xf3, 0x2b, 0x80, 0x90, 0x79, 0xe5,
                               0x62, 0xf8, 0xea, 0xd2, 0x52, 0x2c, 0x6b, 0x7b};
const std::uint8_t kIV[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The fixed seed gives the same bytes for the same size on every call, so contenders work on
// identical input.
std::vector<std::uint8_t> RandomBuffer(std::size_t Size) {
    std::vector<std::uint8_t> data(Size);
    std::mt19937_64 random(1);
    for (auto& b : data) {
        b = static_cast<std::uint8_t>(random());
    }
    return data;
}

void OursCbc(benchmark::State& State, TAesTier Tier) {
    const auto size = static_cast<std::size_t>(State.range(0));
    const auto in = RandomBuffer(size);
    std::vector<std::uint8_t> out(size);
    // Declared before the cipher and alive to the end of the function, so the key setup and every
    // pass run under the pinned tier.
    const testing_seam::TScopedAesTier pin(Tier);
    TRijndael cipher;
    cipher.Init(kKey, 192, kIV);
    for (auto _ : State) {
        cipher.Reset();
        cipher.Decrypt(in.data(), out.data(), static_cast<std::uint32_t>(size));
        // Together with ClobberMemory this makes the compiler treat the output as read, so the
        // decryption cannot be dropped as dead work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Ten passes over 1 MiB, for example, count as 10,485,760 bytes.
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

void OpenSslCbc(benchmark::State& State) {
    const auto size = static_cast<std::size_t>(State.range(0));
    const auto in = RandomBuffer(size);
    std::vector<std::uint8_t> out(size);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    EVP_DecryptInit_ex(ctx.get(), EVP_aes_192_cbc(), nullptr, kKey, kIV);
    // Random input has no valid padding. With padding on, OpenSSL would also hold back the last
    // block for a final call; with it off, the update alone writes all of the buffer.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    for (auto _ : State) {
        // Passing only the IV restarts the chain and keeps the cipher and the expanded key, so key
        // setup stays out of the timing, as it does in OursCbc.
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, kIV);
        int n = 0;
        if (EVP_DecryptUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(size)) != 1) {
            State.SkipWithError("EVP_DecryptUpdate failed");
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

// The whole routine, pass phrase hashing and result allocation included.
void DecryptDataWhole(benchmark::State& State) {
    const auto data = RandomBuffer(static_cast<std::size_t>(State.range(0)));
    const ByteString in(data.begin(), data.end());
    for (auto _ : State) {
        ByteString out = DecryptData(in, "3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3", "", "SHA1");
        benchmark::DoNotOptimize(out.data());
    }
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

// The raw CBC kernel writing into a newly allocated result, as DecryptData must.
void RawCbcFreshResult(benchmark::State& State) {
    const auto data = RandomBuffer(static_cast<std::size_t>(State.range(0)));
    const ByteString in(data.begin(), data.end());
    TRijndael cipher;
    // 160 bits: only the first 20 bytes of kKey are used, the length of a SHA-1 digest.
    cipher.Init(kKey, 160, nullptr);
    for (auto _ : State) {
        cipher.Reset();
        // Allocated, zero-filled and freed in every pass, so the rate includes these costs besides
        // the cipher's.
        ByteString out(in.size(), '\0');
        cipher.Decrypt(in.data(), out.data(), static_cast<std::uint32_t>(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

// The streaming decryptor in place, as vortelle-cat feeds it: the key is
// derived once, whole blocks go through in pieces.
void LogDecryptorInPlace(benchmark::State& State) {
    // Not const: each pass overwrites the buffer and the next one decrypts that output again. The
    // length stays the same, which is all the byte count relies on.
    auto data = RandomBuffer(static_cast<std::size_t>(State.range(0)));
    for (auto _ : State) {
        // Built inside the loop, so each pass pays for the key derivation, unlike in
        // LogCipherRange.
        TLogDecryptor decryptor("3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3", "", "SHA1");
        decryptor.Update(data, data);
        // The tail is empty because the size is a whole number of blocks and Update has already
        // taken them all.
        decryptor.Finish({});
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

// The random-access decryptor over a whole log in place, as the viewer reads
// a range.
void LogCipherRange(benchmark::State& State) {
    auto data = RandomBuffer(static_cast<std::size_t>(State.range(0)));
    // Built once before the loop, so only the range decryption is timed.
    const TLogCipher cipher("3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3", "", "SHA1");
    for (auto _ : State) {
        cipher.DecryptRange(0, {}, data, data.size());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

// The scan vortelle-cat and the index make of the ciphertext for runs of
// repeated blocks, in the pieces the chunk pipeline hands on: next to the
// decryption above it should cost next to nothing. Ciphertext (random bytes)
// is the common case; a file of zeros is one long run.
void RepeatedBlockScan(benchmark::State& State, TScanTier Tier, bool Zeros) {
    const testing_seam::TScopedScanTier pin(Tier);
    auto data = RandomBuffer(static_cast<std::size_t>(State.range(0)));
    if (Zeros) {
        std::fill(data.begin(), data.end(), 0);
    }
    constexpr std::size_t kPiece = 512 * 1024;
    for (auto _ : State) {
        TRepeatedBlockScan scan;
        for (std::size_t at = 0; at < data.size(); at += kPiece) {
            scan.Feed(std::span(data).subspan(at, std::min(kPiece, data.size() - at)));
        }
        benchmark::DoNotOptimize(scan.Finish().Count());
    }
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

// Hashes the whole buffer with a new hash object in each pass. The digest array has room for the
// larger of the two results: 20 bytes for SHA-1, 16 for MD5.
template <class THashType> void OursHash(benchmark::State& State) {
    const auto data = RandomBuffer(static_cast<std::size_t>(State.range(0)));
    std::uint8_t digest[20];
    for (auto _ : State) {
        THashType hash;
        hash.Init();
        hash.Update(data.data(), static_cast<std::uint32_t>(data.size()));
        hash.Final(digest);
        benchmark::DoNotOptimize(digest);
    }
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

// TSha1 on the given tier.
void OursSha1(benchmark::State& State, TSha1Tier Tier) {
    // The pin must outlive the call below, which creates and runs the hash objects.
    const testing_seam::TScopedSha1Tier pin(Tier);
    OursHash<TSha1>(State);
}

// Md selects the algorithm. EVP_Digest does setup, update and finish in one call, matching the
// three calls in OursHash.
void OpenSslHash(benchmark::State& State, const EVP_MD* Md) {
    const auto data = RandomBuffer(static_cast<std::size_t>(State.range(0)));
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    for (auto _ : State) {
        unsigned n = 0;
        EVP_Digest(data.data(), data.size(), digest, &n, Md, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

void RegisterAll() {
    for (const std::int64_t size : {kSmall, kLarge}) {
        for (const TAesTier tier : AvailableAesTiers()) {
            benchmark::RegisterBenchmark(
                (std::string("AES192_CBC_decrypt/ours_") + AesTierName(tier)).c_str(), OursCbc,
                tier)
                ->Arg(size);
        }
        benchmark::RegisterBenchmark("AES192_CBC_decrypt/openssl", OpenSslCbc)->Arg(size);
    }
    benchmark::RegisterBenchmark("DecryptData/whole_routine", DecryptDataWhole)->Arg(kLarge);
    benchmark::RegisterBenchmark("DecryptData/raw_kernel_fresh_result", RawCbcFreshResult)
        ->Arg(kLarge);
    benchmark::RegisterBenchmark("LogCipher/whole_range_in_place", LogCipherRange)->Arg(kLarge);
    for (const std::int64_t size : {kSmall, kLarge}) {
        for (const TScanTier tier : AvailableScanTiers()) {
            const std::string name = std::string("RepeatedBlockScan/") + ScanTierName(tier);
            benchmark::RegisterBenchmark((name + "/ciphertext").c_str(), RepeatedBlockScan, tier,
                                         false)
                ->Arg(size);
            benchmark::RegisterBenchmark((name + "/zeros").c_str(), RepeatedBlockScan, tier, true)
                ->Arg(size);
        }
        benchmark::RegisterBenchmark("LogDecryptor/in_place", LogDecryptorInPlace)->Arg(size);
    }
    for (const TSha1Tier tier : AvailableSha1Tiers()) {
        benchmark::RegisterBenchmark((std::string("SHA1/ours_") + Sha1TierName(tier)).c_str(),
                                     OursSha1, tier)
            ->Arg(kLarge)
            ->Arg(kSmall);
    }
    benchmark::RegisterBenchmark("SHA1/openssl", OpenSslHash, EVP_sha1())->Arg(kLarge)->Arg(kSmall);
    benchmark::RegisterBenchmark("MD5/ours", OursHash<TMd5>)->Arg(kLarge)->Arg(kSmall);
    benchmark::RegisterBenchmark("MD5/openssl", OpenSslHash, EVP_md5())->Arg(kLarge)->Arg(kSmall);
}

} // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything left over, such as a mistyped
    // flag, ends the program with status 1 before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Decryption differential: arbitrary data, pass phrase, hash name, vector and
// chunk splits go through DecryptData, the streaming decryptor (fed out of
// place in pieces, and in place the way vortelle-cat feeds it), the
// random-access decryptor (block ranges in any order) and every AES tier this
// processor has. All must give the same bytes or the same error, and
// EncryptData must be the exact inverse.

#include "crypto/CpuFeatures.h"
#include "crypto/Encryption.h"
#include "crypto/LogCipher.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <vector>

namespace vortelle {
namespace {

// A result or the text of the error that replaced it.
struct TOutcome {
    bool Failed = false;
    ByteString Bytes;
    bool operator==(const TOutcome&) const = default;
};

template <class F> TOutcome Attempt(F Work) {
    try {
        return {false, Work()};
    } catch (const std::exception& e) {
        return {true, e.what()};
    }
}

[[noreturn]] void Fail(const char* What, const char* Tier) {
    std::fprintf(stderr, "decrypt fuzzer: %s (tier %s)\n", What, Tier);
    std::abort();
}

struct TInput {
    ByteString Data;
    ByteString Key;
    ByteString IV;
    ByteString HashName;
    std::vector<std::size_t> Splits; // piece sizes, used in turn
};

std::span<const std::uint8_t> Bytes(const ByteString& Str) {
    return {reinterpret_cast<const std::uint8_t*>(Str.data()), Str.size()};
}

std::span<std::uint8_t> Bytes(ByteString& Str) {
    return {reinterpret_cast<std::uint8_t*>(Str.data()), Str.size()};
}

// The pass phrase DecryptData uses for the input's key, which the decryptors
// are given as it is.
ByteString Passphrase(const TInput& In) {
    return In.Key.empty() ? DefaultPassphrase() : In.Key;
}

// Out of place, in the given piece sizes; checks what each call may return.
ByteString Streamed(const TInput& In) {
    TLogDecryptor decryptor(Passphrase(In), In.IV, In.HashName);
    ByteString out(In.Data.size() + 16, '\0');
    const std::span<std::uint8_t> dst = Bytes(out);
    const std::span<const std::uint8_t> src = Bytes(In.Data);
    std::size_t fed = 0;
    std::size_t written = 0;
    for (std::size_t i = 0; fed < In.Data.size(); ++i) {
        const std::size_t piece =
            std::min(In.Splits.empty() ? In.Data.size() : In.Splits[i % In.Splits.size()],
                     In.Data.size() - fed);
        const std::size_t n = decryptor.Update(src.subspan(fed, piece), dst.subspan(written));
        fed += piece;
        written += n;
        if (n > piece + 15 || written != fed - fed % 16 || decryptor.Pending() != fed % 16) {
            Fail("streaming decryptor returned a wrong count", "any");
        }
    }
    written += decryptor.Finish(dst.subspan(written));
    out.resize(written);
    return out;
}

// In place, whole blocks only, with the unfinished block carried in front of
// the next piece.
ByteString StreamedInPlace(const TInput& In) {
    TLogDecryptor decryptor(Passphrase(In), In.IV, In.HashName);
    ByteString out;
    ByteString buffer;
    std::size_t fed = 0;
    for (std::size_t i = 0; fed < In.Data.size(); ++i) {
        const std::size_t piece =
            std::min(In.Splits.empty() ? In.Data.size() : In.Splits[i % In.Splits.size()],
                     In.Data.size() - fed);
        buffer.append(In.Data, fed, piece);
        fed += piece;
        const std::span<std::uint8_t> whole =
            Bytes(buffer).first(buffer.size() - buffer.size() % 16);
        const std::size_t n = decryptor.Update(whole, whole);
        out.append(buffer, 0, n);
        buffer.erase(0, whole.size());
    }
    buffer.resize(buffer.size() + 16);
    const std::span<std::uint8_t> p = Bytes(buffer);
    std::size_t n = decryptor.Update(p.first(p.size() - 16), p.subspan(16));
    n += decryptor.Finish(p.subspan(16 + n));
    out.append(buffer, 16, n);
    return out;
}

// Block ranges of the split sizes (rounded up to whole blocks), decrypted
// last range first.
ByteString Ranges(const TInput& In) {
    const TLogCipher cipher(Passphrase(In), In.IV, In.HashName);
    const std::span<const std::uint8_t> src = Bytes(In.Data);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t offset = 0, i = 0; offset < In.Data.size(); ++i) {
        const std::size_t want =
            In.Splits.empty() ? In.Data.size() : In.Splits[i % In.Splits.size()];
        const std::size_t size = std::min((want + 15) / 16 * 16, In.Data.size() - offset);
        ranges.emplace_back(offset, size);
        offset += size;
    }
    ByteString out = In.Data;
    for (std::size_t i = ranges.size(); i-- > 0;) {
        const auto [offset, size] = ranges[i];
        const auto previous = offset == 0 ? src.first(0) : src.subspan(offset - 16, 16);
        cipher.DecryptRange(offset, previous, Bytes(out).subspan(offset, size), In.Data.size());
    }
    return out;
}

TInput Parse(const std::uint8_t* Data, std::size_t Size) {
    FuzzedDataProvider provider(Data, Size);
    static const char* const kHashNames[] = {"SHA1", "MD5", "none", "", "sha1"};
    TInput in;
    in.HashName = kHashNames[provider.ConsumeIntegralInRange<std::size_t>(0, 4)];
    // Empty means the configured pass phrase.
    in.Key = provider.ConsumeRandomLengthString(48);
    // Mostly none or a whole vector; now and then one too short.
    const std::size_t ivSize = provider.ConsumeIntegralInRange<std::size_t>(0, 20);
    in.IV = provider.ConsumeBytesAsString(ivSize < 4 ? 0 : ivSize < 8 ? ivSize : 16 + ivSize % 4);
    const std::size_t splits = provider.ConsumeIntegralInRange<std::size_t>(0, 6);
    for (std::size_t i = 0; i < splits; ++i) {
        in.Splits.push_back(provider.ConsumeIntegralInRange<std::size_t>(1, 70));
    }
    in.Data = provider.ConsumeRemainingBytesAsString();
    return in;
}

} // namespace
} // namespace vortelle

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vortelle::SetDefaultPassphraseSource(
        [] { return vortelle::ByteString("fuzz default phrase"); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    using namespace vortelle;
    const TInput in = Parse(Data, Size);

    TOutcome reference;
    {
        const testing_seam::TScopedAesTier pin(TAesTier::Portable);
        reference = Attempt([&] { return DecryptData(in.Data, in.Key, in.IV, in.HashName); });
    }
    if (!reference.Failed && reference.Bytes.size() != in.Data.size()) {
        Fail("DecryptData changed the length", "portable");
    }
    for (const TAesTier tier : AvailableAesTiers()) {
        const testing_seam::TScopedAesTier pin(tier);
        const char* name = AesTierName(tier);
        if (Attempt([&] { return DecryptData(in.Data, in.Key, in.IV, in.HashName); }) !=
            reference) {
            Fail("DecryptData differs from the portable tier", name);
        }
        if (Attempt([&] { return Streamed(in); }) != reference) {
            Fail("streaming decryption differs from DecryptData", name);
        }
        if (Attempt([&] { return StreamedInPlace(in); }) != reference) {
            Fail("in-place streaming decryption differs from DecryptData", name);
        }
        if (Attempt([&] { return Ranges(in); }) != reference) {
            Fail("random-access decryption differs from DecryptData", name);
        }
        if (reference.Failed) {
            continue;
        }
        const TOutcome back =
            Attempt([&] { return EncryptData(reference.Bytes, in.Key, in.IV, in.HashName); });
        if (back.Failed || back.Bytes != in.Data) {
            Fail("EncryptData is not the inverse of DecryptData", name);
        }
        const TOutcome there = Attempt([&] {
            return DecryptData(EncryptData(in.Data, in.Key, in.IV, in.HashName), in.Key, in.IV,
                               in.HashName);
        });
        if (there.Failed || there.Bytes != in.Data) {
            Fail("DecryptData is not the inverse of EncryptData", name);
        }
    }
    return 0;
}

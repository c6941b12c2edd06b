// The chunk pipeline driven by read and process functions of the test's own:
// chunks come in order and whole in every mode, an error comes in its place,
// reading stays a few chunks ahead and stops with the run, the buffers are
// wiped, and the shared run settles on the caller's thread alone when the
// helper only slows it down.

#include "cli/ChunkPipeline.h"

#include "crypto/CryptBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

using TMode = TChunkPipeline::TMode;

std::string Pattern(std::size_t Size) {
    std::string bytes(Size, '\0');
    for (std::size_t i = 0; i < Size; ++i) {
        bytes[i] = static_cast<char>((i * 13 + i / 241) & 0xFF);
    }
    return bytes;
}

const char* Name(TMode Mode) {
    switch (Mode) {
    case TMode::Direct:
        return "direct";
    case TMode::Inline:
        return "inline";
    case TMode::Shared:
        return "shared";
    }
    return "?";
}

// A read function over Bytes that gives at most Piece bytes a call and then
// throws Error, when there is one, instead of reporting the end.
class TSource {
public:
    TSource(std::string Bytes, std::size_t Piece, std::string Error = {})
        : fBytes(std::move(Bytes)), fPiece(Piece), fError(std::move(Error)) {}

    TChunkPipeline::TReadFunction Function() {
        return [this](std::span<std::uint8_t> Buffer) {
            const std::size_t n = std::min({Buffer.size(), fPiece, fBytes.size() - fDone});
            if (n == 0 && !fError.empty()) {
                throw Exception(fError);
            }
            std::memcpy(Buffer.data(), fBytes.data() + fDone, n);
            fDone += n;
            return n;
        };
    }

private:
    std::string fBytes;
    std::size_t fPiece;
    std::string fError;
    std::size_t fDone = 0;
};

TEST(ChunkPipelineTest, ChunksComeInOrderAndAreWipedAfterTheRun) {
    struct TCase {
        TMode Mode;
        std::size_t Size;
        std::size_t Piece;
        std::size_t ChunkSize;
    };
    // Thousands of chunks take the shared run through its trials and back.
    const TCase cases[] = {
        {TMode::Shared, 0, 7, 16},       {TMode::Shared, 1, 7, 16},
        {TMode::Shared, 16, 7, 16},      {TMode::Shared, 1000, 7, 16},
        {TMode::Shared, 1000, 1000, 1},  {TMode::Shared, 100000, 4096, 1000},
        {TMode::Shared, 20000, 5, 3},    {TMode::Inline, 0, 7, 16},
        {TMode::Inline, 1000, 7, 16},    {TMode::Inline, 100000, 4096, 1000},
        {TMode::Direct, 0, 7, 16},       {TMode::Direct, 1000, 7, 16},
        {TMode::Direct, 1000, 1000, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.Mode)) + ", " + std::to_string(c.Size) +
                     " bytes in reads of " + std::to_string(c.Piece) + ", chunks of " +
                     std::to_string(c.ChunkSize));
        const std::string bytes = Pattern(c.Size);
        TSource source(bytes, c.Piece);
        TChunkPipeline pipeline(c.ChunkSize);
        std::vector<std::string> chunks;
        std::vector<std::span<const std::uint8_t>> places;
        pipeline.Run(
            source.Function(),
            [&](std::span<std::uint8_t> Chunk) {
                EXPECT_FALSE(Chunk.empty());
                EXPECT_EQ(
                    reinterpret_cast<std::uintptr_t>(Chunk.data()) % TChunkPipeline::kHeadroom, 0u);
                chunks.emplace_back(reinterpret_cast<const char*>(Chunk.data()), Chunk.size());
                // The headroom is written over, as the decrypter does, and the
                // chunk itself turned into "plain text".
                std::memset(Chunk.data() - TChunkPipeline::kHeadroom, 0xEE,
                            TChunkPipeline::kHeadroom);
                std::memset(Chunk.data(), 0xDD, Chunk.size());
                places.emplace_back(Chunk.data() - TChunkPipeline::kHeadroom,
                                    TChunkPipeline::kHeadroom + Chunk.size());
            },
            c.Mode);
        std::string joined;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            joined += chunks[i];
            // Filled, every chunk but the last is full, so that it holds
            // whole cipher blocks; read directly, a chunk is one read.
            const std::size_t expected =
                c.Mode == TMode::Direct ? std::min(c.Piece, c.ChunkSize) : c.ChunkSize;
            if (i + 1 < chunks.size()) {
                EXPECT_EQ(chunks[i].size(), expected) << "chunk " << i;
            }
        }
        EXPECT_TRUE(joined == bytes) << joined.size() << " bytes";
        // The buffers outlive the run, wiped.
        for (const auto place : places) {
            ASSERT_TRUE(std::all_of(place.begin(), place.end(), [](auto b) { return b == 0; }));
        }
    }
}

// A pipe is read on the caller's thread, whose read may wait for ever: a
// helper stuck in it could never be joined. A file gets the helper only when
// it is larger than a chunk and a second processor is there.
TEST(ChunkPipelineTest, TheModeFollowsTheInputAndTheProcessors) {
    struct TCase {
        bool ReadsEnd;
        std::optional<std::uint64_t> Size;
        unsigned Processors;
        TMode Mode;
    };
    const TCase cases[] = {
        {false, std::nullopt, 2, TMode::Direct}, {false, std::nullopt, 1, TMode::Direct},
        {true, 100, 2, TMode::Inline},           {true, 101, 2, TMode::Shared},
        {true, std::nullopt, 2, TMode::Shared},  {true, 101, 1, TMode::Inline},
    };
    const TChunkPipeline pipeline(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ReadsEnd ? "a file" : "a pipe") + " of " +
                     (c.Size ? std::to_string(*c.Size) : "unknown") + " bytes, " +
                     std::to_string(c.Processors) + " processors");
        testing_seam::SetAvailableProcessors(c.Processors);
        EXPECT_EQ(pipeline.ModeFor(c.ReadsEnd, c.Size), c.Mode);
    }
    testing_seam::SetAvailableProcessors(0);
}

// What came before the error is delivered; the chunk the error cut short is
// not, since its bytes would be decrypted as if nothing were missing.
TEST(ChunkPipelineTest, AReadErrorComesInItsPlace) {
    for (const TMode mode : {TMode::Shared, TMode::Inline, TMode::Direct}) {
        SCOPED_TRACE(Name(mode));
        TSource source(Pattern(100), 10, "Cannot read file \"x\". Input/output error");
        TChunkPipeline pipeline(30);
        std::string got;
        try {
            pipeline.Run(
                source.Function(),
                [&](std::span<std::uint8_t> Chunk) {
                    got.append(reinterpret_cast<const char*>(Chunk.data()), Chunk.size());
                },
                mode);
            ADD_FAILURE() << "the end instead of the error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Cannot read file \"x\". Input/output error");
        }
        // Filled, the fourth chunk had 10 of its 30 bytes when the error came.
        EXPECT_TRUE(got == Pattern(mode == TMode::Direct ? 100 : 90)) << got.size() << " bytes";
    }
}

// An input that never ends, and a processing that stops at a chunk: the
// chunks up to it and kSlots - 1 beyond are read, no more, and the
// processing's error ends the run with no read going on after it.
TEST(ChunkPipelineTest, ReadingStaysAFewChunksAheadAndStopsWithTheRun) {
    for (const std::size_t stop : {0, 1, 3}) {
        SCOPED_TRACE("stops at chunk " + std::to_string(stop));
        std::atomic<std::size_t> calls = 0;
        const auto endless = [&](std::span<std::uint8_t> Buffer) {
            ++calls;
            std::memset(Buffer.data(), 'z', Buffer.size());
            return Buffer.size();
        };
        const std::size_t expected = stop + TChunkPipeline::kSlots;
        std::size_t processed = 0;
        TChunkPipeline pipeline(32);
        try {
            pipeline.Run(
                endless,
                [&](std::span<std::uint8_t> Chunk) {
                    EXPECT_EQ(Chunk.size(), 32u);
                    if (processed++ < stop) {
                        return;
                    }
                    const auto deadline =
                        std::chrono::steady_clock::now() + std::chrono::seconds(5);
                    while (calls < expected && std::chrono::steady_clock::now() < deadline) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    EXPECT_EQ(calls, expected) << "reads beyond the free slots";
                    throw Exception("Cannot write to standard output. Broken pipe");
                },
                TMode::Shared);
            ADD_FAILURE() << "the run ended without the error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Cannot write to standard output. Broken pipe");
        }
        EXPECT_EQ(processed, stop + 1);
        const std::size_t atEnd = calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(calls, atEnd) << "reads after the run ended";
    }
}

// The shared run times both threads against the caller's alone and keeps to
// the faster: the helper is left out when its steps are slow (its processor
// taken by others), and kept while the two overlap. Seen in which threads
// take the steps after the trials.
TEST(ChunkPipelineTest, TheSharedRunKeepsToTheFasterWay) {
    struct TCase {
        const char* Name;
        // Delays of a read and of a processing step, on any thread and on
        // the helper only.
        std::chrono::milliseconds Read, Process, HelperExtra;
        bool HelperKept;
    };
    using std::chrono::milliseconds;
    const TCase cases[] = {
        {"a slow helper", milliseconds(1), milliseconds(0), milliseconds(3), false},
        // Steps of a few milliseconds: the gain of overlapping them stays
        // larger than a loaded machine's scheduling delays.
        {"steps that overlap", milliseconds(3), milliseconds(3), milliseconds(0), true},
    };
    // Past the two trials of 64 chunks, into the stretch that keeps to one.
    constexpr std::size_t kChunks = 200;
    constexpr std::size_t kSettled = 150;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::thread::id caller = std::this_thread::get_id();
        std::mutex mutex;
        std::size_t read = 0, done = 0;
        std::size_t settledByHelper = 0;
        const auto step = [&](std::chrono::milliseconds Delay, std::size_t& Count) {
            const bool helper = std::this_thread::get_id() != caller;
            std::this_thread::sleep_for(Delay + (helper ? c.HelperExtra : milliseconds(0)));
            const std::lock_guard lock(mutex);
            if (helper && Count >= kSettled) {
                ++settledByHelper;
            }
            return ++Count;
        };
        TChunkPipeline pipeline(8);
        pipeline.Run(
            [&](std::span<std::uint8_t> Buffer) -> std::size_t {
                if (read == kChunks) {
                    return 0;
                }
                step(c.Read, read);
                std::memset(Buffer.data(), 'r', Buffer.size());
                return Buffer.size();
            },
            [&](std::span<std::uint8_t>) { step(c.Process, done); }, TMode::Shared);
        EXPECT_EQ(done, kChunks);
        if (c.HelperKept) {
            EXPECT_GT(settledByHelper, 0u) << "the helper was left out";
        } else {
            EXPECT_EQ(settledByHelper, 0u) << "the helper still took steps";
        }
    }
}

} // namespace
} // namespace vortelle

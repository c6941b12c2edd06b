// The chunk reader driven by read functions of the test's own: chunks come
// in order and whole, an error comes in its place, and the reading thread
// stays a few chunks ahead and stops when the reader goes.

#include "cli/ChunkReader.h"

#include "crypto/CryptBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

std::string Pattern(std::size_t Size) {
    std::string bytes(Size, '\0');
    for (std::size_t i = 0; i < Size; ++i) {
        bytes[i] = static_cast<char>((i * 13 + i / 241) & 0xFF);
    }
    return bytes;
}

// A read function over Bytes that gives at most Piece bytes a call and then
// throws Error, when there is one, instead of reporting the end.
class TSource {
public:
    TSource(std::string Bytes, std::size_t Piece, std::string Error = {})
        : fBytes(std::move(Bytes)), fPiece(Piece), fError(std::move(Error)) {}

    TChunkReader::TReadFunction Function() {
        return [this](std::span<std::uint8_t> Buffer) {
            ++fCalls;
            const std::size_t n = std::min({Buffer.size(), fPiece, fBytes.size() - fDone});
            if (n == 0 && !fError.empty()) {
                throw Exception(fError);
            }
            std::memcpy(Buffer.data(), fBytes.data() + fDone, n);
            fDone += n;
            return n;
        };
    }
    int Calls() const { return fCalls; }

private:
    std::string fBytes;
    std::size_t fPiece;
    std::string fError;
    std::size_t fDone = 0;
    std::atomic<int> fCalls = 0;
};

// Every chunk until the end, each checked to have its headroom and to start
// on a cache line; the headroom is written over, as the decrypter does.
std::vector<std::string> ReadAll(TChunkReader& Reader) {
    std::vector<std::string> chunks;
    for (;;) {
        const std::span<std::uint8_t> chunk = Reader.Next();
        if (chunk.empty()) {
            return chunks;
        }
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk.data()) % TChunkReader::kHeadroom, 0u);
        std::memset(chunk.data() - TChunkReader::kHeadroom, 0xEE, TChunkReader::kHeadroom);
        chunks.emplace_back(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    }
}

TEST(ChunkReaderTest, ChunksComeInOrder) {
    struct TCase {
        bool ReadAhead;
        std::size_t Size;
        std::size_t Piece;
        std::size_t ChunkSize;
    };
    const TCase cases[] = {
        {true, 0, 7, 16},    {true, 1, 7, 16},      {true, 16, 7, 16},
        {true, 1000, 7, 16}, {true, 1000, 1000, 1}, {true, 100000, 4096, 1000},
        {false, 0, 7, 16},   {false, 1000, 7, 16},  {false, 1000, 1000, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.ReadAhead ? "ahead, " : "directly, ") + std::to_string(c.Size) +
                     " bytes in reads of " + std::to_string(c.Piece) + ", chunks of " +
                     std::to_string(c.ChunkSize));
        const std::string bytes = Pattern(c.Size);
        TSource source(bytes, c.Piece);
        TChunkReader reader(source.Function(), c.ReadAhead, c.ChunkSize);
        const std::vector<std::string> chunks = ReadAll(reader);
        std::string joined;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            joined += chunks[i];
            // Read ahead, every chunk but the last is full, so that it holds
            // whole cipher blocks; read directly, a chunk is one read.
            const std::size_t expected = c.ReadAhead ? c.ChunkSize : std::min(c.Piece, c.ChunkSize);
            if (i + 1 < chunks.size()) {
                EXPECT_EQ(chunks[i].size(), expected) << "chunk " << i;
            }
        }
        EXPECT_TRUE(joined == bytes) << joined.size() << " bytes";
    }
}

// What came before the error is delivered; the chunk the error cut short is
// not, since its bytes would be decrypted as if nothing were missing.
TEST(ChunkReaderTest, AnErrorComesInItsPlace) {
    for (const bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "ahead" : "directly");
        TSource source(Pattern(100), 10, "Cannot read file \"x\". Input/output error");
        TChunkReader reader(source.Function(), ahead, 30);
        std::string got;
        try {
            for (;;) {
                const std::span<std::uint8_t> chunk = reader.Next();
                ASSERT_FALSE(chunk.empty()) << "the end instead of the error";
                got.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            }
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Cannot read file \"x\". Input/output error");
        }
        // Read ahead, the fourth chunk had 10 of its 30 bytes when the error came.
        EXPECT_TRUE(got == Pattern(ahead ? 90 : 100)) << got.size() << " bytes";
    }
}

// An input that never ends: the thread fills the four chunks and waits, and
// the reader's end stops it, whether or not a chunk was taken.
TEST(ChunkReaderTest, ReadingAheadStaysFourChunksAheadAndStopsWhenTheReaderGoes) {
    for (const int taken : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(taken) + " chunks taken");
        const auto fill = [](std::span<std::uint8_t> Buffer) {
            std::memset(Buffer.data(), 'z', Buffer.size());
            return Buffer.size();
        };
        std::atomic<int> calls = 0;
        {
            TChunkReader reader(
                [&](std::span<std::uint8_t> Buffer) {
                    ++calls;
                    return fill(Buffer);
                },
                true, 32);
            for (int i = 0; i < taken; ++i) {
                EXPECT_EQ(reader.Next().size(), 32u);
            }
            const int ahead = taken == 0 ? 4 : taken + 3;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (calls < ahead && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(calls, ahead) << "reads beyond the free chunks";
        }
        const int atEnd = calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(calls, atEnd) << "reads after the reader went";
    }
}

} // namespace
} // namespace vortelle

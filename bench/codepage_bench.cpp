// Speed of turning decrypted log bytes into text: the table-driven path for
// single-byte code pages (target: at least 1 GB/s for 1252 to UTF-16), the
// iconv path for double-byte ones, and for comparison a plain iconv call over
// the whole buffer and a plain Latin-1 widening.

#include "sysutil/CodePage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <iconv.h>

namespace {

constexpr std::size_t BufferSize = 4 << 20;

// 0: log-like text, mostly ASCII with some accented letters and line breaks;
// 1: every byte value equally likely (what a wrong pass phrase gives).
std::string Sample(int Kind) {
    std::mt19937 random(1234);
    std::string out(BufferSize, '\0');
    if (Kind == 1) {
        for (char& c : out) {
            c = static_cast<char>(random() & 0xFF);
        }
        return out;
    }
    const std::string line =
        "2024-05-01 12:00:00 INFO Caf\xE9 order 42 shipped to M\xFCller \x80 5.00\r\n";
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = line[i % line.size()];
    }
    return out;
}

// A double-byte sample for 932: Japanese text with ASCII between.
std::string Sample932() {
    const std::string line = "\x93\xFA\x96\x7B\x8C\xEA ERROR \x82\xA0\x82\xA2\x82\xA4 12:00\r\n";
    std::string out;
    while (out.size() + line.size() <= BufferSize) {
        out += line;
    }
    return out;
}

void BM_CodePageToUtf16(benchmark::State& State) {
    const vortelle::TCodePage codePage(static_cast<int>(State.range(0)));
    const std::string data =
        codePage.Number() == 932 ? Sample932() : Sample(static_cast<int>(State.range(1)));
    for (auto _ : State) {
        std::u16string text = codePage.ToUtf16(data);
        benchmark::DoNotOptimize(text.data());
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * data.size()));
}
BENCHMARK(BM_CodePageToUtf16)
    ->ArgNames({"cp", "random"})
    ->Args({1252, 0})
    ->Args({1252, 1})
    ->Args({1251, 1})
    ->Args({932, 0});

void BM_CodePageToUtf8(benchmark::State& State) {
    const vortelle::TCodePage codePage(static_cast<int>(State.range(0)));
    const std::string data =
        codePage.Number() == 932 ? Sample932() : Sample(static_cast<int>(State.range(1)));
    for (auto _ : State) {
        std::string text = codePage.ToUtf8(data);
        benchmark::DoNotOptimize(text.data());
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * data.size()));
}
BENCHMARK(BM_CodePageToUtf8)
    ->ArgNames({"cp", "random"})
    ->Args({1252, 0})
    ->Args({1252, 1})
    ->Args({932, 0});

// The streaming decoder as vortelle-cat uses it, in 64 KiB pieces.
void BM_DecoderPieces(benchmark::State& State) {
    const vortelle::TCodePage codePage(static_cast<int>(State.range(0)));
    const std::string data = codePage.Number() == 932 ? Sample932() : Sample(0);
    constexpr std::size_t Piece = 64 << 10;
    vortelle::TCodePageDecoder decoder(codePage);
    for (auto _ : State) {
        for (std::size_t at = 0; at < data.size(); at += Piece) {
            const std::size_t size = std::min(Piece, data.size() - at);
            std::string text =
                decoder.ToUtf8(std::string_view(data).substr(at, size), at + size == data.size());
            benchmark::DoNotOptimize(text.data());
        }
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * data.size()));
}
BENCHMARK(BM_DecoderPieces)->ArgName("cp")->Arg(1252)->Arg(932);

// What one would write without the table: iconv over the whole buffer.
void BM_PlainIconv1252ToUtf16(benchmark::State& State) {
    const std::string data = Sample(static_cast<int>(State.range(0)));
    // 1252 leaves five bytes undefined, which stop iconv: map them to spaces
    // here so that the plain call gets through the buffer.
    std::string clean = data;
    for (char& c : clean) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            c = ' ';
        }
    }
    const iconv_t cd = ::iconv_open("UTF-16LE", "CP1252");
    std::u16string out(clean.size(), u'\0');
    for (auto _ : State) {
        char* in = clean.data();
        std::size_t inLeft = clean.size();
        char* outPtr = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size() * sizeof(char16_t);
        ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        benchmark::DoNotOptimize(out.data());
    }
    ::iconv_close(cd);
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * clean.size()));
}
BENCHMARK(BM_PlainIconv1252ToUtf16)->ArgName("random")->Arg(0)->Arg(1);

// Latin-1 widening, every byte its own unit: about the fastest byte-to-UTF-16
// conversion there is.
void BM_Latin1Widening(benchmark::State& State) {
    const std::string data = Sample(static_cast<int>(State.range(0)));
    for (auto _ : State) {
        std::u16string text(data.size(), u'\0');
        std::transform(data.begin(), data.end(), text.begin(), [](char Byte) {
            return static_cast<char16_t>(static_cast<unsigned char>(Byte));
        });
        benchmark::DoNotOptimize(text.data());
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * data.size()));
}
BENCHMARK(BM_Latin1Widening)->ArgName("random")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();

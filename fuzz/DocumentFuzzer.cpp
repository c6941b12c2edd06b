// The large-log view against the memo on arbitrary plain bytes in any code
// page: the log is encrypted into a real file, and the text the view's
// document model gives for the whole of it (its paragraphs joined by the
// memo's line breaks, or its chunks run together) must equal what the memo
// shows (the code page conversion mended by MendMemoText, as ReadLogText
// gives it). Paragraph boundaries found from any offset must be the ones a
// walk from the start finds, and chunks must count them exactly.
//
// Input: a byte that picks the code page (low 4 bits) and the segment size
// (high 4 bits: 0 is the view's own, the others tiny ones, so many cuts are
// reached in a short input), cut offsets, then operations that build the
// plain text: literal bytes, or a short pattern repeated up to a few segments
// long, so lines longer than a segment (cuts) are reached.

#include "crypto/Encryption.h"
#include "logcore/LogDocument.h"
#include "logcore/LogText.h"
#include "sysutil/CodePage.h"
#include "sysutil/File.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace vortelle;

constexpr std::array<int, 16> kCodePages = {1252, 1251, 1250, 1253, 1254, 1255, 1256, 1257,
                                            1258, 874,  932,  936,  949,  950,  437,  65001};
const ByteString kPassphrase = "document fuzzer pass phrase";
constexpr std::array<std::uint64_t, 15> kTinySegments = {16, 17, 19, 23, 24, 31,  32, 33,
                                                         40, 47, 48, 63, 64, 100, 128};

std::string& LogPath() {
    static std::string path;
    return path;
}

[[noreturn]] void Fail(const char* What, int CodePage, std::uint64_t At = 0) {
    std::fprintf(stderr, "document fuzzer: %s (code page %d, at %llu)\n", What, CodePage,
                 static_cast<unsigned long long>(At));
    std::abort();
}

const TCodePage* CodePage(std::size_t Index) {
    static std::array<std::unique_ptr<TCodePage>, kCodePages.size()> cache;
    static std::array<bool, kCodePages.size()> missing{};
    if (!cache[Index] && !missing[Index]) {
        try {
            cache[Index] = std::make_unique<TCodePage>(kCodePages[Index]);
        } catch (const std::exception&) {
            missing[Index] = true; // iconv of this system has no converter for it
        }
    }
    return cache[Index].get();
}

void WriteFile(const std::string& Path, const ByteString& Bytes) {
    std::FILE* const file = std::fopen(Path.c_str(), "wb");
    if (file == nullptr || std::fwrite(Bytes.data(), 1, Bytes.size(), file) != Bytes.size() ||
        std::fclose(file) != 0) {
        std::perror("document fuzzer: cannot write the log");
        std::abort();
    }
}

std::uint64_t FirstDifference(const std::u16string& A, const std::u16string& B) {
    const std::size_t n = std::min(A.size(), B.size());
    std::size_t i = 0;
    while (i < n && A[i] == B[i]) {
        ++i;
    }
    return static_cast<std::uint64_t>(i);
}

ByteString BuildPlain(FuzzedDataProvider& Provider, std::uint64_t Segment) {
    // Enough for lines of several segments.
    const std::size_t maxPlain = std::max<std::size_t>(5 * Segment, 2048);
    ByteString plain;
    while (Provider.remaining_bytes() > 0 && plain.size() < maxPlain) {
        const std::uint8_t op = Provider.ConsumeIntegral<std::uint8_t>();
        if (op < 0xC0) {
            plain += Provider.ConsumeBytesAsString(op % 64 + 1);
            continue;
        }
        const std::string pattern =
            Provider.ConsumeBytesAsString(Provider.ConsumeIntegralInRange<std::size_t>(1, 4));
        if (pattern.empty()) {
            break;
        }
        const std::size_t bytes = Provider.ConsumeIntegralInRange<std::size_t>(1, 3 * Segment + 64);
        for (std::size_t n = 0; n < bytes && plain.size() < maxPlain; ++n) {
            plain += pattern[n % pattern.size()];
        }
    }
    return plain;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/vortelle-document-fuzz-XXXXXX";
    const int handle = ::mkstemp(name);
    if (handle < 0) {
        std::perror("document fuzzer: mkstemp");
        std::abort();
    }
    ::close(handle);
    LogPath() = name;
    std::atexit([] { ::unlink(LogPath().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzedDataProvider provider(Data, Size);
    const auto head = provider.ConsumeIntegral<std::uint8_t>();
    const std::size_t index = head % kCodePages.size();
    const std::uint64_t segment = head / 16 == 0 ? kSegmentBytes : kTinySegments[head / 16 - 1];
    std::vector<std::uint32_t> cuts(provider.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (auto& cut : cuts) {
        cut = provider.ConsumeIntegral<std::uint32_t>();
    }
    const ByteString plain = BuildPlain(provider, segment);
    const int number = kCodePages[index];
    const TCodePage* const codePage = CodePage(index);
    if (codePage == nullptr) {
        return 0;
    }

    // What the memo shows.
    std::u16string expected = codePage->ToUtf16(plain);
    MendMemoText(expected);
    WriteFile(LogPath(), EncryptData(plain, kPassphrase, ByteString(), "SHA1"));
    const TLogDocument document(std::make_unique<TFile>(LogPath()), number, kPassphrase, segment);
    if (*ReadLogText(document, std::size_t{1} << 30) != expected) {
        Fail("ReadLogText differs from the mended conversion", number);
    }
    const std::uint64_t size = document.Size();
    if (size != plain.size()) {
        Fail("the document's size is not the log's", number);
    }

    // The paragraphs, walked from the start as the view lays them out.
    std::vector<std::uint64_t> starts;
    std::u16string walked;
    // A double-byte code page finds where a character starts from a byte
    // that is never the second byte of one, in the segment before the cut; a
    // segment without one (none below 0x40 is the sure sign) keeps the plain
    // cut, which may split a character.
    const bool doubleByte = number == 932 || number == 936 || number == 949 || number == 950;
    bool splitMayShow = false;
    for (std::uint64_t at = 0;;) {
        const TParagraph paragraph = document.ReadParagraph(at);
        starts.push_back(at);
        if (paragraph.Start != at || paragraph.TextEnd < at || paragraph.Next < paragraph.TextEnd ||
            paragraph.Next - paragraph.TextEnd > 2) {
            Fail("a paragraph's bounds are out of order", number, at);
        }
        if (paragraph.Text.find_first_of(u"\r\n") != std::u16string::npos) {
            Fail("a paragraph's text holds a line break", number, at);
        }
        walked += paragraph.Text;
        if (paragraph.Last) {
            if (paragraph.Next != size || paragraph.TextEnd != size) {
                Fail("the last paragraph does not end at the log's end", number, at);
            }
            break;
        }
        if (paragraph.Next <= at) {
            Fail("a paragraph does not move on", number, at);
        }
        if (paragraph.EndsWithBreak()) {
            walked += u'\n';
        } else {
            const std::uint64_t multiple = paragraph.Next - paragraph.Next % segment;
            if (paragraph.Next - multiple > 3 || multiple < segment) {
                Fail("a cut lies away from its multiple", number, paragraph.Next);
            }
            splitMayShow =
                splitMayShow ||
                (doubleByte &&
                 std::none_of(plain.begin() + static_cast<std::ptrdiff_t>(multiple - segment),
                              plain.begin() + static_cast<std::ptrdiff_t>(multiple),
                              [](char Byte) { return static_cast<std::uint8_t>(Byte) < 0x40; }));
        }
        at = paragraph.Next;
    }
    // glibc's CP949 takes 0xA2 0xE8 and the byte after it as one U+FFFD, a
    // line break too: the memo then loses that break, which the view keeps.
    const bool breakLost = number == 949 && (plain.find("\xA2\xE8\r") != ByteString::npos ||
                                             plain.find("\xA2\xE8\n") != ByteString::npos);
    const bool textComparable = !splitMayShow && !breakLost;
    if (textComparable && walked != expected) {
        Fail("the paragraphs differ from the memo's text", number,
             FirstDifference(walked, expected));
    }
    if (document.LastParagraphStart() != starts.back()) {
        Fail("LastParagraphStart is not the last paragraph walked", number, starts.back());
    }

    // Boundaries found from arbitrary offsets (the cuts, and each side of
    // every segment multiple) are the walked ones.
    std::vector<std::uint64_t> probes;
    for (const std::uint32_t cut : cuts) {
        probes.push_back(cut % (size + 1));
    }
    for (std::uint64_t m = segment; m <= size + 1; m += segment) {
        probes.insert(probes.end(), {m - 1, m, m + 1, m + 2, m + 3, m + 4});
    }
    for (std::uint64_t probe : probes) {
        probe = std::min(probe, size);
        const auto after = std::lower_bound(starts.begin(), starts.end(), probe);
        const std::uint64_t next = after == starts.end() ? size : *after;
        if (document.NextBoundary(probe) != next) {
            Fail("NextBoundary differs from the walk", number, probe);
        }
        const std::uint64_t holder = *(std::upper_bound(starts.begin(), starts.end(), probe) - 1);
        if (document.ParagraphStartAt(probe) != holder) {
            Fail("ParagraphStartAt differs from the walk", number, probe);
        }
    }

    // Chunks between the cuts, as the background work reads the log: they
    // follow on from each other, their text runs together into the memo's,
    // and they count every paragraph once.
    std::vector<std::uint64_t> edges{0, size};
    for (const std::uint32_t cut : cuts) {
        edges.push_back(cut % (size + 1));
    }
    std::sort(edges.begin(), edges.end());
    std::u16string chunked;
    std::uint64_t counted = 0;
    std::uint64_t chunkEnd = 0;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const TTextChunk chunk = document.ReadChunk(edges[i], edges[i + 1]);
        if (chunk.Start != chunkEnd && chunk.End > chunk.Start) {
            Fail("a chunk does not start where the one before ended", number, chunk.Start);
        }
        if (chunk.End > chunk.Start) {
            chunkEnd = chunk.End;
        }
        // Read on past its end, the chunk's text goes on as the memo's does,
        // within the line.
        const std::uint64_t overhang = edges[i] % 23;
        const TTextChunk longer = document.ReadChunk(edges[i], edges[i + 1], true, overhang);
        if (longer.Start != chunk.Start || longer.End != chunk.End ||
            longer.EndIndex != chunk.Text->size() || !longer.Text->starts_with(*chunk.Text) ||
            longer.TailEnd < longer.End || longer.TailEnd > longer.End + overhang) {
            Fail("a chunk read on is another chunk", number, chunk.Start);
        }
        if (textComparable && (expected.size() - chunked.size() < longer.Text->size() ||
                               std::u16string_view(expected).substr(
                                   chunked.size(), longer.Text->size()) != *longer.Text)) {
            Fail("a chunk's text read on differs from the memo's", number, chunk.End);
        }
        chunked += *chunk.Text;
        counted += document.CountParagraphs(chunk);
    }
    if (textComparable && chunked != expected) {
        Fail("the chunks differ from the memo's text", number, FirstDifference(chunked, expected));
    }
    // A last paragraph that starts at the log's end (an empty log, a break at
    // the end) is in no chunk: the indexer counts it apart.
    if (counted + (starts.back() == size ? 1 : 0) != starts.size()) {
        Fail("the chunks count another number of paragraphs", number, counted);
    }
    return 0;
}

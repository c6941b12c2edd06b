#include "app/LogDocument.h"

#include "app/LogText.h"
#include "crypto/SecureWipe.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/stat.h>

namespace vortelle {

namespace {

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;
constexpr std::uint64_t kBlock = 16;

bool IsBreakByte(std::uint8_t Byte) noexcept {
    return Byte == kCR || Byte == kLF;
}

// True when Data[0, Size) holds a CR or LF.
bool HasBreak(const std::uint8_t* Data, std::size_t Size) noexcept {
    return std::memchr(Data, kLF, Size) != nullptr || std::memchr(Data, kCR, Size) != nullptr;
}

// LF count + CR count - CR LF pairs in Data[0, Size), where Data[Size] may be
// read (a CR at Size - 1 pairs with it).
std::uint64_t CountBreaks(const std::uint8_t* Data, std::size_t Size) noexcept {
    std::uint64_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: compares give 0xFF per hit, subtracted from byte
    // counters that are summed (psadbw) before any can overflow.
    const __m128i lfs = _mm_set1_epi8(static_cast<char>(kLF));
    const __m128i crs = _mm_set1_epi8(static_cast<char>(kCR));
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= Size) {
        __m128i add = zero;
        __m128i sub = zero;
        for (int round = 0; round < 255 && i + 16 <= Size; ++round, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i + 1));
            const __m128i cr = _mm_cmpeq_epi8(v, crs);
            add = _mm_sub_epi8(add, _mm_cmpeq_epi8(v, lfs));
            add = _mm_sub_epi8(add, cr);
            sub = _mm_sub_epi8(sub, _mm_and_si128(cr, _mm_cmpeq_epi8(after, lfs)));
        }
        const __m128i a = _mm_sad_epu8(add, zero);
        const __m128i b = _mm_sad_epu8(sub, zero);
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(a)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a))) -
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(b)) -
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b)));
    }
#endif
    for (; i < Size; ++i) {
        count += static_cast<std::uint64_t>((Data[i] == kLF) |
                                            ((Data[i] == kCR) & (Data[i + 1] != kLF)));
    }
    return count;
}

} // namespace

// ---- TPlainBytes ------------------------------------------------------------

TPlainBytes::~TPlainBytes() {
    Wipe();
}

TPlainBytes::TPlainBytes(TPlainBytes&& Other) noexcept
    : fBase(Other.fBase), fBuffer(std::move(Other.fBuffer)), fCapacity(Other.fCapacity),
      fHead(Other.fHead), fSize(Other.fSize) {
    Other.fCapacity = Other.fHead = Other.fSize = 0;
}

TPlainBytes& TPlainBytes::operator=(TPlainBytes&& Other) noexcept {
    if (this != &Other) {
        Wipe();
        fBase = Other.fBase;
        fBuffer = std::move(Other.fBuffer);
        fCapacity = Other.fCapacity;
        fHead = Other.fHead;
        fSize = Other.fSize;
        Other.fCapacity = Other.fHead = Other.fSize = 0;
    }
    return *this;
}

void TPlainBytes::Wipe() noexcept {
    if (fBuffer) {
        SecureWipe(fBuffer.get(), fCapacity);
    }
}

TTextChunk::~TTextChunk() {
    SecureWipe(Text.data(), static_cast<std::size_t>(Text.size()) * sizeof(QChar));
}

// ---- TLogDocument -----------------------------------------------------------

TLogDocument::TLogDocument(std::unique_ptr<TLogFile> File, int CodePage)
    : fFile(std::move(File)), fCipher(ByteString(), ByteString(), "SHA1"), fCodePage(CodePage) {
    struct stat info {};
    if (::fstat(fFile->Handle(), &info) == 0) {
        fIdentity = {static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino), info.st_mtim.tv_sec,
                     info.st_mtim.tv_nsec};
    }
}

TLogDocument::~TLogDocument() = default;

bool TLogDocument::ChangedOnDisk() const {
    struct stat info {};
    if (::fstat(fFile->Handle(), &info) != 0 ||
        static_cast<std::uint64_t>(info.st_size) != Size() ||
        info.st_mtim.tv_sec != fIdentity.ModifiedSec ||
        info.st_mtim.tv_nsec != fIdentity.ModifiedNsec) {
        return true;
    }
    // Replaced: the name now leads to another file (or to none).
    struct stat named {};
    return ::stat(fFile->NativePath().constData(), &named) != 0 ||
           static_cast<std::uint64_t>(named.st_dev) != fIdentity.Device ||
           static_cast<std::uint64_t>(named.st_ino) != fIdentity.Inode;
}

TPlainBytes TLogDocument::ReadPlain(std::uint64_t Begin, std::uint64_t End) const {
    const std::uint64_t size = Size();
    End = std::min(End, size);
    Begin = std::min(Begin, End);
    TPlainBytes plain;
    plain.fBase = Begin;
    if (Begin == End) {
        return plain;
    }
    // Whole blocks from the one before Begin's block, up to the block that
    // holds End or the log's end.
    const std::uint64_t first = Begin - Begin % kBlock;
    const std::uint64_t from = first == 0 ? 0 : first - kBlock;
    const std::uint64_t to = std::min(size, (End + kBlock - 1) / kBlock * kBlock);
    plain.fCapacity = static_cast<std::size_t>(to - from);
    plain.fBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(plain.fCapacity);
    std::uint8_t* const bytes = plain.fBuffer.get();
    // From here on the buffer is wiped whatever happens.
    if (fFile->ReadAt(from, bytes, plain.fCapacity) != plain.fCapacity) {
        throw EReadError("Stream read error");
    }
    const std::size_t skip = static_cast<std::size_t>(first - from);
    fCipher.DecryptRange(first, first == 0 ? nullptr : bytes, bytes + skip, bytes + skip,
                         plain.fCapacity - skip, size);
    plain.fHead = static_cast<std::size_t>(Begin - from);
    plain.fSize = static_cast<std::size_t>(End - Begin);
    return plain;
}

bool TLogDocument::IsForcedBoundary(const TPlainBytes& Window,
                                    std::uint64_t Offset) const noexcept {
    if (Offset % kSegmentBytes != 0 || Offset == 0 || Offset >= Size()) {
        return false;
    }
    // The window holds [Offset - kSegmentBytes, Offset] whenever it is asked.
    return !HasBreak(Window.Data() + (Offset - kSegmentBytes - Window.Base()),
                     static_cast<std::size_t>(kSegmentBytes + 1));
}

bool TLogDocument::IsBoundary(const TPlainBytes& Window, std::uint64_t Offset) const noexcept {
    if (Offset == 0) {
        return true;
    }
    const std::uint8_t before = Window.At(Offset - 1);
    if (before == kLF) {
        return true;
    }
    if (before == kCR) {
        return Offset == Size() || Window.At(Offset) != kLF;
    }
    return IsForcedBoundary(Window, Offset);
}

std::uint64_t TLogDocument::NextBoundaryIn(const TPlainBytes& Window, std::uint64_t Offset) const {
    const std::uint64_t size = Size();
    for (std::uint64_t p = Offset; p < size; ++p) {
        if (IsBoundary(Window, p)) {
            return p;
        }
    }
    return size;
}

std::uint64_t TLogDocument::NextBoundary(std::uint64_t Offset) const {
    if (Offset == 0 || Offset >= Size()) {
        return std::min(Offset, Size());
    }
    // A boundary follows within 2 segments and a CR LF pair of any offset;
    // a forced one needs the segment before it.
    const TPlainBytes window =
        ReadPlain(Offset > kSegmentBytes + 2 ? Offset - kSegmentBytes - 2 : 0,
                  Offset + 2 * kSegmentBytes + 4);
    return NextBoundaryIn(window, Offset);
}

std::uint64_t TLogDocument::ParagraphStartAt(std::uint64_t Offset) const {
    Offset = std::min(Offset, Size());
    if (Offset == 0) {
        return 0;
    }
    // Most lines are short: look back a little first, which settles it unless
    // a forced boundary could lie between the last break and Offset.
    constexpr std::uint64_t kShort = 4096;
    if (Offset > kShort) {
        const TPlainBytes window = ReadPlain(Offset - kShort, Offset + 1);
        for (std::uint64_t p = Offset; p > Offset - kShort + 1; --p) {
            const std::uint8_t before = window.At(p - 1);
            if (before == kLF || (before == kCR && (p == Size() || window.At(p) != kLF))) {
                if (p / kSegmentBytes == Offset / kSegmentBytes) {
                    return p;
                }
                break;
            }
        }
    }
    // Some boundary lies within 2 segments and a CR LF pair before any offset.
    const std::uint64_t reach = 2 * kSegmentBytes + 2;
    const std::uint64_t lowest = Offset > reach ? Offset - reach : 0;
    const TPlainBytes window =
        ReadPlain(lowest > kSegmentBytes + 2 ? lowest - kSegmentBytes - 2 : 0, Offset + 1);
    for (std::uint64_t p = Offset; p > lowest; --p) {
        if (IsBoundary(window, p)) {
            return p;
        }
    }
    return lowest;
}

TParagraph TLogDocument::ReadParagraph(std::uint64_t Start) const {
    const std::uint64_t size = Size();
    TParagraph paragraph;
    paragraph.Start = paragraph.TextEnd = paragraph.Next = Start;
    if (Start >= size) {
        paragraph.Start = paragraph.TextEnd = paragraph.Next = size;
        return paragraph;
    }
    // Most paragraphs are short: a small window without the bytes before
    // Start serves unless a forced boundary could lie in the paragraph.
    constexpr std::uint64_t kShort = 4096;
    TPlainBytes window = ReadPlain(Start, Start + kShort + 2);
    {
        const std::uint8_t* const data = window.Data();
        const std::size_t scan = std::min<std::size_t>(window.Size(), kShort);
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(data, kLF, scan));
        const auto* cr = static_cast<const std::uint8_t*>(std::memchr(data, kCR, scan));
        const std::uint8_t* const hit = lf == nullptr ? cr : cr == nullptr ? lf : std::min(lf, cr);
        const std::uint64_t end =
            hit != nullptr ? Start + static_cast<std::uint64_t>(hit - data) : window.End();
        const bool reachesEnd = hit != nullptr || window.End() == size;
        const std::uint64_t firstMultiple = (Start / kSegmentBytes + 1) * kSegmentBytes;
        if (!reachesEnd || firstMultiple <= end) {
            window = ReadPlain(Start > kSegmentBytes + 2 ? Start - kSegmentBytes - 2 : 0,
                               Start + 2 * kSegmentBytes + 4);
        }
    }
    std::uint64_t p = Start;
    for (; p < size; ++p) {
        if (IsBreakByte(window.At(p))) {
            break;
        }
        if (p > Start && IsForcedBoundary(window, p)) {
            break;
        }
    }
    paragraph.TextEnd = p;
    if (p == size) {
        paragraph.Next = size;
        paragraph.Last = true;
    } else {
        paragraph.Last = false;
        paragraph.Next = p;
        if (IsBreakByte(window.At(p))) {
            paragraph.Next = p + 1;
            if (window.At(p) == kCR && p + 1 < size && window.At(p + 1) == kLF) {
                paragraph.Next = p + 2;
            }
        }
    }
    // Converted with its line break, as the memo converts the whole text: an
    // incomplete character before the break then becomes the same U+FFFD
    // characters as there. The break's own characters are dropped.
    paragraph.Text =
        fCodePage.ToUtf16(reinterpret_cast<const char*>(window.Data()) + (Start - window.Base()),
                          static_cast<std::size_t>(paragraph.Next - Start));
    for (std::uint64_t n = paragraph.Next - paragraph.TextEnd;
         n > 0 && !paragraph.Text.isEmpty() &&
         (paragraph.Text.back() == u'\r' || paragraph.Text.back() == u'\n');
         --n) {
        paragraph.Text.chop(1);
    }
    MendMemoText(paragraph.Text);
    return paragraph;
}

QString TLogDocument::ShownText(const std::uint8_t* Data, std::size_t Size) const {
    QString text = fCodePage.ToUtf16(reinterpret_cast<const char*>(Data), Size);
    bool afterCR = false;
    const std::size_t length = MendMemoText(reinterpret_cast<char16_t*>(text.data()),
                                            static_cast<std::size_t>(text.size()), afterCR);
    text.truncate(static_cast<qsizetype>(length));
    return text;
}

TTextChunk TLogDocument::ReadChunk(std::uint64_t From, std::uint64_t To, bool WithText) const {
    const std::uint64_t size = Size();
    From = std::min(From, size);
    To = std::clamp(To, From, size);
    TTextChunk chunk;
    chunk.Plain = ReadPlain(From > kSegmentBytes + 2 ? From - kSegmentBytes - 2 : 0,
                            To + 2 * kSegmentBytes + 4);
    chunk.Start = From == 0 ? 0 : NextBoundaryIn(chunk.Plain, From);
    chunk.End = To >= size ? size : NextBoundaryIn(chunk.Plain, To);
    if (chunk.End <= chunk.Start || !WithText) {
        chunk.End = std::max(chunk.End, chunk.Start);
        return chunk;
    }
    // The chunk starts at a line start or a forced boundary: a multi-byte code
    // page is in step there, as at the start of the log.
    TCodePageDecoder decoder(fCodePage);
    chunk.Text = decoder.ToUtf16(
        reinterpret_cast<const char*>(chunk.Plain.Data() + (chunk.Start - chunk.Plain.Base())),
        static_cast<std::size_t>(chunk.End - chunk.Start), true);
    MendMemoText(chunk.Text);
    return chunk;
}

std::uint64_t TLogDocument::CountParagraphs(const TTextChunk& Chunk) const {
    if (Chunk.End <= Chunk.Start) {
        return 0;
    }
    const std::uint8_t* const data = Chunk.Plain.Data() + (Chunk.Start - Chunk.Plain.Base());
    const std::size_t n = static_cast<std::size_t>(Chunk.End - Chunk.Start);
    // Boundaries after a break inside the chunk: after every LF and after
    // every CR not followed by LF, that is LFs + CRs - CR LF pairs among the
    // bytes [0, n - 1) (the byte after each of them is in the chunk).
    std::uint64_t count = 1 + CountBreaks(data, n - 1);
    for (std::uint64_t m = (Chunk.Start / kSegmentBytes + 1) * kSegmentBytes; m < Chunk.End;
         m += kSegmentBytes) {
        count += IsForcedBoundary(Chunk.Plain, m) ? 1 : 0;
    }
    return count;
}

TTextPos TLogDocument::ChunkPosition(const TTextChunk& Chunk, qsizetype Index) const {
    const QStringView text(Chunk.Text);
    Index = std::clamp<qsizetype>(Index, 0, text.size());
    // The line: its start in the text and the count of breaks before it.
    const qsizetype lineText = text.first(Index).lastIndexOf(u'\n') + 1;
    const qsizetype breaks = text.first(lineText).count(u'\n');
    // The same line in the bytes: after as many breaks (CR LF is one).
    const std::uint8_t* const data = Chunk.Plain.Data() + (Chunk.Start - Chunk.Plain.Base());
    const std::size_t n = static_cast<std::size_t>(Chunk.End - Chunk.Start);
    std::size_t at = 0;
    for (qsizetype seen = 0; seen < breaks && at < n; ++at) {
        if (data[at] == kLF || (data[at] == kCR && (at + 1 >= n || data[at + 1] != kLF))) {
            ++seen;
        }
    }
    return InLine(Chunk, {Chunk.Start + at, Index - lineText});
}

TTextPos TLogDocument::BytePosition(const TTextChunk& Chunk, std::uint64_t Offset) const {
    // Single-byte: the line starts after the last break, one unit a byte.
    std::uint64_t line = Offset;
    while (line > Chunk.Start && !IsBreakByte(Chunk.Plain.At(line - 1))) {
        --line;
    }
    return InLine(Chunk, {line, static_cast<qsizetype>(Offset - line)});
}

TTextPos TLogDocument::InLine(const TTextChunk& Chunk, TTextPos Pos) const {
    const std::uint8_t* const data = Chunk.Plain.Data() + (Chunk.Start - Chunk.Plain.Base());
    TTextPos pos = Pos;
    // A line longer than a segment is cut into several paragraphs.
    for (;;) {
        const std::uint8_t* const from = data + (pos.Paragraph - Chunk.Start);
        std::uint64_t m = (pos.Paragraph / kSegmentBytes + 1) * kSegmentBytes;
        for (; m < Chunk.End; m += kSegmentBytes) {
            if (HasBreak(from, static_cast<std::size_t>(m - pos.Paragraph))) {
                return pos;
            }
            if (IsForcedBoundary(Chunk.Plain, m)) {
                break;
            }
        }
        if (m >= Chunk.End) {
            return pos;
        }
        const qsizetype length =
            ShownText(from, static_cast<std::size_t>(m - pos.Paragraph)).size();
        if (pos.Column < length) {
            return pos;
        }
        pos = {m, pos.Column - length};
    }
}

} // namespace vortelle

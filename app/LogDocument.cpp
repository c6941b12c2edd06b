#include "app/LogDocument.h"

#include "app/LogText.h"
#include "crypto/SecureWipe.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace vortelle {

namespace {

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;
constexpr std::uint64_t kBlock = 16;
// A cut lies at most this many bytes after its multiple.
constexpr std::uint64_t kMaxCutShift = 3;
// A boundary follows any offset within this many segments (and a few bytes),
// and one precedes it as near: two segments hold a multiple whose segment
// either has a line break or makes a cut.
constexpr std::uint64_t kBoundaryReach = 2;
constexpr std::uint64_t kBoundarySlack = 16;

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

// The converted text Converted as a QString; Converted is wiped.
QString TakeText(std::u16string&& Converted) {
    QString text = QString::fromStdU16String(Converted);
    SecureWipeContainer(Converted);
    return text;
}

// Text followed by More, both wiped; Text's buffer never grows in place, so
// no copy of it is freed unwiped.
void AppendWiping(QString& Text, QString& More) {
    if (More.isEmpty()) {
        return;
    }
    QString joined;
    joined.reserve(Text.size() + More.size());
    joined.append(Text).append(More);
    WipeText(Text);
    WipeText(More);
    Text = std::move(joined);
}

} // namespace

// The decoders of the double-byte code pages step one or two bytes at a
// time: a pair when the first byte and the second make a character, else the
// first byte alone (a character or U+FFFD). glibc's CP949 takes 0xA2 0xE8
// and the byte after it as one U+FFFD: a step of three. The steps are taken
// from the decoder itself, so a cut finds the character starts that the
// memo's conversion finds.
struct TDoubleBytePairs {
    std::array<std::uint8_t, 256 * 256> Steps;
    // Bytes that are the second byte of no pair: a character starts there.
    std::array<bool, 256> NeverTrail;

    TDoubleBytePairs() {
        Steps.fill(1);
        NeverTrail.fill(false);
    }
    std::uint8_t Step(std::uint8_t First, std::uint8_t Second) const noexcept {
        return Steps[static_cast<std::size_t>(First) * 256 + Second];
    }
};

namespace {

std::shared_ptr<const TDoubleBytePairs> BuildPairs(const TCodePage& CodePage) {
    // Each piece of one or two bytes is decoded followed by a line feed. No
    // character takes in a line feed, so a step of one or two leaves it in
    // the text, and a batch of pieces decodes into as many pieces split at
    // the line feeds; a batch that does not is decoded a piece at a time.
    // Line breaks are in no pair: the view and the memo both break lines
    // there.
    TCodePageDecoder decoder(CodePage);
    const auto decode = [&](const std::string& Input) {
        return TakeText(decoder.ToUtf16(Input, true));
    };
    const auto usable = [](int Byte) { return Byte != kCR && Byte != kLF; };
    // The decoded piece of each of Pieces, the line feed after it cut off,
    // and whether it was there.
    const auto decodePieces = [&](const std::vector<std::string>& Pieces) {
        std::string batch;
        for (const std::string& piece : Pieces) {
            batch += piece + '\n';
        }
        QStringList decoded = decode(batch).split(u'\n');
        std::vector<std::pair<QString, bool>> result;
        if (decoded.size() == static_cast<qsizetype>(Pieces.size()) + 1) {
            for (qsizetype i = 0; i + 1 < decoded.size(); ++i) {
                result.emplace_back(std::move(decoded[i]), true);
            }
            return result;
        }
        for (const std::string& piece : Pieces) {
            QString one = decode(piece + '\n');
            const bool fed = one.endsWith(u'\n');
            one.chop(fed ? 1 : 0);
            result.emplace_back(std::move(one), fed);
        }
        return result;
    };
    const QChar replacement(0xFFFD);
    auto pairs = std::make_shared<TDoubleBytePairs>();
    std::vector<std::string> singles;
    for (int b = 0; b < 256; ++b) {
        if (usable(b)) {
            singles.emplace_back(1, static_cast<char>(b));
        }
    }
    const auto alone = decodePieces(singles);
    std::array<bool, 256> trail{};
    for (std::size_t i = 0; i < singles.size(); ++i) {
        // A byte that is a character alone is a step of one whatever follows.
        if (alone[i].second && !alone[i].first.startsWith(replacement)) {
            continue;
        }
        const auto first = static_cast<std::uint8_t>(singles[i][0]);
        std::vector<std::string> row;
        for (int second = 0; second < 256; ++second) {
            if (usable(second)) {
                row.push_back(singles[i] + static_cast<char>(second));
            }
        }
        const auto decoded = decodePieces(row);
        for (std::size_t j = 0; j < row.size(); ++j) {
            const auto second = static_cast<std::uint8_t>(row[j][1]);
            const std::uint8_t step = !decoded[j].second                         ? 3
                                      : decoded[j].first.startsWith(replacement) ? 1
                                                                                 : 2;
            pairs->Steps[static_cast<std::size_t>(first) * 256 + second] = step;
            trail[second] = trail[second] || step > 1;
        }
    }
    for (std::size_t b = 0; b < 256; ++b) {
        pairs->NeverTrail[b] = !trail[b];
    }
    return pairs;
}

// Built once per code page and shared.
std::shared_ptr<const TDoubleBytePairs> PairsOf(const TCodePage& CodePage) {
    static std::mutex lock;
    static std::map<int, std::shared_ptr<const TDoubleBytePairs>> built;
    const std::lock_guard guard(lock);
    auto& pairs = built[CodePage.Number()];
    if (!pairs) {
        pairs = BuildPairs(CodePage);
    }
    return pairs;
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

TLogDocument::TLogDocument(std::unique_ptr<TLogFile> File, int CodePage, std::uint64_t SegmentBytes)
    : fFile(std::move(File)), fCipher(ByteString(), ByteString(), "SHA1"), fCodePage(CodePage),
      fSegmentBytes(SegmentBytes) {
    if (fSegmentBytes < kMinSegmentBytes) {
        throw std::invalid_argument("segment size below " + std::to_string(kMinSegmentBytes));
    }
    if (!fCodePage.IsSingleByte()) {
        switch (fCodePage.Number()) {
        case 65001:
            fCutRule = ECutRule::Utf8;
            break;
        case 932:
        case 936:
        case 949:
        case 950:
            fCutRule = ECutRule::DoubleByte;
            fPairs = PairsOf(fCodePage);
            break;
        default:
            // Other multi-byte code pages keep the plain cut.
            break;
        }
    }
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

TPlainBytes TLogDocument::ReadAround(std::uint64_t Low, std::uint64_t High) const {
    // A test at Offset reads the bytes before and after it, and a cut whose
    // multiple lies up to kMaxCutShift bytes before Offset reads the segment
    // before that multiple and the bytes from it to the cut.
    const std::uint64_t before = fSegmentBytes + kBoundarySlack;
    return ReadPlain(Low > before ? Low - before : 0, High + kBoundarySlack);
}

std::uint64_t TLogDocument::CutAfter(const TPlainBytes& Window,
                                     std::uint64_t Multiple) const noexcept {
    const std::uint64_t size = Size();
    switch (fCutRule) {
    case ECutRule::Byte:
        break;
    case ECutRule::Utf8: {
        // A character starts at any byte but a continuation byte (0x80 to
        // 0xBF), and after 3 of them: no character is longer than 4 bytes,
        // and the decoder replaces a stray continuation byte on its own.
        std::uint64_t at = Multiple;
        while (at < Multiple + kMaxCutShift && at < size && (Window.At(at) & 0xC0) == 0x80) {
            ++at;
        }
        return at;
    }
    case ECutRule::DoubleByte: {
        // A character starts at a byte that is the second byte of no pair;
        // from the last such byte in the segment, step a character at a time
        // up to the multiple. A segment without one keeps the plain cut.
        const std::uint64_t lowest = Multiple - fSegmentBytes;
        std::uint64_t at = Multiple;
        while (at > lowest && !fPairs->NeverTrail[Window.At(at - 1)]) {
            --at;
        }
        if (at == lowest) {
            break;
        }
        for (--at; at < Multiple;) {
            at += at + 1 < size ? fPairs->Step(Window.At(at), Window.At(at + 1)) : 1;
        }
        return at;
    }
    }
    return Multiple;
}

std::uint64_t TLogDocument::ForcedBoundaryOf(const TPlainBytes& Window,
                                             std::uint64_t Multiple) const noexcept {
    if (Multiple == 0 || Multiple >= Size() ||
        HasBreak(Window.Data() + (Multiple - fSegmentBytes - Window.Base()),
                 static_cast<std::size_t>(fSegmentBytes))) {
        return 0;
    }
    // A line break from the multiple to the cut ends the line there (the
    // bytes before the cut are inside a character, which takes in no break
    // but in glibc's CP949).
    const std::uint64_t cut = CutAfter(Window, Multiple);
    if (cut >= Size()) {
        return 0;
    }
    for (std::uint64_t at = Multiple; at <= cut; ++at) {
        if (IsBreakByte(Window.At(at))) {
            return 0;
        }
    }
    return cut;
}

bool TLogDocument::IsBreakBoundary(const TPlainBytes& Window, std::uint64_t Offset) const noexcept {
    if (Offset == 0) {
        return true;
    }
    const std::uint8_t before = Window.At(Offset - 1);
    return before == kLF || (before == kCR && (Offset == Size() || Window.At(Offset) != kLF));
}

std::uint64_t TLogDocument::NextBoundaryIn(const TPlainBytes& Window, std::uint64_t Offset) const {
    const std::uint64_t size = Size();
    if (Offset == 0) {
        return 0;
    }
    // The cut of the multiple at or just before Offset may still lie ahead.
    std::uint64_t multiple = Offset - Offset % fSegmentBytes;
    std::uint64_t cut = Offset - multiple <= kMaxCutShift ? ForcedBoundaryOf(Window, multiple) : 0;
    for (std::uint64_t p = Offset; p < size; ++p) {
        if (p == multiple + fSegmentBytes) {
            multiple = p;
            cut = ForcedBoundaryOf(Window, multiple);
        }
        if (p == cut || IsBreakBoundary(Window, p)) {
            return p;
        }
    }
    return size;
}

std::uint64_t TLogDocument::NextBoundary(std::uint64_t Offset) const {
    if (Offset == 0 || Offset >= Size()) {
        return std::min(Offset, Size());
    }
    const TPlainBytes window =
        ReadAround(Offset, Offset + kBoundaryReach * fSegmentBytes + kBoundarySlack);
    return NextBoundaryIn(window, Offset);
}

std::uint64_t TLogDocument::ParagraphStartAt(std::uint64_t Offset) const {
    Offset = std::min(Offset, Size());
    if (Offset == 0) {
        return 0;
    }
    // Most lines are short: look back a little first, which settles it unless
    // a cut could lie between the last break and Offset (a cut needs a whole
    // segment without a break before its multiple).
    constexpr std::uint64_t kShort = 4096;
    if (Offset > kShort) {
        const TPlainBytes window = ReadPlain(Offset - kShort, Offset + 1);
        for (std::uint64_t p = Offset; p > Offset - kShort + 1; --p) {
            const std::uint8_t before = window.At(p - 1);
            if (before == kLF || (before == kCR && (p == Size() || window.At(p) != kLF))) {
                if (p / fSegmentBytes == Offset / fSegmentBytes) {
                    return p;
                }
                break;
            }
        }
    }
    const std::uint64_t reach = kBoundaryReach * fSegmentBytes + kBoundarySlack;
    const std::uint64_t lowest = Offset > reach ? Offset - reach : 0;
    const TPlainBytes window = ReadAround(lowest, Offset);
    std::uint64_t multiple = Offset - Offset % fSegmentBytes;
    std::uint64_t cut = 0;
    bool cutKnown = false;
    for (std::uint64_t p = Offset; p > lowest; --p) {
        if (p < multiple) {
            multiple -= fSegmentBytes;
            cut = 0;
            cutKnown = false;
        }
        if (p - multiple <= kMaxCutShift && !cutKnown) {
            cut = ForcedBoundaryOf(window, multiple);
            cutKnown = true;
        }
        if (p == cut || IsBreakBoundary(window, p)) {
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
    // A cut in the paragraph comes from a multiple after Start: none lies
    // between a multiple and its cut. Most paragraphs are short: a small
    // window without the bytes before Start serves unless such a multiple
    // could lie in the paragraph.
    const std::uint64_t firstMultiple = (Start / fSegmentBytes + 1) * fSegmentBytes;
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
        if (!reachesEnd || firstMultiple <= end) {
            window = ReadAround(Start, Start + kBoundaryReach * fSegmentBytes + kBoundarySlack);
        }
    }
    std::uint64_t p = Start;
    for (std::uint64_t multiple = firstMultiple; p < size; ++p) {
        if (IsBreakByte(window.At(p))) {
            break;
        }
        if (p == multiple) {
            // No line break lies between a multiple and its cut.
            const std::uint64_t cut = ForcedBoundaryOf(window, multiple);
            if (cut != 0) {
                p = cut;
                break;
            }
            multiple += fSegmentBytes;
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
    paragraph.Text = PieceText(window.Data() + (Start - window.Base()),
                               static_cast<std::size_t>(paragraph.TextEnd - Start),
                               paragraph.Last ? EPieceEnd::LogEnd : EPieceEnd::Boundary);
    return paragraph;
}

QString TLogDocument::PieceText(const std::uint8_t* Data, std::size_t Size, EPieceEnd End) const {
    const char* const bytes = reinterpret_cast<const char*>(Data);
    QString text;
    if (fCodePage.IsSingleByte()) {
        text = TakeText(fCodePage.ToUtf16({bytes, Size}));
    } else {
        TCodePageDecoder decoder(fCodePage);
        text = TakeText(decoder.ToUtf16({bytes, Size}, End == EPieceEnd::LogEnd));
        if (End == EPieceEnd::Boundary) {
            // In the whole text a line break or a character start follows,
            // which no character before it takes in: an unfinished character
            // becomes the same U+FFFD characters as before a line feed, which
            // stands in for it here.
            QString rest = TakeText(decoder.ToUtf16(std::string_view("\n"), true));
            rest.chop(1);
            AppendWiping(text, rest);
        }
        // An unfinished character at the end of an open piece stays in the
        // decoder, which wipes it.
    }
    bool afterCR = false;
    text.truncate(static_cast<qsizetype>(MendMemoText(
        {reinterpret_cast<char16_t*>(text.data()), static_cast<std::size_t>(text.size())},
        afterCR)));
    return text;
}

TTextChunk TLogDocument::ReadChunk(std::uint64_t From, std::uint64_t To, bool WithText,
                                   std::uint64_t Overhang) const {
    const std::uint64_t size = Size();
    From = std::min(From, size);
    To = std::clamp(To, From, size);
    TTextChunk chunk;
    chunk.Plain = ReadAround(From, To + kBoundaryReach * fSegmentBytes + kBoundarySlack + Overhang);
    chunk.Start = From == 0 ? 0 : NextBoundaryIn(chunk.Plain, From);
    chunk.End = std::max(To >= size ? size : NextBoundaryIn(chunk.Plain, To), chunk.Start);
    chunk.TailEnd = chunk.End;
    if (chunk.End == chunk.Start) {
        return chunk;
    }
    // A boundary neither after a line break nor at the log's end is a cut:
    // the line goes on, up to its next break.
    if (Overhang > 0 && chunk.End < size && !IsBreakByte(chunk.Plain.At(chunk.End - 1))) {
        const std::uint64_t limit = std::min(size, chunk.End + Overhang);
        while (chunk.TailEnd < limit && !IsBreakByte(chunk.Plain.At(chunk.TailEnd))) {
            ++chunk.TailEnd;
        }
    }
    if (!WithText) {
        return chunk;
    }
    // The chunk starts at a line start or a cut, where a multi-byte code page
    // is in step as at the start of the log; so does its tail at End.
    const std::uint8_t* const data = chunk.Plain.Data() + (chunk.Start - chunk.Plain.Base());
    chunk.Text = PieceText(data, static_cast<std::size_t>(chunk.End - chunk.Start),
                           chunk.End == size ? EPieceEnd::LogEnd : EPieceEnd::Boundary);
    chunk.EndIndex = chunk.Text.size();
    if (chunk.TailEnd > chunk.End) {
        const EPieceEnd end = chunk.TailEnd == size                        ? EPieceEnd::LogEnd
                              : IsBreakByte(chunk.Plain.At(chunk.TailEnd)) ? EPieceEnd::Boundary
                                                                           : EPieceEnd::Open;
        QString tail = PieceText(data + (chunk.End - chunk.Start),
                                 static_cast<std::size_t>(chunk.TailEnd - chunk.End), end);
        AppendWiping(chunk.Text, tail);
    }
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
    // A cut is in the chunk when its multiple is: no boundary lies between a
    // multiple and its cut, and Start and End are boundaries.
    for (std::uint64_t m = (Chunk.Start / fSegmentBytes + 1) * fSegmentBytes; m < Chunk.End;
         m += fSegmentBytes) {
        const std::uint64_t cut = ForcedBoundaryOf(Chunk.Plain, m);
        count += cut != 0 && cut < Chunk.End ? 1 : 0;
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
        std::uint64_t cut = 0;
        for (std::uint64_t m = (pos.Paragraph / fSegmentBytes + 1) * fSegmentBytes;
             cut == 0 && m < Chunk.TailEnd; m += fSegmentBytes) {
            if (HasBreak(from, static_cast<std::size_t>(m - pos.Paragraph))) {
                return pos;
            }
            cut = ForcedBoundaryOf(Chunk.Plain, m);
        }
        if (cut == 0 || cut >= Chunk.TailEnd) {
            return pos;
        }
        QString piece =
            PieceText(from, static_cast<std::size_t>(cut - pos.Paragraph), EPieceEnd::Boundary);
        const qsizetype length = piece.size();
        WipeText(piece);
        if (pos.Column < length) {
            return pos;
        }
        pos = {cut, pos.Column - length};
    }
}

} // namespace vortelle

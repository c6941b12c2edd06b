#include "logcore/LogDocument.h"

#include "logcore/LineBreaks.h"
#include "logcore/LogText.h"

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

// True when Data[0, Size) holds a CR or LF.
bool HasBreak(const std::uint8_t* Data, std::size_t Size) noexcept {
    return std::memchr(Data, kLF, Size) != nullptr || std::memchr(Data, kCR, Size) != nullptr;
}

// Text followed by More, both wiped; Text's buffer never grows in place, so
// no copy of it is freed unwiped.
void AppendWiping(std::u16string& Text, std::u16string& More) {
    if (More.empty()) {
        return;
    }
    TWiped<std::u16string> joined(std::in_place);
    joined->reserve(Text.size() + More.size());
    joined->append(Text).append(More);
    SecureWipeContainer(Text);
    SecureWipeContainer(More);
    Text.swap(*joined);
}

// Text cut at every line feed (the pieces of "a\nb\n" are "a", "b" and "").
std::vector<std::u16string> SplitLines(std::u16string_view Text) {
    std::vector<std::u16string> lines;
    for (std::size_t at = 0;;) {
        const std::size_t lf = Text.find(u'\n', at);
        lines.emplace_back(Text.substr(at, lf == std::u16string_view::npos ? lf : lf - at));
        if (lf == std::u16string_view::npos) {
            return lines;
        }
        at = lf + 1;
    }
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
    const auto decode = [&](const std::string& Input) { return decoder.ToUtf16(Input, true); };
    const auto replaced = [](const std::u16string& Text) {
        return !Text.empty() && Text.front() == u'\uFFFD';
    };
    const auto usable = [](int Byte) { return Byte != kCR && Byte != kLF; };
    // The decoded piece of each of Pieces, the line feed after it cut off,
    // and whether it was there.
    const auto decodePieces = [&](const std::vector<std::string>& Pieces) {
        std::string batch;
        for (const std::string& piece : Pieces) {
            batch += piece + '\n';
        }
        std::vector<std::u16string> decoded = SplitLines(decode(batch));
        std::vector<std::pair<std::u16string, bool>> result;
        if (decoded.size() == Pieces.size() + 1) {
            for (std::size_t i = 0; i + 1 < decoded.size(); ++i) {
                result.emplace_back(std::move(decoded[i]), true);
            }
            return result;
        }
        for (const std::string& piece : Pieces) {
            std::u16string one = decode(piece + '\n');
            const bool fed = !one.empty() && one.back() == u'\n';
            if (fed) {
                one.pop_back();
            }
            result.emplace_back(std::move(one), fed);
        }
        return result;
    };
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
        if (alone[i].second && !replaced(alone[i].first)) {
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
            const std::uint8_t step = !decoded[j].second ? 3 : replaced(decoded[j].first) ? 1 : 2;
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

// ---- TLogDocument -----------------------------------------------------------

TLogDocument::TLogDocument(std::unique_ptr<TFile> File, int CodePage, const ByteString& Passphrase,
                           std::uint64_t SegmentBytes)
    : fFile(std::move(File)), fCipher(Passphrase, ByteString(), "SHA1"), fCodePage(CodePage),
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
}

TLogDocument::~TLogDocument() = default;

TPlainBytes TLogDocument::ReadPlain(std::uint64_t Begin, std::uint64_t End) const {
    TPlainBytes plain;
    ReadPlain(Begin, End, plain);
    return plain;
}

void TLogDocument::ReadPlain(std::uint64_t Begin, std::uint64_t End, TPlainBytes& Plain) const {
    ReadPlainSeen(Begin, End, Plain, nullptr);
}

void TLogDocument::ReadPlainSeen(std::uint64_t Begin, std::uint64_t End, TPlainBytes& Plain,
                                 const TCipherSeen* Seen) const {
    const std::uint64_t size = Size();
    End = std::min(End, size);
    Begin = std::min(Begin, End);
    Plain.fBase = Begin;
    Plain.fHead = Plain.fSize = 0;
    if (Begin == End) {
        Plain.fBuffer->clear();
        return;
    }
    // Whole blocks from the one before Begin's block, up to the block that
    // holds End or the log's end.
    const std::uint64_t first = Begin - Begin % kBlock;
    const std::uint64_t from = first == 0 ? 0 : first - kBlock;
    const std::uint64_t to = std::min(size, (End + kBlock - 1) / kBlock * kBlock);
    // The buffer is wiped whatever happens; a smaller one is wiped before it
    // is given up.
    const auto count = static_cast<std::size_t>(to - from);
    if (count > Plain.fBuffer->capacity()) {
        Plain.fBuffer.Wipe();
        Plain.fBuffer->reserve(count);
    }
    Plain.fBuffer->resize(count);
    const std::span<std::uint8_t> bytes(*Plain.fBuffer);
    fFile->ReadExactly(from, bytes);
    if (Seen != nullptr && *Seen) {
        (*Seen)(from, bytes);
    }
    const std::size_t skip = static_cast<std::size_t>(first - from);
    fCipher.DecryptRange(first, bytes.first(skip), bytes.subspan(skip), size);
    Plain.fHead = static_cast<std::size_t>(Begin - from);
    Plain.fSize = static_cast<std::size_t>(End - Begin);
}

TPlainBytes TLogDocument::ReadAround(std::uint64_t Low, std::uint64_t High) const {
    TPlainBytes plain;
    ReadAround(Low, High, plain);
    return plain;
}

void TLogDocument::ReadAround(std::uint64_t Low, std::uint64_t High, TPlainBytes& Plain,
                              const TCipherSeen* Seen) const {
    // A test at Offset reads the bytes before and after it, and a cut whose
    // multiple lies up to kMaxCutShift bytes before Offset reads the segment
    // before that multiple and the bytes from it to the cut.
    const std::uint64_t before = fSegmentBytes + kBoundarySlack;
    ReadPlainSeen(Low > before ? Low - before : 0, High + kBoundarySlack, Plain, Seen);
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
    paragraph.Text = PieceText(window.Range(Start, paragraph.TextEnd),
                               paragraph.Last ? EPieceEnd::LogEnd : EPieceEnd::Boundary);
    return paragraph;
}

std::u16string TLogDocument::PieceText(std::span<const std::uint8_t> Bytes, EPieceEnd End) const {
    const std::span<const char> bytes(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    std::u16string text;
    if (fCodePage.IsSingleByte()) {
        text = fCodePage.ToUtf16(bytes);
    } else {
        TCodePageDecoder decoder(fCodePage);
        text = decoder.ToUtf16(bytes, End == EPieceEnd::LogEnd);
        if (End == EPieceEnd::Boundary) {
            // In the whole text a line break or a character start follows,
            // which no character before it takes in: an unfinished character
            // becomes the same U+FFFD characters as before a line feed, which
            // stands in for it here.
            TWiped<std::u16string> rest(decoder.ToUtf16(std::string_view("\n"), true));
            rest->pop_back();
            AppendWiping(text, *rest);
        }
        // An unfinished character at the end of an open piece stays in the
        // decoder, which wipes it.
    }
    MendMemoText(text);
    return text;
}

TTextChunk TLogDocument::ReadChunk(std::uint64_t From, std::uint64_t To, bool WithText,
                                   std::uint64_t Overhang) const {
    TTextChunk chunk;
    ReadChunk(From, To, chunk, WithText, Overhang);
    return chunk;
}

void TLogDocument::ReadChunk(std::uint64_t From, std::uint64_t To, TTextChunk& Chunk, bool WithText,
                             std::uint64_t Overhang) const {
    ReadChunk(From, To, Chunk, WithText, Overhang, TCipherSeen());
}

void TLogDocument::ReadChunk(std::uint64_t From, std::uint64_t To, TTextChunk& Chunk, bool WithText,
                             std::uint64_t Overhang, const TCipherSeen& Seen) const {
    const std::uint64_t size = Size();
    From = std::min(From, size);
    To = std::clamp(To, From, size);
    // What the chunk held before goes; its plain buffer stays for the bytes.
    Chunk.Text.Wipe();
    Chunk.Text->clear();
    Chunk.EndIndex = 0;
    const std::uint64_t reach = To + kBoundaryReach * fSegmentBytes + kBoundarySlack;
    ReadAround(From, reach, Chunk.Plain, &Seen);
    Chunk.Start = From == 0 ? 0 : NextBoundaryIn(Chunk.Plain, From);
    Chunk.End = std::max(To >= size ? size : NextBoundaryIn(Chunk.Plain, To), Chunk.Start);
    Chunk.TailEnd = Chunk.End;
    if (Chunk.End == Chunk.Start) {
        return;
    }
    // A boundary neither after a line break nor at the log's end is a cut:
    // the line goes on, up to its next break. Only then are the bytes past
    // the end read (most chunks end after a line break).
    if (Overhang > 0 && Chunk.End < size && !IsBreakByte(Chunk.Plain.At(Chunk.End - 1))) {
        ReadAround(From, reach + Overhang, Chunk.Plain);
        const std::uint64_t limit = std::min(size, Chunk.End + Overhang);
        while (Chunk.TailEnd < limit && !IsBreakByte(Chunk.Plain.At(Chunk.TailEnd))) {
            ++Chunk.TailEnd;
        }
    }
    if (!WithText) {
        return;
    }
    if (fCodePage.IsSingleByte()) {
        // Into the chunk's own buffer, used again chunk after chunk: a byte
        // is at most one unit, and mending only shortens.
        std::u16string& text = *Chunk.Text;
        const std::span<const std::uint8_t> plain = Chunk.Plain.Range(Chunk.Start, Chunk.TailEnd);
        const std::span<const char> bytes(reinterpret_cast<const char*>(plain.data()),
                                          plain.size());
        const auto head = static_cast<std::size_t>(Chunk.End - Chunk.Start);
        text.resize(bytes.size());
        const std::span<char16_t> out(text.data(), text.size());
        bool afterCR = false;
        std::size_t length =
            MendMemoText(out.first(fCodePage.ToUtf16(bytes.first(head), out.first(head))), afterCR);
        Chunk.EndIndex = length;
        if (bytes.size() > head) {
            const std::span<char16_t> rest = out.subspan(length);
            afterCR = false;
            length += MendMemoText(
                rest.first(fCodePage.ToUtf16(bytes.subspan(head), rest.first(bytes.size() - head))),
                afterCR);
        }
        SecureWipe(text.data() + length, (text.size() - length) * sizeof(char16_t));
        text.resize(length);
        return;
    }
    // The chunk starts at a line start or a cut, where a multi-byte code page
    // is in step as at the start of the log; so does its tail at End.
    Chunk.Text = PieceText(Chunk.Plain.Range(Chunk.Start, Chunk.End),
                           Chunk.End == size ? EPieceEnd::LogEnd : EPieceEnd::Boundary);
    Chunk.EndIndex = Chunk.Text->size();
    if (Chunk.TailEnd > Chunk.End) {
        const EPieceEnd end = Chunk.TailEnd == size                        ? EPieceEnd::LogEnd
                              : IsBreakByte(Chunk.Plain.At(Chunk.TailEnd)) ? EPieceEnd::Boundary
                                                                           : EPieceEnd::Open;
        TWiped<std::u16string> tail(PieceText(Chunk.Plain.Range(Chunk.End, Chunk.TailEnd), end));
        AppendWiping(*Chunk.Text, *tail);
    }
}

std::uint64_t TLogDocument::CountParagraphs(const TTextChunk& Chunk) const {
    return CountChunk(Chunk).Paragraphs;
}

TLogDocument::TChunkCounts TLogDocument::CountChunk(const TTextChunk& Chunk) const {
    if (Chunk.End <= Chunk.Start) {
        return {};
    }
    const std::uint8_t* const data = Chunk.Plain.Data() + (Chunk.Start - Chunk.Plain.Base());
    const std::size_t n = static_cast<std::size_t>(Chunk.End - Chunk.Start);
    // Boundaries after a break inside the chunk: after every LF and after
    // every CR not followed by LF, that is LFs + CRs - CR LF pairs among the
    // bytes [0, n - 1) (the byte after each of them is in the chunk).
    const std::uint64_t inner = CountBreaks(data, n - 1);
    // The last byte is a break of its own when it is one: End is a boundary,
    // which never lies between a CR and its LF.
    TChunkCounts counts{1 + inner, inner + (IsBreakByte(data[n - 1]) ? 1 : 0)};
    // A cut is in the chunk when its multiple is: no boundary lies between a
    // multiple and its cut, and Start and End are boundaries.
    for (std::uint64_t m = (Chunk.Start / fSegmentBytes + 1) * fSegmentBytes; m < Chunk.End;
         m += fSegmentBytes) {
        const std::uint64_t cut = ForcedBoundaryOf(Chunk.Plain, m);
        counts.Paragraphs += cut != 0 && cut < Chunk.End ? 1 : 0;
    }
    return counts;
}

TTextPos TLogDocument::ChunkPosition(const TTextChunk& Chunk, std::size_t Index) const {
    const std::u16string_view text(*Chunk.Text);
    Index = std::min(Index, text.size());
    // The line: its start in the text and the count of breaks before it.
    const std::size_t lastBreak = Index == 0 ? text.npos : text.rfind(u'\n', Index - 1);
    const std::size_t lineText = lastBreak == text.npos ? 0 : lastBreak + 1;
    const auto breaks = static_cast<std::size_t>(
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lineText), u'\n'));
    // The same line in the bytes: after as many breaks (CR LF is one).
    const std::uint8_t* const data = Chunk.Plain.Data() + (Chunk.Start - Chunk.Plain.Base());
    const std::size_t n = static_cast<std::size_t>(Chunk.End - Chunk.Start);
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < breaks && at < n; ++at) {
        if (data[at] == kLF || (data[at] == kCR && (at + 1 >= n || data[at + 1] != kLF))) {
            ++seen;
        }
    }
    return InLine(Chunk, {Chunk.Start + at, static_cast<std::ptrdiff_t>(Index - lineText)});
}

TTextPos TLogDocument::BytePosition(const TTextChunk& Chunk, std::uint64_t Offset) const {
    // Single-byte: the line starts after the last break, one unit a byte.
    std::uint64_t line = Offset;
    while (line > Chunk.Start && !IsBreakByte(Chunk.Plain.At(line - 1))) {
        --line;
    }
    return InLine(Chunk, {line, static_cast<std::ptrdiff_t>(Offset - line)});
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
        const TWiped<std::u16string> piece(
            PieceText(Chunk.Plain.Range(pos.Paragraph, cut), EPieceEnd::Boundary));
        const auto length = static_cast<std::ptrdiff_t>(piece->size());
        if (pos.Column < length) {
            return pos;
        }
        pos = {cut, pos.Column - length};
    }
}

} // namespace vortelle

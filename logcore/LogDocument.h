#pragma once

// Random access to the text of a large log, for the large-log view and its
// background work. The decrypted text is never held whole: any range is read
// with pread, decrypted on its own (CBC needs only the block before it),
// converted through the code page and mended as the memo shows it.
//
// The text is cut into paragraphs, each laid out on its own: a paragraph ends
// at a line break (lone CR, lone LF, CR LF; LF CR is two breaks) or, in a line
// longer than the layout can take, at a cut: a multiple of the segment size
// that has no line break in the segment before it, moved forward to the next
// character start (at most 3 bytes) when a multi-byte character lies across
// it, and with no line break at the place it ends up. Both rules only depend
// on nearby bytes, so paragraph boundaries can be found from any point of the
// log without reading what comes before.

#include "crypto/CryptBase.h"
#include "crypto/LogCipher.h"
#include "crypto/SecureWipe.h"
#include "sysutil/CodePage.h"
#include "sysutil/File.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vortelle {

// The segment size of the view: lines longer than this are cut.
inline constexpr std::uint64_t kSegmentBytes = 16 * 1024;
// Segments are at least this long, so a cut stays before the next multiple.
inline constexpr std::uint64_t kMinSegmentBytes = 16;

// A place in the shown text: the paragraph that starts at byte Paragraph and
// the UTF-16 index Column in its shown text.
struct TTextPos {
    std::uint64_t Paragraph = 0;
    std::ptrdiff_t Column = 0;
    friend auto operator<=>(const TTextPos&, const TTextPos&) = default;
};

// A paragraph: bytes [Start, TextEnd) are its text, a line break (if any)
// follows up to Next, where the next paragraph starts. The last paragraph has
// Last set and Next == TextEnd == the log's size.
struct TParagraph {
    std::uint64_t Start = 0;
    std::uint64_t TextEnd = 0;
    std::uint64_t Next = 0;
    bool Last = true;
    // The text as the memo shows it (NUL as kNulSymbol), no line break. The
    // holder of the paragraph wipes it.
    std::u16string Text;
    bool EndsWithBreak() const noexcept { return !Last && Next != TextEnd; }
};

// Leaves the elements of a buffer uninitialised: a buffer that is read into
// at once need not be zeroed first.
template <class T> class TUninitialisedAllocator {
public:
    using value_type = T;
    TUninitialisedAllocator() noexcept = default;
    template <class U> TUninitialisedAllocator(const TUninitialisedAllocator<U>&) noexcept {}
    T* allocate(std::size_t Count) { return std::allocator<T>().allocate(Count); }
    void deallocate(T* Pointer, std::size_t Count) noexcept {
        std::allocator<T>().deallocate(Pointer, Count);
    }
    template <class U> void construct(U* Pointer) noexcept {
        ::new (static_cast<void*>(Pointer)) U;
    }
    template <class U, class... TArgs> void construct(U* Pointer, TArgs&&... Args) {
        ::new (static_cast<void*>(Pointer)) U(std::forward<TArgs>(Args)...);
    }
    friend bool operator==(const TUninitialisedAllocator&, const TUninitialisedAllocator&) {
        return true;
    }
};

// Decrypted bytes [Base, Base + Size()) of the log, wiped when freed.
class TPlainBytes {
public:
    std::uint64_t Base() const noexcept { return fBase; }
    std::size_t Size() const noexcept { return fSize; }
    std::uint64_t End() const noexcept { return fBase + fSize; }
    const std::uint8_t* Data() const noexcept { return fBuffer->data() + fHead; }
    std::span<const std::uint8_t> Bytes() const noexcept { return {Data(), fSize}; }
    // Bytes [From, To) of the log, which these hold.
    std::span<const std::uint8_t> Range(std::uint64_t From, std::uint64_t To) const noexcept {
        return Bytes().subspan(static_cast<std::size_t>(From - fBase),
                               static_cast<std::size_t>(To - From));
    }
    std::uint8_t At(std::uint64_t Offset) const noexcept { return Data()[Offset - fBase]; }

private:
    friend class TLogDocument;
    using TBuffer = std::vector<std::uint8_t, TUninitialisedAllocator<std::uint8_t>>;

    std::uint64_t fBase = 0;
    // The buffer holds the whole blocks read; the bytes asked for start at fHead.
    TWiped<TBuffer> fBuffer;
    std::size_t fHead = 0;
    std::size_t fSize = 0;
};

// A run of whole paragraphs [Start, End) read for background work, with its
// shown text: one "\n" per line break. When End is a cut inside a line, the
// chunk may go on past it to TailEnd, still inside that line, so that what
// starts before End can be seen whole.
struct TTextChunk {
    std::uint64_t Start = 0;
    std::uint64_t End = 0;
    std::uint64_t TailEnd = 0;
    TPlainBytes Plain; // covers [Start, TailEnd) and some bytes around it
    // The shown text of [Start, TailEnd): that of [Start, End) is its first
    // EndIndex units, the rest holds the whole characters of [End, TailEnd).
    TWiped<std::u16string> Text;
    std::size_t EndIndex = 0;
};

// The byte pairs a double-byte code page decodes as one character.
struct TDoubleBytePairs;

class TLogDocument {
public:
    // Takes the open log, keys its cipher with Passphrase ("SHA1", as the
    // View command decrypts; the key is derived here, once) and shows its text
    // in CodePage. Lines longer than SegmentBytes are cut into paragraphs.
    // Throws what TLogCipher and TCodePage throw, and std::invalid_argument
    // for a SegmentBytes below kMinSegmentBytes.
    TLogDocument(std::unique_ptr<TFile> File, int CodePage, const ByteString& Passphrase,
                 std::uint64_t SegmentBytes = kSegmentBytes);
    ~TLogDocument();
    TLogDocument(const TLogDocument&) = delete;
    TLogDocument& operator=(const TLogDocument&) = delete;

    const TFile& File() const noexcept { return *fFile; }
    std::uint64_t Size() const noexcept { return fFile->Size(); }
    std::uint64_t SegmentBytes() const noexcept { return fSegmentBytes; }

    // Every function below is const and safe to call from several threads at
    // once. They throw EReadError "Stream read error" when the file gives
    // fewer bytes than it had when it was opened.

    // Decrypted bytes [Begin, End) (clamped to the log).
    TPlainBytes ReadPlain(std::uint64_t Begin, std::uint64_t End) const;
    // The same into Plain, whose buffer is used again when it is large enough.
    void ReadPlain(std::uint64_t Begin, std::uint64_t End, TPlainBytes& Plain) const;

    // The start of the paragraph that holds byte Offset (for Offset == Size(),
    // the last paragraph).
    std::uint64_t ParagraphStartAt(std::uint64_t Offset) const;
    // The first paragraph boundary at or after Offset, or Size() when none is.
    std::uint64_t NextBoundary(std::uint64_t Offset) const;
    // The paragraph that starts at the boundary Start, with its text.
    TParagraph ReadParagraph(std::uint64_t Start) const;
    // The start of the last paragraph.
    std::uint64_t LastParagraphStart() const { return ParagraphStartAt(Size()); }

    // The whole paragraphs from NextBoundary(From) to NextBoundary(To), with
    // their shown text when WithText is set. When the chunk ends at a cut
    // inside a line, Overhang more bytes of that line (as many as there are)
    // are read past End, up to TailEnd.
    TTextChunk ReadChunk(std::uint64_t From, std::uint64_t To, bool WithText = true,
                         std::uint64_t Overhang = 0) const;
    // The same into Chunk, whose plain buffer is used again when it is large
    // enough: background work reads chunk after chunk into one, so memory is
    // not mapped afresh (and faulted in page by page) for each of them.
    void ReadChunk(std::uint64_t From, std::uint64_t To, TTextChunk& Chunk, bool WithText = true,
                   std::uint64_t Overhang = 0) const;
    // Sees the ciphertext a read takes from the file before it is
    // decrypted: Cipher holds the whole blocks from log offset Offset on.
    using TCipherSeen =
        std::function<void(std::uint64_t Offset, std::span<const std::uint8_t> Cipher)>;
    // ReadChunk, showing Seen the ciphertext of its first read, which holds
    // [From - 16, To) rounded out to whole blocks (clamped to the log).
    void ReadChunk(std::uint64_t From, std::uint64_t To, TTextChunk& Chunk, bool WithText,
                   std::uint64_t Overhang, const TCipherSeen& Seen) const;
    // The place of index Index of Chunk.Text (its tail included).
    TTextPos ChunkPosition(const TTextChunk& Chunk, std::size_t Index) const;
    // Paragraphs counted in [Chunk.Start, Chunk.End): every boundary in it.
    std::uint64_t CountParagraphs(const TTextChunk& Chunk) const;
    // The paragraphs of a chunk and its line breaks as the memo counts them
    // (CR LF is one, LF CR two), in one pass over its bytes.
    struct TChunkCounts {
        std::uint64_t Paragraphs = 0;
        std::uint64_t LineBreaks = 0;
    };
    TChunkCounts CountChunk(const TTextChunk& Chunk) const;

    // The code page the text is shown in.
    const TCodePage& CodePage() const noexcept { return fCodePage; }
    // The place of the byte Offset of Chunk (up to its TailEnd), for a
    // single-byte code page.
    TTextPos BytePosition(const TTextChunk& Chunk, std::uint64_t Offset) const;

    // True when the file on disk no longer is what was opened: another size,
    // another modification time, or another file under the name.
    bool ChangedOnDisk() const { return fFile->ChangedOnDisk(); }

private:
    // The decrypted bytes that boundary tests at every offset of [Low, High]
    // need: a segment and a few bytes before, a few bytes after.
    TPlainBytes ReadAround(std::uint64_t Low, std::uint64_t High) const;
    void ReadAround(std::uint64_t Low, std::uint64_t High, TPlainBytes& Plain,
                    const TCipherSeen* Seen = nullptr) const;
    void ReadPlainSeen(std::uint64_t Begin, std::uint64_t End, TPlainBytes& Plain,
                       const TCipherSeen* Seen) const;
    // Where the cut at the segment multiple Multiple lies: the first character
    // start at or after it, decided from the window's bytes of the segment
    // before it and the 3 after it.
    std::uint64_t CutAfter(const TPlainBytes& Window, std::uint64_t Multiple) const noexcept;
    // The paragraph boundary the multiple Multiple makes, or 0 when it makes
    // none (a line break lies in its segment or at its cut).
    std::uint64_t ForcedBoundaryOf(const TPlainBytes& Window,
                                   std::uint64_t Multiple) const noexcept;
    // True when Offset starts the log or follows a line break.
    bool IsBreakBoundary(const TPlainBytes& Window, std::uint64_t Offset) const noexcept;
    // NextBoundary on the bytes the window holds around Offset.
    std::uint64_t NextBoundaryIn(const TPlainBytes& Window, std::uint64_t Offset) const;
    // What follows a piece of text, which decides its last character.
    enum class EPieceEnd {
        LogEnd,   // nothing: an unfinished character is one U+FFFD
        Boundary, // a line break, or a character start at a cut
        Open,     // more of the line: only whole characters are taken
    };
    // The shown text of Bytes, which start at a paragraph boundary, as the
    // memo shows them (line breaks mended, NUL as kNulSymbol).
    std::u16string PieceText(std::span<const std::uint8_t> Bytes, EPieceEnd End) const;
    // Pos, given as a line start and a column in the line, as a paragraph
    // and a column in it.
    TTextPos InLine(const TTextChunk& Chunk, TTextPos Pos) const;

    std::unique_ptr<TFile> fFile;
    TLogCipher fCipher;
    TCodePage fCodePage;
    std::uint64_t fSegmentBytes;
    // How a cut finds a character start: by UTF-8's continuation bytes, by
    // the pairs a double-byte code page decodes, or not at all.
    enum class ECutRule { Byte, Utf8, DoubleByte } fCutRule = ECutRule::Byte;
    std::shared_ptr<const TDoubleBytePairs> fPairs;
};

} // namespace vortelle

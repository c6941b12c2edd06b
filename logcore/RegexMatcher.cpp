#include "logcore/RegexMatcher.h"

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"
#include "logcore/ByteNeedle.h"
#include "logcore/CaseFolding.h"
#include "logcore/LogText.h"
#include "sysutil/CodePage.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vortelle {

namespace {

// Appends Text as UTF-8 (a surrogate alone as U+FFFD, three bytes like any
// unit of the basic plane), so that every unit and every pair has bytes of
// its own and offsets map back and forth.
void AppendUtf8(std::u16string_view Text, std::string& Out) {
    for (std::size_t i = 0; i < Text.size(); ++i) {
        // A run of ASCII, the most of a log's text, is copied in one go.
        std::size_t run = i;
        while (run < Text.size() && Text[run] < 0x80) {
            ++run;
        }
        if (run > i) {
            const std::size_t size = Out.size();
            Out.resize(size + (run - i));
            std::transform(Text.begin() + static_cast<std::ptrdiff_t>(i),
                           Text.begin() + static_cast<std::ptrdiff_t>(run),
                           Out.begin() + static_cast<std::ptrdiff_t>(size),
                           [](char16_t Unit) { return static_cast<char>(Unit); });
            i = run - 1;
            continue;
        }
        char32_t point = Text[i];
        if (IsHighSurrogate(Text[i]) && i + 1 < Text.size() && IsLowSurrogate(Text[i + 1])) {
            point = SurrogatePoint(Text[i], Text[i + 1]);
            ++i;
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            point = 0xFFFD;
        }
        if (point < 0x800) {
            Out += static_cast<char>(0xC0 | (point >> 6));
        } else if (point < 0x10000) {
            Out += static_cast<char>(0xE0 | (point >> 12));
            Out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        } else {
            Out += static_cast<char>(0xF0 | (point >> 18));
            Out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            Out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        }
        Out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// The UTF-8 of a piece of UTF-16 text, with the way back from byte offsets
// to unit indexes, walked forward from the last place asked for.
class TUtf8Piece {
public:
    // Converts units [Begin, End) of Text.
    TUtf8Piece(std::u16string_view Text, std::size_t Begin, std::size_t End) : fBegin(Begin) {
        // At most 3 bytes a unit: room enough that no plain text is left
        // behind unwiped in a buffer given up as the string grows (pages
        // reserved and never written are not taken from the system).
        fBytes.reserve(3 * (End - Begin));
        AppendUtf8(Text.substr(Begin, End - Begin), fBytes);
        fUnit = Begin;
    }
    ~TUtf8Piece() { SecureWipeContainer(fBytes); }
    TUtf8Piece(const TUtf8Piece&) = delete;
    TUtf8Piece& operator=(const TUtf8Piece&) = delete;

    const std::string& Bytes() const noexcept { return fBytes; }

    // The unit index of byte offset Offset (a character start), from the last
    // one asked for onwards or from the start when Offset lies before it.
    std::size_t UnitAt(std::size_t Offset) {
        if (Offset < fByte) {
            Rewind();
        }
        while (fByte < Offset && fByte < fBytes.size()) {
            Step();
        }
        return fUnit;
    }

    // The byte offset of the unit index Unit (not inside a pair).
    std::size_t ByteAt(std::size_t Unit) {
        if (Unit < fUnit) {
            Rewind();
        }
        while (fUnit < Unit && fByte < fBytes.size()) {
            Step();
        }
        return fByte;
    }

private:
    void Rewind() noexcept {
        fByte = 0;
        fUnit = fBegin;
    }
    // Moves past the character at fByte: one unit, or two for the four
    // bytes of a character beyond the BMP.
    void Step() noexcept {
        const auto lead = static_cast<unsigned char>(fBytes[fByte]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        fByte += length;
        fUnit += length == 4 ? 2 : 1;
    }

    std::string fBytes;
    std::size_t fBegin;
    std::size_t fByte = 0;
    std::size_t fUnit = 0;
};

std::string Utf8(std::u16string_view Text) {
    std::string out;
    AppendUtf8(Text, out);
    return out;
}

// True when Pattern matches the bytes of a single-byte code page that keeps
// ASCII in place, read as Latin-1, where it matches the shown text: it is
// printable ASCII (or a tab), and names no character by number or by Unicode
// property and no single byte (\x, \p, \P, octal escapes, \C). Such a
// pattern tells no two non-ASCII characters apart but through the case folds
// of its ASCII letters, which ByteMatchable checks of the code page.
bool ByteSafePattern(std::u16string_view Pattern) noexcept {
    for (std::size_t i = 0; i < Pattern.size(); ++i) {
        const char16_t unit = Pattern[i];
        if ((unit < 0x20 && unit != u'\t') || unit > 0x7E) {
            return false;
        }
        if (unit == u'\\' && i + 1 < Pattern.size()) {
            const char16_t next = Pattern[++i];
            if (next == u'x' || next == u'p' || next == u'P' || next == u'C' ||
                (next >= u'0' && next <= u'9')) {
                return false;
            }
        }
    }
    return true;
}

// True when the single-byte code page shown as Shown (ShownBytes) keeps
// ASCII in place and shows every other byte as a character that neither is
// ASCII nor folds to it (as the Kelvin sign folds to "k"), so that an ASCII
// pattern sees each byte as it sees the character shown.
bool ByteMatchable(const std::array<char16_t, 256>& Shown) noexcept {
    for (std::size_t b = 1; b < 0x80; ++b) {
        if (Shown[b] != b && b != '\r') {
            return false;
        }
    }
    for (std::size_t b = 0x80; b < 0x100; ++b) {
        if (Shown[b] < 0x80 || FoldCase(Shown[b]) < 0x80) {
            return false;
        }
    }
    return true;
}

// Copies Bytes to Out as RE2 reads them: CR as LF (each is a line break, as
// the one "\n" of CR LF in the text; the empty line between CR and LF only
// ever holds an empty match, which is skipped), NUL as Nul, a byte at or above
// 0x80 (the NUL sign of the text is a character no byte-safe pattern can
// name, as is such a byte; for whole words it is one that shows as no word
// character, as the NUL sign is none).
void ToRegexBytes(std::span<const std::uint8_t> Bytes, std::uint8_t Nul,
                  std::uint8_t* Out) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lfMinusCr = _mm_set1_epi8('\n' - '\r');
    const __m128i zero = _mm_setzero_si128();
    const __m128i nul = _mm_set1_epi8(static_cast<char>(Nul));
    for (; i + 16 <= Bytes.size(); i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes.data() + i));
        v = _mm_add_epi8(v, _mm_and_si128(_mm_cmpeq_epi8(v, cr), lfMinusCr));
        v = _mm_or_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, zero), nul));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i), v);
    }
#endif
    for (; i < Bytes.size(); ++i) {
        const std::uint8_t b = Bytes[i];
        Out[i] = b == '\r' ? std::uint8_t{'\n'} : b == 0 ? Nul : b;
    }
}

// Appends the RE2 class item of the characters [First, Last].
void AppendRange(char32_t First, char32_t Last, std::string& Out) {
    char item[32];
    if (First == Last) {
        std::snprintf(item, sizeof item, "\\x{%X}", static_cast<unsigned>(First));
    } else {
        std::snprintf(item, sizeof item, "\\x{%X}-\\x{%X}", static_cast<unsigned>(First),
                      static_cast<unsigned>(Last));
    }
    Out += item;
}

// The RE2 class, case folding off (a sign such as the Kelvin sign folds to a
// letter), of the characters below Limit for which NonWord is true, but the
// line break ("^" and "$" stand for it), the surrogates left out.
template <class F> std::string NonWordClass(char32_t Limit, F&& NonWord) {
    std::string out = "(?-i:[";
    for (char32_t point = 0; point < Limit;) {
        if (point >= 0xD800 && point <= 0xDFFF) {
            point = 0xE000;
            continue;
        }
        const auto isNonWord = [&](char32_t Point) {
            return Point < Limit && Point != u'\n' && (Point < 0xD800 || Point > 0xDFFF) &&
                   NonWord(Point);
        };
        if (!isNonWord(point)) {
            ++point;
            continue;
        }
        char32_t last = point;
        while (isNonWord(last + 1)) {
            ++last;
        }
        AppendRange(point, last, out);
        point = last + 1;
    }
    out += "])";
    return out;
}

// The characters of UTF-8 text that are no word character (IsWordCharacter).
// A surrogate alone (none) is U+FFFD (one) in the UTF-8: next to one a match
// is not taken, as the decoders of the code pages never give one.
const std::string& Utf8NonWordClass() {
    static const std::string nonWord =
        NonWordClass(0x110000, [](char32_t Point) { return !IsWordCharacter(Point); });
    return nonWord;
}

// A match of a pattern as a whole word: the leftmost match that no word
// character touches before or after, with RE2's preference among those that
// start there. RE2 cannot look around, so the class of the characters that
// are no word character is matched before and after the pattern instead
// (or a line's start and end), and the pattern's own span read from its
// group: four searches at most, each linear in the text, for a match (the
// first of them the pattern alone, to skip fast to where it first matches),
// and a few more where the pattern's match would go on past where it must
// end.
class TWordRegex {
public:
    // Pattern (valid in Options, which never take a line break) found where
    // the class NonWord (NonWordClass) stands or a line starts before it and
    // NonWord or a line's end after it.
    TWordRegex(const std::string& Pattern, const std::string& NonWord, const RE2::Options& Options)
        : fPlain("(?m)" + Pattern, Options),
          fAt("(?m)(" + Pattern + ")(?:$|" + NonWord + ")", Options),
          fFind("(?m)(?:^|" + NonWord + ")(" + Pattern + ")(?:$|" + NonWord + ")", Options),
          fTail("(?m)(?s:.*?)(?:^|" + NonWord + ")(" + Pattern + ")", Options) {}

    bool Ok() const noexcept { return fPlain.ok() && fAt.ok() && fFind.ok() && fTail.ok(); }

    // The leftmost such match [First, Last) of Subject with At <= First and
    // Last <= End; the rest of Subject is context. WordBefore(Offset): a
    // word character ends at Offset. EndContext: End, or past the character
    // at End when there is one; WordAtEnd: that character is a word
    // character.
    template <class F>
    std::optional<std::pair<std::size_t, std::size_t>>
    Find(re2::StringPiece Subject, std::size_t At, F&& WordBefore, std::size_t End,
         std::size_t EndContext, bool WordAtEnd) const {
        // No whole word starts before the first match of the pattern as it
        // is, found fast by RE2 (a literal start is looked for with memchr).
        re2::StringPiece first;
        if (!fPlain.Match(Subject, At, End, RE2::UNANCHORED, &first, 1)) {
            return std::nullopt;
        }
        At = static_cast<std::size_t>(first.data() - Subject.data());
        // A match that starts at At, where the class cannot stand before it.
        if (!WordBefore(At)) {
            if (const auto match = Group(fAt, Subject, At, EndContext, RE2::ANCHOR_START)) {
                if (match->second <= End) {
                    return match;
                }
                // The preferred one takes the character at End: a shorter
                // one that ends before End, or at End itself.
                if (const auto before = Group(fAt, Subject, At, End, RE2::ANCHOR_START)) {
                    return before;
                }
                if (!WordAtEnd && fPlain.Match(Subject, At, End, RE2::ANCHOR_BOTH, nullptr, 0)) {
                    return std::pair{At, End};
                }
            }
        }
        const auto match = Group(fFind, Subject, At, EndContext, RE2::UNANCHORED);
        if (!match || match->second <= End) {
            return match;
        }
        // As above: the leftmost that ends before End, or the leftmost that
        // ends at End, searched from the start of End's line.
        const auto before = Group(fFind, Subject, At, End, RE2::UNANCHORED);
        std::optional<std::pair<std::size_t, std::size_t>> atEnd;
        if (!WordAtEnd) {
            std::size_t line = End;
            while (line > At && Subject[line - 1] != '\n') {
                --line;
            }
            atEnd = Group(fTail, Subject, line, End, RE2::ANCHOR_BOTH);
        }
        if (before && (!atEnd || before->first <= atEnd->first)) {
            return before;
        }
        return atEnd;
    }

private:
    // The span of Regex's group 1 in its match of Subject in [From, To).
    static std::optional<std::pair<std::size_t, std::size_t>>
    Group(const RE2& Regex, re2::StringPiece Subject, std::size_t From, std::size_t To,
          RE2::Anchor Anchor) {
        std::array<re2::StringPiece, 2> groups;
        if (From > To || !Regex.Match(Subject, From, To, Anchor, groups.data(), 2)) {
            return std::nullopt;
        }
        const auto first = static_cast<std::size_t>(groups[1].data() - Subject.data());
        return std::pair{first, first + groups[1].size()};
    }

    RE2 fPlain;
    RE2 fAt;
    RE2 fFind;
    RE2 fTail;
};

// A regular expression on the bytes of a single-byte code page, with RE2 in
// Latin-1 mode on a copy of them (ToRegexBytes): the matches are those the
// text matcher finds in the shown text, as each byte is one character there.
// The copies are made into buffers kept for the matcher's life, one for each
// thread at work, and wiped when it goes.
class TRegexByteMatcher final : public TByteMatcher {
public:
    // Regex found as it is, or as a whole word by WordRegex when there is
    // one; Word: the bytes that show as word characters; Nul: what NUL
    // becomes in the copy (ToRegexBytes).
    TRegexByteMatcher(std::shared_ptr<const RE2> Regex, std::unique_ptr<const TWordRegex> WordRegex,
                      const std::array<bool, 256>& Word, std::uint8_t Nul)
        : fRegex(std::move(Regex)), fWordRegex(std::move(WordRegex)), fWord(Word), fNul(Nul) {}

    std::optional<TTextSpan> FindFirst(std::span<const std::uint8_t> Bytes,
                                       const TMatchWindow& Window) const override {
        std::optional<TTextSpan> found;
        Walk(Bytes, Window, [&](const TTextSpan& Match) {
            found = Match;
            return kStopWalk;
        });
        return found;
    }

    std::optional<TTextSpan> FindLast(std::span<const std::uint8_t> Bytes,
                                      const TMatchWindow& Window) const override {
        std::optional<TTextSpan> found;
        Walk(Bytes, Window, [&](const TTextSpan& Match) {
            found = Match;
            return Match.Last;
        });
        return found;
    }

    void ForEachMatch(std::span<const std::uint8_t> Bytes, const TMatchWindow& Window,
                      const TMatchStep& Step) const override {
        Walk(Bytes, Window, [&](const TTextSpan& Match) -> std::size_t {
            const std::size_t next = Step(Match);
            return next == kStopWalk ? kStopWalk : std::max(next, Match.Last);
        });
    }

private:
    // A buffer for the copy, wiped as far as it was ever written.
    struct TScratch {
        std::unique_ptr<std::uint8_t[]> Data;
        std::size_t Capacity = 0;
        std::size_t Written = 0;
        TScratch() = default;
        TScratch(const TScratch&) = delete;
        TScratch& operator=(const TScratch&) = delete;
        ~TScratch() { SecureWipe(Data.get(), Written); }
    };

    // As TRegexMatcher's walk, on the copy of Bytes.
    template <class F>
    void Walk(std::span<const std::uint8_t> Bytes, const TMatchWindow& Window, F&& Take) const {
        const std::size_t to = std::min(Window.To, Bytes.size());
        const std::size_t startBefore = std::min(Window.StartBefore, to);
        if (Window.From >= startBefore) {
            return;
        }
        std::unique_ptr<TScratch> scratch = TakeScratch(Bytes.size());
        ToRegexBytes(Bytes, fNul, scratch->Data.get());
        scratch->Written = std::max(scratch->Written, Bytes.size());
        const re2::StringPiece subject(reinterpret_cast<const char*>(scratch->Data.get()),
                                       Bytes.size());
        const bool more = to < Bytes.size();
        const bool wordAtEnd = more && fWord[Bytes[to]];
        std::size_t at = Window.From;
        while (at <= to) {
            std::size_t first = 0;
            std::size_t last = 0;
            if (fWordRegex) {
                const auto wordBefore = [&](std::size_t At) {
                    return At > 0 && fWord[Bytes[At - 1]];
                };
                const auto match =
                    fWordRegex->Find(subject, at, wordBefore, to, more ? to + 1 : to, wordAtEnd);
                if (!match) {
                    break;
                }
                std::tie(first, last) = *match;
            } else {
                re2::StringPiece match;
                if (!fRegex->Match(subject, at, to, RE2::UNANCHORED, &match, 1)) {
                    break;
                }
                first = static_cast<std::size_t>(match.data() - subject.data());
                last = first + match.size();
            }
            if (first >= startBefore) {
                break;
            }
            if (first == last || (fWordRegex && !IsWholeWord(Bytes, first, last))) {
                at = first + 1;
                continue;
            }
            const std::size_t next = Take(TTextSpan{first, last});
            if (next == kStopWalk || next >= to) {
                break;
            }
            at = std::max(last, next);
        }
        GiveBack(std::move(scratch));
    }

    bool IsWholeWord(std::span<const std::uint8_t> Bytes, std::size_t First,
                     std::size_t Last) const noexcept {
        return (First == 0 || !fWord[Bytes[First - 1]]) &&
               (Last >= Bytes.size() || !fWord[Bytes[Last]]);
    }

    std::unique_ptr<TScratch> TakeScratch(std::size_t Size) const {
        std::unique_ptr<TScratch> scratch;
        {
            const std::lock_guard lock(fMutex);
            if (!fFree.empty()) {
                scratch = std::move(fFree.back());
                fFree.pop_back();
            }
        }
        if (!scratch) {
            scratch = std::make_unique<TScratch>();
        }
        if (scratch->Capacity < Size) {
            SecureWipe(scratch->Data.get(), scratch->Written);
            scratch->Data = std::make_unique_for_overwrite<std::uint8_t[]>(Size);
            scratch->Capacity = Size;
            scratch->Written = 0;
        }
        return scratch;
    }

    void GiveBack(std::unique_ptr<TScratch> Scratch) const noexcept {
        const std::lock_guard lock(fMutex);
        try {
            fFree.push_back(std::move(Scratch));
        } catch (...) {
            // No room to keep it: it is wiped and freed here.
        }
    }

    std::shared_ptr<const RE2> fRegex;
    std::unique_ptr<const TWordRegex> fWordRegex;
    std::array<bool, 256> fWord;
    std::uint8_t fNul;
    mutable std::mutex fMutex;
    mutable std::vector<std::unique_ptr<TScratch>> fFree;
};

class TRegexMatcher final : public TTextMatcher {
public:
    TRegexMatcher(std::u16string_view Pattern, bool MatchCase, bool WholeWord)
        : fWholeWord(WholeWord) {
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingUTF8);
        options.set_case_sensitive(MatchCase);
        options.set_never_nl(true);
        options.set_log_errors(false);
        const std::string pattern = Utf8(Pattern);
        // The pattern as written, for RE2's own words about what is wrong;
        // then in multi-line mode, so "^" and "$" match at every line.
        {
            const RE2 plain(pattern, options);
            if (!plain.ok()) {
                throw Exception("Invalid regular expression \"" + pattern + "\": " + plain.error());
            }
        }
        fRegex = std::make_unique<RE2>("(?m)" + pattern, options);
        if (!fRegex->ok()) {
            throw Exception("Invalid regular expression \"" + pattern + "\": " + fRegex->error());
        }
        if (WholeWord) {
            fWordRegex = std::make_unique<TWordRegex>(pattern, Utf8NonWordClass(), options);
            if (!fWordRegex->Ok()) {
                throw Exception("Invalid regular expression \"" + pattern +
                                "\": it cannot be found as a whole word");
            }
        }
        // The same on the bytes of single-byte code pages, where it can be.
        if (ByteSafePattern(Pattern)) {
            options.set_encoding(RE2::Options::EncodingLatin1);
            auto latin1 = std::make_shared<const RE2>("(?m)" + pattern, options);
            if (latin1->ok()) {
                fLatin1 = std::move(latin1);
                fLatin1Pattern = pattern;
                fLatin1Options = options;
            }
        }
    }

    std::shared_ptr<const TByteMatcher> ForSingleByte(const TCodePage& CodePage) const override {
        if (!fLatin1) {
            return nullptr;
        }
        const std::array<char16_t, 256> shown = ShownBytes(CodePage);
        if (!ByteMatchable(shown)) {
            return nullptr;
        }
        const std::array<bool, 256> word = WordBytes(shown);
        // NUL is copied as a byte that shows as no word character, as the NUL
        // sign is none, so that the copy has a word character where the text
        // has one.
        std::size_t nul = 0x80;
        while (nul < 0x100 && word[nul]) {
            ++nul;
        }
        std::unique_ptr<const TWordRegex> wordRegex;
        if (fWholeWord) {
            if (nul == 0x100) {
                return nullptr;
            }
            auto made = std::make_unique<const TWordRegex>(
                fLatin1Pattern, NonWordClass(0x100, [&](char32_t Byte) { return !word[Byte]; }),
                fLatin1Options);
            if (!made->Ok()) {
                return nullptr;
            }
            wordRegex = std::move(made);
        }
        return std::make_shared<TRegexByteMatcher>(fLatin1, std::move(wordRegex), word,
                                                   static_cast<std::uint8_t>(nul & 0xFF));
    }

    std::optional<TTextSpan> FindFirst(std::u16string_view Text,
                                       const TMatchWindow& Window) const override {
        std::optional<TTextSpan> found;
        Walk(Text, Window, [&](const TTextSpan& Match) {
            found = Match;
            return kStopWalk;
        });
        return found;
    }

    std::optional<TTextSpan> FindLast(std::u16string_view Text,
                                      const TMatchWindow& Window) const override {
        std::optional<TTextSpan> found;
        Walk(Text, Window, [&](const TTextSpan& Match) {
            found = Match;
            return Match.Last;
        });
        return found;
    }

    void ForEachMatch(std::u16string_view Text, const TMatchWindow& Window,
                      const TMatchStep& Step) const override {
        Walk(Text, Window, [&](const TTextSpan& Match) -> std::size_t {
            const std::size_t next = Step(Match);
            return next == kStopWalk ? kStopWalk : std::max(next, Match.Last);
        });
    }

    std::size_t FixedLength() const noexcept override { return 0; }

private:
    // Calls Take with the matches of Window one after the other, each search
    // going on at the unit Take returns (at or after the match's end), until
    // it returns kStopWalk.
    template <class F>
    void Walk(std::u16string_view Text, const TMatchWindow& Window, F&& Take) const {
        const std::size_t to = std::min(Window.To, Text.size());
        const std::size_t startBefore = std::min(Window.StartBefore, to);
        if (Window.From >= startBefore) {
            return;
        }
        // The context converted: a character before the window and one after
        // it, for anchors and word boundaries.
        std::size_t begin = Window.From >= 2 ? Window.From - 2 : 0;
        if (begin > 0 && IsLowSurrogate(Text[begin]) && IsHighSurrogate(Text[begin - 1])) {
            --begin;
        }
        const std::size_t end = std::min(Text.size(), to + 2);
        TUtf8Piece piece(Text, begin, end);
        const std::string& bytes = piece.Bytes();
        const std::size_t endByte = piece.ByteAt(to);
        // For a whole word, the character at To too (one or two units).
        const bool more = to < Text.size();
        const bool wordAtEnd = more && IsWordAt(Text, to);
        const std::size_t endContext =
            more ? piece.ByteAt(to + (IsHighSurrogate(Text[to]) && to + 1 < Text.size() &&
                                              IsLowSurrogate(Text[to + 1])
                                          ? 2
                                          : 1))
                 : endByte;
        std::size_t at = piece.ByteAt(Window.From);
        const re2::StringPiece subject(bytes);
        while (at <= endByte) {
            std::size_t first = 0;
            std::size_t last = 0;
            if (fWordRegex) {
                const auto wordBefore = [&](std::size_t At) {
                    return IsWordBefore(Text, piece.UnitAt(At));
                };
                const auto match =
                    fWordRegex->Find(subject, at, wordBefore, endByte, endContext, wordAtEnd);
                if (!match) {
                    return;
                }
                std::tie(first, last) = *match;
            } else {
                re2::StringPiece match;
                if (!fRegex->Match(subject, at, endByte, RE2::UNANCHORED, &match, 1)) {
                    return;
                }
                first = static_cast<std::size_t>(match.data() - bytes.data());
                last = first + match.size();
            }
            const std::size_t firstUnit = piece.UnitAt(first);
            if (firstUnit >= startBefore) {
                return;
            }
            if (first == last) {
                at = NextCharacter(bytes, first);
                continue;
            }
            const std::size_t lastUnit = piece.UnitAt(last);
            // The class and the text agree but at a surrogate alone: checked
            // on the text.
            if (fWordRegex && !IsWholeWord(Text, firstUnit, lastUnit)) {
                at = NextCharacter(bytes, first);
                continue;
            }
            const std::size_t next = Take(TTextSpan{firstUnit, lastUnit});
            if (next == kStopWalk || next >= to) {
                return;
            }
            at = std::max(last, piece.ByteAt(next));
        }
    }

    static std::size_t NextCharacter(const std::string& Bytes, std::size_t At) noexcept {
        ++At;
        while (At < Bytes.size() && (static_cast<unsigned char>(Bytes[At]) & 0xC0) == 0x80) {
            ++At;
        }
        return At;
    }

    std::unique_ptr<RE2> fRegex;
    // The pattern as a whole word, when WholeWord.
    std::unique_ptr<const TWordRegex> fWordRegex;
    // The pattern in RE2's Latin-1 mode, when it is byte-safe, and what it
    // was made of (for the whole word of a code page's word characters).
    std::shared_ptr<const RE2> fLatin1;
    std::string fLatin1Pattern;
    RE2::Options fLatin1Options;
    bool fWholeWord;
};

} // namespace

std::unique_ptr<TTextMatcher> MakeRegexMatcher(std::u16string_view Pattern, bool MatchCase,
                                               bool WholeWord) {
    return std::make_unique<TRegexMatcher>(Pattern, MatchCase, WholeWord);
}

std::unique_ptr<TTextMatcher> MakeTextMatcher(const TFindWhat& What) {
    if (What.Regex) {
        return MakeRegexMatcher(What.Needle, What.MatchCase, What.WholeWord);
    }
    return MakeNeedleMatcher(What.Needle, What.MatchCase, What.WholeWord);
}

} // namespace vortelle

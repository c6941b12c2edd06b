#include "logcore/RegexMatcher.h"

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vortelle {

namespace {

bool IsHigh(char16_t Unit) noexcept {
    return Unit >= 0xD800 && Unit <= 0xDBFF;
}

bool IsLow(char16_t Unit) noexcept {
    return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

// Appends Text as UTF-8 (a surrogate alone as U+FFFD, three bytes like any
// unit of the basic plane), so that every unit and every pair has bytes of
// its own and offsets map back and forth.
void AppendUtf8(std::u16string_view Text, std::string& Out) {
    for (std::size_t i = 0; i < Text.size(); ++i) {
        char32_t point = Text[i];
        if (point < 0x80) {
            Out += static_cast<char>(point);
            continue;
        }
        if (IsHigh(Text[i]) && i + 1 < Text.size() && IsLow(Text[i + 1])) {
            point = 0x10000 + ((point - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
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
        fBytes.reserve((End - Begin) + (End - Begin) / 2 + 16);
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
        if (begin > 0 && IsLow(Text[begin]) && IsHigh(Text[begin - 1])) {
            --begin;
        }
        const std::size_t end = std::min(Text.size(), to + 2);
        TUtf8Piece piece(Text, begin, end);
        const std::string& bytes = piece.Bytes();
        const std::size_t endByte = piece.ByteAt(to);
        std::size_t at = piece.ByteAt(Window.From);
        const re2::StringPiece subject(bytes);
        while (at <= endByte) {
            re2::StringPiece match;
            if (!fRegex->Match(subject, at, endByte, RE2::UNANCHORED, &match, 1)) {
                return;
            }
            const auto first = static_cast<std::size_t>(match.data() - bytes.data());
            const std::size_t last = first + match.size();
            const std::size_t firstUnit = piece.UnitAt(first);
            if (firstUnit >= startBefore) {
                return;
            }
            if (match.empty()) {
                at = NextCharacter(bytes, first);
                continue;
            }
            const std::size_t lastUnit = piece.UnitAt(last);
            if (fWholeWord && !IsWholeWord(Text, firstUnit, lastUnit)) {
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

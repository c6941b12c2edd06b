#include "logcore/LineLevel.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vortelle {

namespace {

// The fields before the message fit in this much of a line; a key=value
// line and a JSON object may put their level key further in.
constexpr std::size_t kFieldBytes = 128;
constexpr std::size_t kKeyValueBytes = 256;
constexpr std::size_t kJsonBytes = kLevelBytes;
// Fields (timestamps, pids, groups, separators) looked at before the level.
constexpr int kMaxFields = 10;

// The bytes of a line its token was found from: the parse read no byte at or
// past End, and nothing it decided hung on where the line ends (or on the
// field bounds above) nor on which digit a digit is, unless Bounded is false.
struct TReach {
    std::size_t End = 0;
    bool Bounded = true;
    void Read(std::size_t Past) noexcept { End = Past > End ? Past : End; }
    void Unbounded() noexcept { Bounded = false; }
};
// The same for a caller that needs no reach: the parse pays nothing for it.
struct TNoReach {
    void Read(std::size_t) noexcept {}
    void Unbounded() noexcept {}
};
// The longest level word ("informational").
constexpr std::size_t kMaxWord = 13;

inline bool IsDigit(char C) noexcept {
    return C >= '0' && C <= '9';
}
inline bool IsUpper(char C) noexcept {
    return C >= 'A' && C <= 'Z';
}
inline bool IsLower(char C) noexcept {
    return C >= 'a' && C <= 'z';
}
inline bool IsLetter(char C) noexcept {
    return IsUpper(C) || IsLower(C);
}
inline char Lower(char C) noexcept {
    return IsUpper(C) ? static_cast<char>(C | 0x20) : C;
}
inline bool IsBlank(char C) noexcept {
    return C == ' ' || C == '\t';
}

// How a word is written: frameworks write ERROR, Error or error, never eRRor.
enum class ECase : std::uint8_t { Upper, Lower, Capital, Other };

ECase CaseOf(std::string_view Word) noexcept {
    bool upper = true;
    bool lower = true;
    for (std::size_t i = 0; i < Word.size(); ++i) {
        if (IsLower(Word[i])) {
            upper = false;
        } else if (IsUpper(Word[i])) {
            lower = false;
        }
    }
    if (upper) {
        return ECase::Upper;
    }
    if (lower) {
        return ECase::Lower;
    }
    if (IsUpper(Word[0])) {
        bool restLower = true;
        for (std::size_t i = 1; i < Word.size(); ++i) {
            restLower = restLower && !IsUpper(Word[i]);
        }
        if (restLower) {
            return ECase::Capital;
        }
    }
    return ECase::Other;
}

enum class EWordKind : std::uint8_t {
    // The common names, which a plain "date time level message" layout may
    // write in any case.
    Main,
    // Further full names (NOTICE, SEVERE, EMERG, ...), and abbreviations
    // (ERR, WRN, DBG, ...): upper case where they stand alone.
    Other,
    // The .NET console logger's lower-case four-letter names before ':'.
    Console,
};

struct TWordLevel {
    ELevel Level = ELevel::None;
    EWordKind Kind = EWordKind::Other;
};

// Up to 8 bytes of a word, lower-cased, one a byte: words compare as
// integers, with no call per candidate.
constexpr std::uint64_t Packed(std::string_view Word, std::size_t From) noexcept {
    std::uint64_t packed = 0;
    for (std::size_t i = From; i < Word.size() && i < From + 8; ++i) {
        const char c =
            Word[i] >= 'A' && Word[i] <= 'Z' ? static_cast<char>(Word[i] | 0x20) : Word[i];
        packed |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(c)) << (8 * (i - From));
    }
    return packed;
}

struct TWordEntry {
    std::uint64_t Head;
    std::uint64_t Tail;
    ELevel Level;
    EWordKind Kind;
};

constexpr TWordEntry Entry(std::string_view Word, ELevel Level, EWordKind Kind) noexcept {
    return {Packed(Word, 0), Packed(Word, 8), Level, Kind};
}

constexpr std::array<TWordEntry, 36> kWords = {{
    Entry("trace", ELevel::Debug, EWordKind::Main),
    Entry("debug", ELevel::Debug, EWordKind::Main),
    Entry("verbose", ELevel::Debug, EWordKind::Main),
    Entry("info", ELevel::Info, EWordKind::Main),
    Entry("information", ELevel::Info, EWordKind::Main),
    Entry("warn", ELevel::Warning, EWordKind::Main),
    Entry("warning", ELevel::Warning, EWordKind::Main),
    Entry("error", ELevel::Error, EWordKind::Main),
    Entry("fatal", ELevel::Fatal, EWordKind::Main),
    Entry("critical", ELevel::Fatal, EWordKind::Main),
    Entry("trce", ELevel::Debug, EWordKind::Console),
    Entry("dbug", ELevel::Debug, EWordKind::Console),
    Entry("fail", ELevel::Error, EWordKind::Console),
    Entry("crit", ELevel::Fatal, EWordKind::Console),
    Entry("trc", ELevel::Debug, EWordKind::Other),
    Entry("dbg", ELevel::Debug, EWordKind::Other),
    Entry("vrb", ELevel::Debug, EWordKind::Other),
    Entry("verb", ELevel::Debug, EWordKind::Other),
    Entry("fine", ELevel::Debug, EWordKind::Other),
    Entry("finer", ELevel::Debug, EWordKind::Other),
    Entry("finest", ELevel::Debug, EWordKind::Other),
    Entry("inf", ELevel::Info, EWordKind::Other),
    Entry("notice", ELevel::Info, EWordKind::Other),
    Entry("informational", ELevel::Info, EWordKind::Other),
    Entry("wrn", ELevel::Warning, EWordKind::Other),
    Entry("err", ELevel::Error, EWordKind::Other),
    Entry("severe", ELevel::Error, EWordKind::Other),
    Entry("ftl", ELevel::Fatal, EWordKind::Other),
    Entry("crt", ELevel::Fatal, EWordKind::Other),
    Entry("emerg", ELevel::Fatal, EWordKind::Other),
    Entry("emergency", ELevel::Fatal, EWordKind::Other),
    Entry("alert", ELevel::Fatal, EWordKind::Other),
    Entry("panic", ELevel::Fatal, EWordKind::Other),
    Entry("dpanic", ELevel::Fatal, EWordKind::Other),
    Entry("eror", ELevel::Error, EWordKind::Other),
    Entry("warng", ELevel::Warning, EWordKind::Other),
}};

// The level a word (ASCII letters, any case) names, if any. Apache's
// trace1 to trace8 are Debug.
TWordLevel WordLevel(std::string_view Word) noexcept {
    if (Word.size() < 3 || Word.size() > kMaxWord) {
        return {};
    }
    const std::uint64_t head = Packed(Word, 0);
    if (Word.size() == 6 && (head & 0xFFFFFFFFFFull) == Packed("trace", 0) && Word[5] >= '1' &&
        Word[5] <= '8') {
        return {ELevel::Debug, EWordKind::Other};
    }
    const std::uint64_t tail = Word.size() > 8 ? Packed(Word, 8) : 0;
    for (const TWordEntry& entry : kWords) {
        if (entry.Head == head && entry.Tail == tail) {
            return {entry.Level, entry.Kind};
        }
    }
    return {};
}

// A level word in a context that marks it as a level whatever its case:
// inside brackets, between pipes, as a key's value.
ELevel MarkedWordLevel(std::string_view Word) noexcept {
    const TWordLevel word = WordLevel(Word);
    return word.Level != ELevel::None && CaseOf(Word) != ECase::Other ? word.Level : ELevel::None;
}

bool IsMonthOrDay(std::string_view Token) noexcept {
    static constexpr std::array<std::uint64_t, 19> kNames = {
        Packed("jan", 0), Packed("feb", 0), Packed("mar", 0), Packed("apr", 0), Packed("may", 0),
        Packed("jun", 0), Packed("jul", 0), Packed("aug", 0), Packed("sep", 0), Packed("oct", 0),
        Packed("nov", 0), Packed("dec", 0), Packed("mon", 0), Packed("tue", 0), Packed("wed", 0),
        Packed("thu", 0), Packed("fri", 0), Packed("sat", 0), Packed("sun", 0)};
    if (Token.size() != 3 || !IsUpper(Token[0]) || !IsLower(Token[1]) || !IsLower(Token[2])) {
        return false;
    }
    const std::uint64_t packed = Packed(Token, 0);
    return std::find(kNames.begin(), kNames.end(), packed) != kNames.end();
}

// The offset of the first blank or '|' in Line[From, End), or End.
std::size_t TokenEnd(std::string_view Line, std::size_t From, std::size_t End) noexcept {
    std::size_t i = From;
#if defined(__SSE2__)
    const __m128i spaces = _mm_set1_epi8(' ');
    const __m128i tabs = _mm_set1_epi8('\t');
    const __m128i pipes = _mm_set1_epi8('|');
    for (; i + 16 <= End; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Line.data() + i));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, spaces), _mm_cmpeq_epi8(v, tabs)),
                         _mm_cmpeq_epi8(v, pipes));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
        if (bits != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(bits));
        }
    }
#endif
    for (; i < End; ++i) {
        if (IsBlank(Line[i]) || Line[i] == '|') {
            return i;
        }
    }
    return End;
}

// A date, a time, a zone offset, a number (pid, thread id) or AM/PM.
bool IsStampToken(std::string_view Token) noexcept {
    if (Token.empty()) {
        return false;
    }
    if (!(IsDigit(Token[0]) || Token[0] == '+')) {
        return (Token.size() == 2 && (Token[0] == 'A' || Token[0] == 'P') && Token[1] == 'M') ||
               IsMonthOrDay(Token);
    }
    bool digit = false;
    for (const char c : Token) {
        if (IsDigit(c)) {
            digit = true;
        } else if (c != '-' && c != ':' && c != '/' && c != '.' && c != ',' && c != '+' &&
                   c != 'T' && c != 'Z') {
            return false;
        }
    }
    return digit;
}

bool IsNumber(std::string_view Token) noexcept {
    return !Token.empty() &&
           std::all_of(Token.begin(), Token.end(), [](char C) { return IsDigit(C); });
}

// "-", "---", ":", "-->": what stands between fields.
bool IsSeparatorToken(std::string_view Token) noexcept {
    return !Token.empty() && std::all_of(Token.begin(), Token.end(), [](char C) {
        return C == '-' || C == ':' || C == '>' || C == '=' || C == '*';
    });
}

// Android's and glog's one-letter levels.
ELevel LetterLevel(char C) noexcept {
    switch (C) {
    case 'V':
    case 'D':
        return ELevel::Debug;
    case 'I':
        return ELevel::Info;
    case 'W':
        return ELevel::Warning;
    case 'E':
        return ELevel::Error;
    case 'F':
    case 'A':
        return ELevel::Fatal;
    default:
        return ELevel::None;
    }
}

// syslog: PRI = facility * 8 + severity (RFC 5424 6.2.1).
ELevel SyslogLevel(unsigned Priority) noexcept {
    switch (Priority % 8) {
    case 0:
    case 1:
    case 2:
        return ELevel::Fatal;
    case 3:
        return ELevel::Error;
    case 4:
        return ELevel::Warning;
    case 7:
        return ELevel::Debug;
    default:
        return ELevel::Info;
    }
}

// A bracketed group's level: "[ERR]", "[12:00:00 WRN]", "[WARN ]",
// "[core:error]", "[2024-05-01T12:00:00Z ERROR app]".
ELevel GroupLevel(std::string_view Content, bool& Stamp) noexcept {
    Stamp = !Content.empty();
    std::size_t i = 0;
    while (i < Content.size()) {
        while (i < Content.size() &&
               (IsBlank(Content[i]) || Content[i] == ':' || Content[i] == ',')) {
            ++i;
        }
        std::size_t e = i;
        while (e < Content.size() && !IsBlank(Content[e]) && Content[e] != ':' &&
               Content[e] != ',') {
            ++e;
        }
        if (e == i) {
            break;
        }
        const std::string_view part = Content.substr(i, e - i);
        if (const ELevel level = MarkedWordLevel(part); level != ELevel::None) {
            return level;
        }
        // Stamps are split at ':' here, so their parts are checked one by one.
        Stamp = Stamp && (IsStampToken(part) || IsNumber(part));
        i = e;
    }
    return ELevel::None;
}

// The end of the JSON string whose opening quote is at Open (the offset of
// its closing quote), or End when it does not close before End.
std::size_t JsonStringEnd(std::string_view Text, std::size_t Open, std::size_t End) noexcept {
    for (std::size_t i = Open + 1; i < End; ++i) {
        if (Text[i] == '\\') {
            ++i;
        } else if (Text[i] == '"') {
            return i;
        }
    }
    return End;
}

bool IsLevelKey(std::string_view Key) noexcept {
    static constexpr std::array<std::uint64_t, 6> kKeys = {
        Packed("level", 0), Packed("lvl", 0),      Packed("severity", 0),
        Packed("@l", 0),    Packed("loglevel", 0), Packed("log.leve", 0)};
    if (Key.size() < 2 || Key.size() > 9) {
        return false;
    }
    const std::uint64_t packed = Packed(Key, 0);
    if (Key.size() == 9) {
        return packed == kKeys[5] && Lower(Key[8]) == 'l';
    }
    return std::find(kKeys.begin(), kKeys.end() - 1, packed) != kKeys.end() - 1;
}

// A level given as a word ("error", "Warning", "ERR"), with the quotes of a
// quoted value taken off.
ELevel ValueLevel(std::string_view Value) noexcept {
    if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"') {
        Value = Value.substr(1, Value.size() - 2);
    }
    return MarkedWordLevel(Value);
}

// A JSON object's "level" (also "Level", "severity", "@l", "lvl"), as a
// word or as pino's and bunyan's numbers (10 trace ... 60 fatal). Serilog's
// compact JSON leaves "@l" out for Information.
template <class TReachOf>
TLevelToken JsonLevel(std::string_view Line, std::size_t Open, TReachOf& Reach) noexcept {
    const std::size_t end = std::min(Line.size(), kJsonBytes);
    bool clefTime = false;
    bool clefMessage = false;
    std::size_t i = Open + 1;
    while (i < end) {
        if (Line[i] != '"') {
            ++i;
            continue;
        }
        const std::size_t close = JsonStringEnd(Line, i, end);
        if (close >= end) {
            break;
        }
        std::size_t k = close + 1;
        while (k < end && IsBlank(Line[k])) {
            ++k;
        }
        if (k >= end || Line[k] != ':') {
            i = close + 1;
            continue;
        }
        const std::string_view key = Line.substr(i + 1, close - i - 1);
        std::size_t v = k + 1;
        while (v < end && IsBlank(Line[v])) {
            ++v;
        }
        if (v >= end) {
            break;
        }
        clefTime = clefTime || key == "@t";
        clefMessage = clefMessage || key == "@mt" || key == "@m";
        if (IsLevelKey(key)) {
            if (Line[v] == '"') {
                const std::size_t valueEnd = JsonStringEnd(Line, v, end);
                if (valueEnd >= end) {
                    break;
                }
                Reach.Read(valueEnd + 1);
                return {MarkedWordLevel(Line.substr(v + 1, valueEnd - v - 1)), i};
            }
            // A number's digits count for their values.
            Reach.Unbounded();
            std::size_t e = v;
            while (e < end && IsDigit(Line[e])) {
                ++e;
            }
            const std::string_view number = Line.substr(v, e - v);
            static constexpr std::array<std::string_view, 6> kNumbers = {"10", "20", "30",
                                                                         "40", "50", "60"};
            static constexpr std::array<ELevel, 6> kNumberLevels = {ELevel::Debug, ELevel::Debug,
                                                                    ELevel::Info,  ELevel::Warning,
                                                                    ELevel::Error, ELevel::Fatal};
            for (std::size_t n = 0; n < kNumbers.size(); ++n) {
                if (number == kNumbers[n]) {
                    return {kNumberLevels[n], i};
                }
            }
            return {ELevel::None, 0};
        }
        // A string value is skipped whole, so that its text is never taken
        // for a key.
        if (Line[v] == '"') {
            i = JsonStringEnd(Line, v, end) + 1;
        } else {
            i = v;
        }
    }
    Reach.Unbounded();
    // Only a line read to its end can tell that "@l" is missing.
    if (clefTime && clefMessage && Line.size() < kJsonBytes) {
        return {ELevel::Info, Open};
    }
    return {ELevel::None, 0};
}

// logfmt's "level=error" (also "lvl=", quoted values), among the key=value
// pairs that start at From.
template <class TReachOf>
TLevelToken KeyValueLevel(std::string_view Line, std::size_t From, TReachOf& Reach) noexcept {
    const std::size_t end = std::min(Line.size(), kKeyValueBytes);
    std::size_t i = From;
    while (i < end) {
        while (i < end && IsBlank(Line[i])) {
            ++i;
        }
        const std::size_t keyStart = i;
        while (i < end && !IsBlank(Line[i]) && Line[i] != '=') {
            ++i;
        }
        if (i >= end) {
            break;
        }
        if (Line[i] != '=') {
            continue;
        }
        const std::string_view key = Line.substr(keyStart, i - keyStart);
        const std::size_t valueStart = ++i;
        const bool quoted = i < end && Line[i] == '"';
        if (quoted) {
            i = JsonStringEnd(Line, i, end);
            if (i >= end) {
                break;
            }
            ++i;
        } else {
            while (i < end && !IsBlank(Line[i])) {
                ++i;
            }
        }
        if (IsLevelKey(key)) {
            if (quoted) {
                // Read up to the closing quote, at i - 1.
                Reach.Read(i);
            } else if (i < end) {
                // Read up to the blank at i.
                Reach.Read(i + 1);
            } else {
                // The value may run on past what was read.
                Reach.Unbounded();
            }
            return {ValueLevel(Line.substr(valueStart, i - valueStart)), keyStart};
        }
    }
    Reach.Unbounded();
    return {};
}

template <class TReachOf> TLevelToken FindToken(std::string_view Line, TReachOf& Reach) noexcept {
    std::size_t p = 0;
    if (Line.substr(0, 3) == "\xEF\xBB\xBF") {
        p = 3;
    }
    const std::size_t start = p;
    while (p < Line.size() && IsBlank(Line[p])) {
        ++p;
    }
    const std::size_t n = std::min(Line.size(), kFieldBytes);
    if (p >= n) {
        Reach.Unbounded();
        return {};
    }
    Reach.Read(p + 1);
    if (Line[p] == '<' && p == start) {
        // The priority's digits count for their values.
        Reach.Unbounded();
        unsigned priority = 0;
        std::size_t d = p + 1;
        while (d < n && d < p + 4 && IsDigit(Line[d])) {
            priority = priority * 10 + static_cast<unsigned>(Line[d] - '0');
            ++d;
        }
        if (d > p + 1 && d < n && Line[d] == '>' && priority <= 191) {
            return {SyslogLevel(priority), p};
        }
    }
    if (Line[p] == '{') {
        return JsonLevel(Line, p, Reach);
    }

    int fields = 0;
    // Every field so far was a date, time, number or separator.
    bool onlyStamps = true;
    bool lastWasNumber = false;
    // A word that is not a level (a logger's name) was seen: only a level
    // right after a separator may follow ("- name - ERROR - msg").
    bool sawWord = false;
    bool afterSeparator = false;
    bool inPipes = false;
    while (fields < kMaxFields) {
        while (p < n && IsBlank(Line[p])) {
            ++p;
        }
        if (p >= n) {
            Reach.Unbounded();
            break;
        }
        Reach.Read(p + 1);
        const char c = Line[p];
        if (c == '[' || c == '(') {
            if (sawWord) {
                break;
            }
            const char closing = c == '[' ? ']' : ')';
            std::size_t close = p + 1;
            while (close < n && Line[close] != closing) {
                ++close;
            }
            if (close >= n) {
                Reach.Unbounded();
                break;
            }
            Reach.Read(close + 1);
            bool stamp = false;
            if (const ELevel level = GroupLevel(Line.substr(p + 1, close - p - 1), stamp);
                level != ELevel::None) {
                return {level, p};
            }
            onlyStamps = onlyStamps && stamp;
            lastWasNumber = false;
            afterSeparator = false;
            p = close + 1;
            ++fields;
            continue;
        }
        if (c == '|') {
            inPipes = true;
            afterSeparator = true;
            ++p;
            continue;
        }
        // After a word only a separator may come before the level: any
        // other token starts the message, and is not read to its end.
        if (sawWord && !afterSeparator && c != '-' && c != ':' && c != '>' && c != '=' &&
            c != '*') {
            break;
        }
        const std::size_t e = TokenEnd(Line, p, n);
        if (e >= n) {
            // The token may run on past the bytes read.
            Reach.Unbounded();
        } else {
            Reach.Read(e + 1);
        }
        const std::string_view token = Line.substr(p, e - p);
        // What follows the token: the end of the line counts as a blank.
        const char next = e < Line.size() ? Line[e] : ' ';
        if (IsStampToken(token)) {
            lastWasNumber = IsNumber(token);
            afterSeparator = false;
            p = e;
            ++fields;
            continue;
        }
        if (IsSeparatorToken(token)) {
            afterSeparator = true;
            p = e;
            continue;
        }
        if (!sawWord && onlyStamps) {
            // glog: "E1214 08:00:00.123456  1234 file.cc:12] msg".
            if (fields == 0 && token.size() == 5 && IsDigit(token[1]) && IsDigit(token[2]) &&
                IsDigit(token[3]) && IsDigit(token[4]) &&
                (token[0] == 'I' || token[0] == 'W' || token[0] == 'E' || token[0] == 'F')) {
                return {LetterLevel(token[0]), p};
            }
            // logcat brief and time: "E/Tag( 1234): msg".
            if (token.size() > 2 && token[1] == '/' && LetterLevel(token[0]) != ELevel::None) {
                return {LetterLevel(token[0]), p};
            }
            // logcat threadtime: "05-01 12:00:00.123  1234  5678 E Tag: msg".
            if (token.size() == 1 && fields >= 3 && lastWasNumber && next == ' ' &&
                LetterLevel(token[0]) != ELevel::None) {
                return {LetterLevel(token[0]), p};
            }
        }
        std::size_t w = p;
        while (w < e && (IsLetter(Line[w]) || (w > p && IsDigit(Line[w])))) {
            ++w;
        }
        const bool whole = w == e;
        const bool colon = w > p && w < e && Line[w] == ':';
        if ((whole || colon) && (!sawWord || afterSeparator)) {
            const std::string_view word = Line.substr(p, w - p);
            const TWordLevel level = WordLevel(word);
            if (level.Level != ELevel::None) {
                const ECase wordCase = CaseOf(word);
                bool accepted = false;
                if (wordCase == ECase::Upper) {
                    accepted = level.Kind != EWordKind::Console || colon;
                } else if (wordCase != ECase::Other) {
                    if (inPipes || (whole && (next == '\t' || next == '|'))) {
                        accepted = true;
                    } else if (colon) {
                        accepted = level.Kind == EWordKind::Main ||
                                   (level.Kind == EWordKind::Console && wordCase == ECase::Lower);
                    } else {
                        accepted = level.Kind == EWordKind::Main && onlyStamps && fields > 0;
                    }
                }
                if (accepted) {
                    return {level.Level, p};
                }
            }
        }
        if (!sawWord && onlyStamps && token.find('=') != std::string_view::npos) {
            return KeyValueLevel(Line, p, Reach);
        }
        if (sawWord) {
            break;
        }
        sawWord = true;
        afterSeparator = false;
        onlyStamps = false;
        p = e;
        ++fields;
    }
    return {};
}

} // namespace

TLevelToken FindLevelToken(std::string_view Line) noexcept {
    TNoReach reach;
    return FindToken(Line, reach);
}

TLevelToken FindLevelToken(std::string_view Line, std::size_t& Reach) noexcept {
    TReach reach;
    const TLevelToken token = FindToken(Line, reach);
    // The byte order mark is compared whole.
    reach.Read(3);
    if (Line.size() < reach.End) {
        reach.Unbounded();
    }
    // "trace1" to "trace8" are the one place where a digit's value decides.
    for (std::size_t i = 5; reach.Bounded && i < reach.End; ++i) {
        if (IsDigit(Line[i]) && Lower(Line[i - 5]) == 't' && Lower(Line[i - 4]) == 'r' &&
            Lower(Line[i - 3]) == 'a' && Lower(Line[i - 2]) == 'c' && Lower(Line[i - 1]) == 'e') {
            reach.Unbounded();
        }
    }
    Reach = reach.Bounded ? reach.End : 0;
    return token;
}

ELevel LineLevel(std::string_view Line) noexcept {
    return FindLevelToken(Line).Level;
}

std::string_view LevelName(ELevel Level) noexcept {
    switch (Level) {
    case ELevel::Debug:
        return "debug";
    case ELevel::Info:
        return "info";
    case ELevel::Warning:
        return "warning";
    case ELevel::Error:
        return "error";
    case ELevel::Fatal:
        return "fatal";
    case ELevel::None:
        break;
    }
    return "";
}

} // namespace vortelle

#include "logcore/MessageTemplate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace vortelle {

namespace {

// The classes of a byte, looked up: the masking asks them of every byte.
enum : std::uint8_t { kDigit = 1, kLetter = 2, kHexLetter = 4, kWord = 8 };

constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t bits = 0;
        if (c >= '0' && c <= '9') {
            bits |= kDigit | kWord;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            bits |= kLetter | kWord;
        }
        if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            bits |= kHexLetter;
        }
        // '_' and the bytes of 8-bit letters belong to words.
        if (c == '_' || c >= 0x80) {
            bits |= kWord;
        }
        classes[static_cast<std::size_t>(c)] = bits;
    }
    return classes;
}();

inline std::uint8_t ClassOf(char C) noexcept {
    return kClasses[static_cast<unsigned char>(C)];
}
inline bool IsDigit(char C) noexcept {
    return (ClassOf(C) & kDigit) != 0;
}
inline bool IsLetter(char C) noexcept {
    return (ClassOf(C) & kLetter) != 0;
}
inline bool IsHexLetter(char C) noexcept {
    return (ClassOf(C) & kHexLetter) != 0;
}
inline bool IsHex(char C) noexcept {
    return (ClassOf(C) & (kDigit | kHexLetter)) != 0;
}
// A byte of a word: letters, digits and '_' (bytes of 8-bit letters too).
inline bool IsWordByte(char C) noexcept {
    return (ClassOf(C) & kWord) != 0;
}
inline bool IsBlank(char C) noexcept {
    return C == ' ' || C == '\t';
}

// Whether Text[At] is beyond its end or no word byte: where a value ends.
inline bool EndsAt(std::string_view Text, std::size_t At) noexcept {
    return At >= Text.size() || !IsWordByte(Text[At]);
}

// The offset past Count hex digits at At, or 0.
std::size_t HexDigits(std::string_view Text, std::size_t At, std::size_t Count) noexcept {
    if (At + Count > Text.size()) {
        return 0;
    }
    for (std::size_t i = At; i < At + Count; ++i) {
        if (!IsHex(Text[i])) {
            return 0;
        }
    }
    return At + Count;
}

// A GUID at At (8-4-4-4-12 hex digits): the offset past it, or 0.
std::size_t GuidEnd(std::string_view Text, std::size_t At) noexcept {
    if (At + 36 > Text.size() || Text[At + 8] != '-') {
        return 0;
    }
    std::size_t p = At;
    for (const std::size_t count : {8, 4, 4, 4}) {
        p = HexDigits(Text, p, count);
        if (p == 0 || p >= Text.size() || Text[p] != '-') {
            return 0;
        }
        ++p;
    }
    p = HexDigits(Text, p, 12);
    return p != 0 && EndsAt(Text, p) ? p : 0;
}

// Digits at At, at most Most of them: the offset past them (At when none).
std::size_t DigitsEnd(std::string_view Text, std::size_t At, std::size_t Most) noexcept {
    std::size_t p = At;
    while (p < Text.size() && p - At < Most && IsDigit(Text[p])) {
        ++p;
    }
    return p;
}

// A ":port" at At: the offset past it, or At.
std::size_t PortEnd(std::string_view Text, std::size_t At) noexcept {
    if (At < Text.size() && Text[At] == ':') {
        const std::size_t e = DigitsEnd(Text, At + 1, 5);
        if (e > At + 1 && EndsAt(Text, e)) {
            return e;
        }
    }
    return At;
}

// An IPv4 address at At (four numbers of 1 to 3 digits) without a port: the
// offset past it, or 0. A fifth part (a version "1.2.3.4.5") is no address.
std::size_t Ipv4Bare(std::string_view Text, std::size_t At) noexcept {
    std::size_t p = At;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (p >= Text.size() || Text[p] != '.') {
                return 0;
            }
            ++p;
        }
        const std::size_t e = DigitsEnd(Text, p, 3);
        if (e == p) {
            return 0;
        }
        p = e;
    }
    if (!EndsAt(Text, p) || (p + 1 < Text.size() && Text[p] == '.' && IsDigit(Text[p + 1]))) {
        return 0;
    }
    return p;
}

// The same with its port.
std::size_t Ipv4End(std::string_view Text, std::size_t At) noexcept {
    const std::size_t p = Ipv4Bare(Text, At);
    return p == 0 ? 0 : PortEnd(Text, p);
}

// An IPv6 address at At without brackets: the offset past it, or 0. Groups of
// up to four hex digits and at least two colons, told from a time of day
// ("12:00:00") by a "::", all eight groups, or a hex letter; an IPv4 address
// may end it ("::ffff:10.0.0.1").
std::size_t Ipv6Run(std::string_view Text, std::size_t At) noexcept {
    std::size_t p = At;
    int colons = 0;
    bool gap = false;
    bool letter = false;
    std::size_t group = 0;
    std::size_t lastColon = std::string_view::npos;
    while (p < Text.size()) {
        const char c = Text[p];
        if (c == ':') {
            // Eight groups at most: a longer run is no address, and is not
            // read on (a run of "1:1:1..." is looked at from each number).
            if (colons == 7) {
                return 0;
            }
            if (p > At && Text[p - 1] == ':') {
                if (gap) {
                    break;
                }
                gap = true;
            }
            ++colons;
            group = 0;
            lastColon = p;
        } else if (IsHex(c)) {
            if (++group > 4) {
                return 0;
            }
            letter = letter || IsHexLetter(c);
        } else if (c == '.' && colons >= 2 && lastColon + 1 < p) {
            const std::size_t v4 = Ipv4Bare(Text, lastColon + 1);
            return v4 != 0 && (gap || colons == 6) ? v4 : 0;
        } else {
            break;
        }
        ++p;
    }
    // A colon that ends the run is punctuation ("at fe80::1: refused"),
    // unless it closes a "::".
    if (p > At && Text[p - 1] == ':' && !(p - At >= 2 && Text[p - 2] == ':')) {
        --p;
        --colons;
    }
    if (colons < 2 || !(gap || colons == 7 || letter) || !EndsAt(Text, p)) {
        return 0;
    }
    return p;
}

// An IPv6 address at At, "[...]" with its port or bare: the offset past it,
// or 0.
std::size_t Ipv6End(std::string_view Text, std::size_t At) noexcept {
    // A colon comes within a group's four digits, or opens a "::".
    bool colon = false;
    for (std::size_t k = At; k < Text.size() && k < At + 6 && !colon; ++k) {
        colon = Text[k] == ':';
    }
    if (!colon) {
        return 0;
    }
    if (Text[At] == '[') {
        const std::size_t e = Ipv6Run(Text, At + 1);
        if (e == 0 || e >= Text.size() || Text[e] != ']') {
            return 0;
        }
        return PortEnd(Text, e + 1);
    }
    return Ipv6Run(Text, At);
}

// A byte that ends a path: blanks, quotes and the brackets around one.
inline bool EndsPath(char C) noexcept {
    return IsBlank(C) || C == '"' || C == '\'' || C == '<' || C == '>' || C == '|' || C == ',' ||
           C == ';' || C == ')' || C == ']' || C == '}' || C == '\r' || C == '\n';
}

inline bool IsNameByte(char C) noexcept {
    return IsWordByte(C) || C == '.' || C == '~' || C == '-' || C == '$' || C == '%';
}

// A path at At ("/var/log/app.log", "C:\Temp\x.txt", "\\server\share",
// "./run.sh"): the offset past it, or 0. Punctuation that ends a sentence
// after it is not part of it.
std::size_t PathEnd(std::string_view Text, std::size_t At) noexcept {
    const std::size_t n = Text.size();
    const auto at = [&](std::size_t I) { return I < n ? Text[I] : '\0'; };
    std::size_t p = At;
    const char c = Text[At];
    if (c == '/') {
        if (!(IsNameByte(at(At + 1)) || at(At + 1) == '/')) {
            return 0;
        }
    } else if (c == '\\') {
        if (at(At + 1) != '\\' || !IsNameByte(at(At + 2))) {
            return 0;
        }
    } else if (IsLetter(c) && at(At + 1) == ':' && (at(At + 2) == '\\' || at(At + 2) == '/') &&
               !IsWordByte(at(At + 2))) {
        // A drive letter.
    } else if (c == '.' && (at(At + 1) == '/' || (at(At + 1) == '.' && at(At + 2) == '/'))) {
        // Relative to the working folder.
    } else if (c == '~' && at(At + 1) == '/') {
        // Relative to the home folder.
    } else {
        return 0;
    }
    while (p < n && !EndsPath(Text[p])) {
        ++p;
    }
    while (p > At + 1 && (Text[p - 1] == '.' || Text[p - 1] == ':')) {
        --p;
    }
    return p;
}

// A quoted value at At, which holds Quote: the offset past its closing quote,
// or 0. A backslash escapes the byte after it. A single quote opens a value
// only after no word byte and closes it only before none ("can't" is a
// word).
std::size_t QuotedEnd(std::string_view Text, std::size_t At, char Quote) noexcept {
    for (std::size_t p = At + 1; p < Text.size(); ++p) {
        if (Text[p] == '\\') {
            ++p;
        } else if (Text[p] == Quote) {
            if (Quote == '"' || EndsAt(Text, p + 1)) {
                return p + 1;
            }
        }
    }
    return 0;
}

// A hex value at At, which starts no IPv6 address: "0x" and hex digits, or a
// run of 8 or more hex digits with both digits and letters in it (digits
// alone are a number, letters alone a word). The offset past it, or 0.
std::size_t HexEnd(std::string_view Text, std::size_t At) noexcept {
    const std::size_t n = Text.size();
    std::size_t e = At;
    if (Text[At] == '0' && At + 2 < n && (Text[At + 1] == 'x' || Text[At + 1] == 'X') &&
        IsHex(Text[At + 2])) {
        e = At + 2;
        while (e < n && IsHex(Text[e])) {
            ++e;
        }
        return EndsAt(Text, e) ? e : 0;
    }
    bool digit = false;
    bool letter = false;
    while (e < n && IsHex(Text[e])) {
        digit = digit || IsDigit(Text[e]);
        letter = letter || IsHexLetter(Text[e]);
        ++e;
    }
    return e - At >= 8 && digit && letter && EndsAt(Text, e) ? e : 0;
}

// Quick tests of what a masked part at At needs, so that most words are
// passed over without a call: a GUID's '-' after eight hex digits, an
// address's '.' or ':' within its first group, a hex value's eighth digit.
inline bool MayBeGuid(std::string_view Text, std::size_t At) noexcept {
    return At + 36 <= Text.size() && Text[At + 8] == '-';
}
inline bool MayBeIpv4(std::string_view Text, std::size_t At) noexcept {
    const std::size_t n = Text.size();
    return (At + 1 < n && Text[At + 1] == '.') || (At + 2 < n && Text[At + 2] == '.') ||
           (At + 3 < n && Text[At + 3] == '.');
}
inline bool MayBeIpv6(std::string_view Text, std::size_t At) noexcept {
    const std::size_t end = std::min(Text.size(), At + 6);
    for (std::size_t k = At; k < end; ++k) {
        if (Text[k] == ':') {
            return true;
        }
    }
    return false;
}
inline bool MayBeHex(std::string_view Text, std::size_t At) noexcept {
    return (Text[At] == '0' && At + 1 < Text.size() && (Text[At + 1] | 0x20) == 'x') ||
           (At + 8 <= Text.size() && IsHex(Text[At + 7]));
}

// Writes a template into a caller's buffer, cut at a whole part.
class TTemplateOut {
public:
    explicit TTemplateOut(std::span<char, kTemplateBytes> Out) noexcept : fOut(Out.data()) {}

    // Whether more may be written.
    bool Open() const noexcept { return !fCut; }
    std::size_t Size() const noexcept { return fSize; }

    void Put(std::string_view Part) noexcept {
        if (fCut) {
            return;
        }
        if (fSize + Part.size() > kTemplateBytes) {
            // Back to the last part that leaves room for the "...".
            fSize = fKept;
            std::memcpy(fOut + fSize, "...", 3);
            fSize += 3;
            fCut = true;
            return;
        }
        std::memcpy(fOut + fSize, Part.data(), Part.size());
        fSize += Part.size();
        if (fSize <= kRoom) {
            fKept = fSize;
        }
    }
    // Writes bytes of the message as they are: a part of their own at each
    // end of a word in them.
    void PutText(std::string_view Text) noexcept {
        if (fCut || Text.empty()) {
            return;
        }
        const std::size_t start = fSize;
        if (start + Text.size() <= kTemplateBytes) {
            std::memcpy(fOut + start, Text.data(), Text.size());
            fSize += Text.size();
        }
        if (fSize <= kRoom && fSize != start) {
            fKept = fSize;
            return;
        }
        // The last end of a word in Text at or before the room for "...".
        for (std::size_t k = std::min(Text.size(), kRoom - std::min(start, kRoom)); k > 0; --k) {
            if (k == Text.size() || !IsWordByte(Text[k - 1]) || !IsWordByte(Text[k])) {
                std::memcpy(fOut + start, Text.data(), k);
                fKept = start + k;
                break;
            }
        }
        if (fSize == start) {
            // It did not fit.
            fSize = fKept;
            std::memcpy(fOut + fSize, "...", 3);
            fSize += 3;
            fCut = true;
        }
    }

private:
    // Room for the "..." of a cut.
    static constexpr std::size_t kRoom = kTemplateBytes - 3;
    char* fOut;
    std::size_t fSize = 0;
    std::size_t fKept = 0;
    bool fCut = false;
};

// The string value of the JSON key Key ("\"msg\"") in Line, without its
// quotes (up to the end of Line when it does not close there), or none.
bool JsonValue(std::string_view Line, std::string_view Key, std::string_view& Value) noexcept {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = Line.find(Key, from);
        if (at == std::string_view::npos) {
            return false;
        }
        std::size_t p = at + Key.size();
        while (p < Line.size() && IsBlank(Line[p])) {
            ++p;
        }
        if (p < Line.size() && Line[p] == ':') {
            ++p;
            while (p < Line.size() && IsBlank(Line[p])) {
                ++p;
            }
            if (p < Line.size() && Line[p] == '"') {
                std::size_t e = p + 1;
                while (e < Line.size() && Line[e] != '"') {
                    e += Line[e] == '\\' ? 2 : 1;
                }
                e = std::min(e, Line.size());
                Value = Line.substr(p + 1, e - p - 1);
                return true;
            }
        }
        from = at + 1;
    }
}

// The value of the logfmt key Key ("msg=") in Line, without its quotes, or
// none.
bool KeyValue(std::string_view Line, std::string_view Key, std::string_view& Value) noexcept {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = Line.find(Key, from);
        if (at == std::string_view::npos) {
            return false;
        }
        if (at == 0 || IsBlank(Line[at - 1])) {
            const std::size_t p = at + Key.size();
            if (p < Line.size() && Line[p] == '"') {
                std::size_t e = p + 1;
                while (e < Line.size() && Line[e] != '"') {
                    e += Line[e] == '\\' ? 2 : 1;
                }
                e = std::min(e, Line.size());
                Value = Line.substr(p + 1, e - p - 1);
            } else {
                std::size_t e = p;
                while (e < Line.size() && !IsBlank(Line[e])) {
                    ++e;
                }
                Value = Line.substr(p, e - p);
            }
            return true;
        }
        from = at + 1;
    }
}

std::size_t SkipBlanks(std::string_view Line, std::size_t P) noexcept {
    while (P < Line.size() && IsBlank(Line[P])) {
        ++P;
    }
    return P;
}

// Blanks and the '|' between fields (NLog's layout).
std::size_t SkipBetweenFields(std::string_view Line, std::size_t P) noexcept {
    while (P < Line.size() && (IsBlank(Line[P]) || Line[P] == '|')) {
        ++P;
    }
    return P;
}

// The end of the field at P: the next blank or '|'.
std::size_t TokenEnd(std::string_view Line, std::size_t P) noexcept {
    while (P < Line.size() && !IsBlank(Line[P]) && Line[P] != '|') {
        ++P;
    }
    return P;
}

// The bracketed group at P ('[' or '('): the offset past its closing bracket,
// or P when it does not close.
std::size_t GroupEnd(std::string_view Line, std::size_t P) noexcept {
    const char closing = Line[P] == '[' ? ']' : ')';
    const std::size_t close = Line.find(closing, P + 1);
    return close == std::string_view::npos ? P : close + 1;
}

// A field with no letter in it: a stamp, a number, a pid, a separator.
bool IsStampField(std::string_view Field) noexcept {
    return std::none_of(Field.begin(), Field.end(), [](char C) { return IsLetter(C); });
}

} // namespace

std::string_view MessageOf(std::string_view Line, TLevelToken Token) noexcept {
    const std::size_t n = Line.size();
    std::size_t p = std::min(Token.Offset, n);
    if (p >= n) {
        return {};
    }
    std::string_view value;
    // A JSON line's level token is one of its keys.
    std::size_t open =
        n >= 3 && Line[0] == '\xEF' && Line[1] == '\xBB' && Line[2] == '\xBF' ? 3 : 0;
    open = SkipBlanks(Line, open);
    if (open < n && Line[open] == '{') {
        for (const std::string_view key : {"\"message\"", "\"msg\"", "\"@mt\"", "\"@m\""}) {
            if (JsonValue(Line, key, value)) {
                return value;
            }
        }
        return Line.substr(open);
    }
    if (Line[p] == '<' && p <= 3) {
        // syslog: "<11>Dec 14 08:00:00 host app[123]: message".
        const std::size_t tag = Line.find(": ", p);
        if (tag != std::string_view::npos) {
            return Line.substr(SkipBlanks(Line, tag + 2));
        }
        const std::size_t close = Line.find('>', p);
        return close == std::string_view::npos ? std::string_view{} : Line.substr(close + 1);
    }
    if (Line[p] == '[' || Line[p] == '(') {
        p = GroupEnd(Line, p);
    } else {
        const std::size_t end = TokenEnd(Line, p);
        const std::string_view token = Line.substr(p, end - p);
        if (std::find(token.begin(), token.end(), '=') != token.end()) {
            // logfmt: the message is a pair of its own.
            if (KeyValue(Line, "msg=", value) || KeyValue(Line, "message=", value)) {
                return value;
            }
        }
        if (token.size() == 5 && IsDigit(token[1]) && IsDigit(token[4])) {
            // glog: "E1214 08:00:00.123456  1234 file.cc:42] message".
            const std::size_t close = Line.find("] ", end);
            if (close != std::string_view::npos) {
                return Line.substr(SkipBlanks(Line, close + 2));
            }
        }
        p = end;
    }
    // The stamps, separators and pids after the token, and one thread group.
    bool group = false;
    for (int fields = 0; fields < 8; ++fields) {
        p = SkipBetweenFields(Line, p);
        if (p >= n) {
            break;
        }
        if ((Line[p] == '[' || Line[p] == '(') && !group) {
            const std::size_t e = GroupEnd(Line, p);
            if (e == p) {
                break;
            }
            group = true;
            p = e;
            continue;
        }
        const std::size_t e = TokenEnd(Line, p);
        if (!IsStampField(Line.substr(p, e - p))) {
            break;
        }
        p = e;
    }
    return Line.substr(std::min(p, n));
}

std::size_t MaskMessage(std::string_view Message, std::span<char, kTemplateBytes> Out) noexcept {
    TTemplateOut out(Out);
    const std::string_view m = Message;
    const std::size_t n = m.size();
    // The bytes from text on are written as they are, up to the next masked
    // part.
    std::size_t text = 0;
    std::size_t i = 0;
    // Where a quote of each kind (double, single) was found not to close:
    // none opened after it closes either, so the rest is not searched again
    // for each (a message of many lone quotes stays linear).
    std::array<std::size_t, 2> unclosed = {n, n};
    const auto mask = [&](std::string_view Placeholder, std::size_t End) {
        out.PutText(m.substr(text, i - text));
        out.Put(Placeholder);
        i = End;
        text = End;
    };
    while (i < n && out.Open()) {
        const char c = m[i];
        if (IsDigit(c)) {
            if (i == 0 || !IsWordByte(m[i - 1])) {
                std::size_t e = 0;
                if (MayBeGuid(m, i) && (e = GuidEnd(m, i)) != 0) {
                    mask("<id>", e);
                    continue;
                }
                // Not the end of a longer run of numbers ("1.2.3.4.5").
                if (!(i > 0 && m[i - 1] == '.') && MayBeIpv4(m, i) && (e = Ipv4End(m, i)) != 0) {
                    mask("<ip>", e);
                    continue;
                }
                if (MayBeIpv6(m, i) && (e = Ipv6End(m, i)) != 0) {
                    mask("<ip>", e);
                    continue;
                }
                if (MayBeHex(m, i) && (e = HexEnd(m, i)) != 0) {
                    mask("<hex>", e);
                    continue;
                }
            }
            std::size_t e = i;
            while (e < n && IsDigit(m[e])) {
                ++e;
            }
            mask("<n>", e);
            continue;
        }
        if (IsWordByte(c) && i > 0 && IsWordByte(m[i - 1])) {
            // Inside a word: up to its next digit or its end.
            ++i;
            while (i < n && (ClassOf(m[i]) & (kWord | kDigit)) == kWord) {
                ++i;
            }
            continue;
        }
        if (i == 0 || !IsWordByte(m[i - 1])) {
            std::size_t e = 0;
            if (IsHexLetter(c) && MayBeGuid(m, i) && (e = GuidEnd(m, i)) != 0) {
                mask("<id>", e);
                continue;
            }
            if ((IsHexLetter(c) || c == ':' || c == '[') && MayBeIpv6(m, i) &&
                (e = Ipv6End(m, i)) != 0) {
                mask("<ip>", e);
                continue;
            }
            if (IsHexLetter(c) && MayBeHex(m, i) && (e = HexEnd(m, i)) != 0) {
                mask("<hex>", e);
                continue;
            }
            if ((e = PathEnd(m, i)) != 0) {
                mask("<path>", e);
                continue;
            }
            if (c == '\'' && i < unclosed[1]) {
                if ((e = QuotedEnd(m, i, '\'')) != 0) {
                    mask("<'...'>", e);
                    continue;
                }
                unclosed[1] = i;
            }
        }
        if (c == '"' && i < unclosed[0]) {
            if (const std::size_t e = QuotedEnd(m, i, '"'); e != 0) {
                mask("<\"...\">", e);
                continue;
            }
            unclosed[0] = i;
        }
        ++i;
    }
    out.PutText(m.substr(text, std::min(i, n) - text));
    return out.Size();
}

std::size_t MessageTemplate(std::string_view Line, TLevelToken Token,
                            std::span<char, kTemplateBytes> Out) noexcept {
    const std::string_view line = Line.substr(0, std::min(Line.size(), kMessageLineBytes));
    return MaskMessage(MessageOf(line, Token), Out);
}

} // namespace vortelle

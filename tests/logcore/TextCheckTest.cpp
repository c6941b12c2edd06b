/*
 * Tests the check that tells readable logs from random-looking bytes, such as a log decrypted with
 * the wrong pass phrase. Seeded generators build logs in several encodings and formats, and Judge
 * sends a log through the sample places, the whole buffer and the stream judge, expecting one
 * verdict. Text must pass, while random bytes and wrong decryptions must be flagged from 512 bytes
 * up. Further tests give hand-built pieces to the tally and the judge to pin their thresholds, and
 * check where the sample places lie. The generators advance a shared TRandom, so their output
 * depends on the draws made before.
 */
#include "logcore/TextCheck.h"

#include "crypto/Encryption.h"
#include "logcore/RepeatedBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace vortelle {

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison of places,
// so it stands outside the unnamed namespace, beside the type.
void PrintTo(const TSamplePlace& Place, std::ostream* Out) {
    *Out << "{" << Place.Offset << ", " << Place.Length << "}";
}

namespace {

using TRandom = std::mt19937;

// The span borrows the string's bytes. A temporary may be passed, but only if the span is used up
// within the same full expression.
std::span<const std::uint8_t> Span(const std::string& Bytes) {
    return {reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size()};
}

// The 23 values that count as evidence of random bytes. NUL, 0x07 to 0x0D (BEL to CR) and ESC are
// left out because ordinary logs hold them. Uniform random bytes fall in this set 23 times in 256,
// about 9 %.
bool IsControl(unsigned char Byte) {
    return (Byte >= 0x01 && Byte <= 0x06) || (Byte >= 0x0E && Byte <= 0x1A) ||
           (Byte >= 0x1C && Byte <= 0x1F);
}

// The verdict on a log whose bytes are alike throughout, by every road: the
// sample places read one by one, the whole buffer, and a stream fed in uneven
// parts with its size and without. The roads must agree.
bool Judge(const std::string& Log) {
    const auto bytes = Span(Log);
    // This verdict is the one the other roads are compared with, and the one returned. A mismatch
    // is reported with EXPECT, so the remaining roads still run.
    TTextJudge places;
    for (const TSamplePlace& place : TextSamplePlaces(Log.size())) {
        places.Add(bytes.subspan(place.Offset, place.Length));
    }
    const bool verdict = places.LooksLikeText();
    EXPECT_EQ(LooksLikeText(bytes), verdict) << "the whole buffer";
    for (const bool sized : {true, false}) {
        // 4099 is odd, so the cuts drift across the borders of the places instead of falling on
        // them. 1 << 20 hands over a log of up to 1 MiB in one call.
        for (const std::size_t part : {std::size_t{4099}, std::size_t{1} << 20}) {
            TTextStreamJudge stream(sized ? std::optional<std::uint64_t>(Log.size())
                                          : std::nullopt);
            // An empty log makes no call to Feed at all, so the stream must reach its verdict from
            // nothing.
            for (std::size_t at = 0; at < Log.size(); at += part) {
                // The last part is shortened to what is left, since subspan past the end is
                // undefined.
                stream.Feed(bytes.subspan(at, std::min(part, Log.size() - at)));
            }
            EXPECT_EQ(stream.LooksLikeText(), verdict)
                << "a stream in parts of " << part << (sized ? " with" : " without") << " its size";
        }
    }
    return verdict;
}

// The same seed gives the same bytes, and a longer result starts with the shorter one, because one
// draw is spent on a byte.
std::string RandomBytes(std::size_t Size, std::uint32_t Seed) {
    TRandom random(Seed);
    std::string out(Size, '\0');
    for (auto& c : out) {
        // Keeps the low eight bits of the 32-bit draw.
        c = static_cast<char>(random());
    }
    return out;
}

// --- Generators of realistic logs -----------------------------------------

unsigned Below(TRandom& Random, unsigned Bound) {
    // Gives 0 to Bound - 1. Bound must not be 0, which would divide by zero.
    return static_cast<unsigned>(Random() % Bound);
}

// Pads with zeros on the left but does not cut: 7 in width 2 gives "07", 1234 in width 2 stays
// "1234". The comparison keeps the unsigned subtraction from wrapping when the number is already
// wider.
std::string Digits(unsigned Value, std::size_t Width) {
    std::string text = std::to_string(Value);
    return std::string(Width > text.size() ? Width - text.size() : 0, '0') + text;
}

// 24 bytes with the closing space. The parts are drawn independently, so successive lines are not
// in order of time.
std::string Timestamp(TRandom& Random) {
    return "2026-03-14 " + Digits(Below(Random, 24), 2) + ":" + Digits(Below(Random, 60), 2) + ":" +
           Digits(Below(Random, 60), 2) + "." + Digits(Below(Random, 1000), 3) + " ";
}

// The list must not be empty, and the reference returned is into it, so the list has to outlive
// its use.
const std::string& Pick(TRandom& Random, const std::vector<std::string>& Words) {
    return Words[Below(Random, static_cast<unsigned>(Words.size()))];
}

std::string Words(TRandom& Random, const std::vector<std::string>& List, unsigned Least,
                  unsigned Most) {
    std::string out;
    // Both ends are included: for 3 and 10, Below draws 0 to 7 and the count is 3 to 10. Most must
    // not be less than Least, or the unsigned difference wraps.
    const unsigned count = Least + Below(Random, Most - Least + 1);
    for (unsigned i = 0; i < count; ++i) {
        out += (i == 0 ? "" : " ") + Pick(Random, List);
    }
    return out;
}

// Lines from Line until the log holds Size bytes, cut there.
template <typename TLine> std::string Lines(TRandom& Random, std::size_t Size, TLine Line) {
    std::string out;
    // Line must return at least one byte a call, or this would not end. For Size 0 it is not
    // called.
    while (out.size() < Size) {
        out += Line(Random);
    }
    // The loop leaves at least Size bytes, so this can only shorten. The cut may fall inside a
    // line, an escape sequence or a multi-byte character, and the log must still pass for text.
    out.resize(Size);
    return out;
}

// Padded to five characters, so the text after the level starts in the same column.
const std::vector<std::string> kLevels = {"INFO ", "WARN ", "DEBUG", "ERROR"};

// Some literals below are split after a hex escape because the escape takes in every hex digit
// that follows: "\xDF" directly before "e" would be read as the one number 0xDFE, too big for a
// char.
std::string Cp1252Log(TRandom& Random, std::size_t Size) {
    // Windows-1252, 0x80-0x9F included: euro sign, curly quotes, dashes.
    const std::vector<std::string> words = {
        "Caf\xE9",
        "M\xFCller",
        "Gr\xF6\xDF"
        "e",
        "na\xEFve",
        "fa\xE7"
        "ade",
        "r\xE9sum\xE9",
        "\x80"
        "42,50",
        "\x93quoted\x94",
        "\x96",
        "Se\xF1or",
        "\xC5ngstr\xF6m",
        "order",
        "shipped",
        "customer",
        "\x84Stra\xDF"
        "e\x93",
        "caf\xE9"
        "s\x85",
    };
    return Lines(Random, Size, [&](TRandom& r) {
        return Timestamp(r) + Pick(r, kLevels) + " " + Words(r, words, 3, 10) + "\r\n";
    });
}

std::string Cp1251Log(TRandom& Random, std::size_t Size) {
    // Windows-1251: А to я are 0xC0-0xFF, Ё and ё 0xA8 and 0xB8, « » 0xAB 0xBB,
    // the dash 0x97 and № 0xB9.
    const auto word = [](TRandom& r) {
        std::string out;
        const unsigned length = 2 + Below(r, 9);
        for (unsigned i = 0; i < length; ++i) {
            // 64 values from 0xC0 give 0xC0 to 0xFF, the letters from А to я.
            out += static_cast<char>(0xC0 + Below(r, 64));
        }
        return out;
    };
    return Lines(Random, Size, [&](TRandom& r) {
        std::string line = Timestamp(r) + Pick(r, kLevels) + " [" + word(r) + "] ";
        const unsigned count = 3 + Below(r, 8);
        for (unsigned i = 0; i < count; ++i) {
            // One gap in five is a dash, which puts 0x97, a byte from 0x80-0x9F, into the log
            // regularly.
            line += word(r) + (Below(r, 5) == 0 ? " \x97 " : " ");
        }
        // The fixed ending, «Ёлка» and a number after №, brings in the bytes outside the 0xC0-0xFF
        // that the random words draw from.
        return line + "\xAB\xA8\xEB\xEA\xE0\xBB \xB9" + std::to_string(Below(r, 10000)) + "\r\n";
    });
}

// Byte values 0x80-0x9F are control codes in ISO 8859 but letters here, so a rule that counted
// them as controls would take these words for noise.
std::string Cp1250Log(TRandom& Random, std::size_t Size) {
    // Windows-1250: Czech and Polish, with Š Ž š ť ž ś ź in 0x8A-0x9F.
    const std::vector<std::string> words = {
        "P\xF8\xEDli\x9A",
        "\x9Elu\x9Dou\xE8k\xFD",
        "k\xF9\xF2",
        "\xFAp\xECl",
        "\x8Aimon",
        "\x8Eofie",
        "\x9Cwi\xEAty",
        "\xB3\xF3"
        "d\x9F",
        "za\xBF\xF3\xB3\xE6",
        "g\xEA\x9Cl\xB9",
        "ja\x9F\xF1",
        "soubor",
        "chyba",
    };
    return Lines(Random, Size, [&](TRandom& r) {
        return Timestamp(r) + Pick(r, kLevels) + " " + Words(r, words, 3, 9) + "\r\n";
    });
}

std::string ShiftJisLog(TRandom& Random, std::size_t Size) {
    // The return type is spelled out because it cannot be deduced from a braced list. The lists
    // hold one or two chars, the bytes of one character.
    const auto character = [](TRandom& r) -> std::string {
        switch (Below(r, 4)) {
        case 0: // hiragana
            // The trail bytes run from 0x9F to 0xF1, the 83 hiragana.
            return {'\x82', static_cast<char>(0x9F + Below(r, 83))};
        case 1: { // katakana, whose trail bytes skip 0x7F
            // Draws 0x40 to 0x95. Values from 0x7F on move up by one, which gives 0x40-0x7E and
            // 0x80-0x96: 0x7E stays, 0x7F becomes 0x80.
            const unsigned trail = 0x40 + Below(r, 0x56);
            return {'\x83', static_cast<char>(trail >= 0x7F ? trail + 1 : trail)};
        }
        case 2: { // kanji
            // The lead bytes of kanji lie in two ranges, 0x88-0x9F and 0xE0-0xEA, chosen equally
            // often. The trail is 0x40-0xFC without 0x7F, by the same shift as for katakana, so it
            // can be an ASCII letter or sign but no control code.
            const unsigned lead = Below(r, 2) == 0 ? 0x88 + Below(r, 0x18) : 0xE0 + Below(r, 11);
            const unsigned trail = 0x40 + Below(r, 0xBC);
            return {static_cast<char>(lead), static_cast<char>(trail >= 0x7F ? trail + 1 : trail)};
        }
        default: // half-width katakana
            // One byte, 0xA1 to 0xDF, so that single-byte and double-byte characters mix in a
            // line.
            return {static_cast<char>(0xA1 + Below(r, 0x3F))};
        }
    };
    return Lines(Random, Size, [&](TRandom& r) {
        // "情報" (information) as the level.
        std::string line = Timestamp(r) + "\x8F\xEE\x95\xF1 ";
        const unsigned count = 5 + Below(r, 20);
        for (unsigned i = 0; i < count; ++i) {
            line += character(r);
        }
        return line + " id=" + std::to_string(Below(r, 100000)) + "\r\n";
    });
}

// Puts the top bits of the code in the lead byte and six bits in each byte that follows. U+3042
// takes the three-byte branch: 0xE0 | 3, 0x80 | 1, 0x80 | 2, that is E3 81 82. Surrogates and
// codes above 0x10FFFF are not rejected, so the caller must not pass them.
std::string Utf8(char32_t Code) {
    std::string out;
    if (Code < 0x80) {
        out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        out += static_cast<char>(0xC0 | (Code >> 6));
        out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        out += static_cast<char>(0xE0 | (Code >> 12));
        out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (Code >> 18));
        out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (Code & 0x3F));
    }
    return out;
}

std::string Utf8Log(TRandom& Random, std::size_t Size) {
    // Latin-1 letters, Greek, Cyrillic, hiragana, CJK ideographs and emoji.
    const std::pair<char32_t, char32_t> ranges[] = {
        {0xC0, 0xFF},     {0x391, 0x3C9},   {0x410, 0x44F},
        {0x3041, 0x3096}, {0x4E00, 0x9FFF}, {0x1F600, 0x1F64F},
    };
    return Lines(Random, Size, [&](TRandom& r) {
        std::string line = Timestamp(r) + Pick(r, kLevels) + " user ";
        const unsigned count = 5 + Below(r, 30);
        for (unsigned i = 0; i < count; ++i) {
            // The six scripts are equally likely whatever the width of their ranges, so that two-,
            // three- and four-byte sequences all turn up often.
            const auto& [first, last] = ranges[Below(r, static_cast<unsigned>(std::size(ranges)))];
            // One draw in six is a space. Otherwise the code runs from first to last - 1, as Below
            // leaves out its bound.
            line += Below(r, 6) == 0 ? std::string(" ")
                                     : Utf8(first + Below(r, static_cast<unsigned>(last - first)));
        }
        return line + "\n";
    });
}

const std::vector<std::string> kEnglish = {
    "request", "served", "in",      "ms",    "connection", "closed", "by",     "peer",
    "retry",   "after",  "timeout", "cache", "miss",       "for",    "key",    "user",
    "logged",  "out",    "queue",   "depth", "=",          "worker", "started"};

std::string NulLog(TRandom& Random, std::size_t Size) {
    // A NUL here and there, and now and then a run of them, as a log left
    // preallocated by a crash has.
    return Lines(Random, Size, [&](TRandom& r) {
        std::string line = Timestamp(r) + Pick(r, kLevels) + " " + Words(r, kEnglish, 4, 12);
        if (Below(r, 30) == 0) {
            // Overwrites the last character but one, in one line of thirty. The index cannot wrap,
            // since the timestamp alone makes the line longer than two bytes.
            line[line.size() - 2] = '\0';
        }
        if (Below(r, 400) == 0) {
            // The run is built by count and character because a NUL in a literal would end it at
            // once.
            line += std::string(256, '\0');
        }
        return line + "\n";
    });
}

std::string AnsiLog(TRandom& Random, std::size_t Size) {
    const std::vector<std::string> levels = {"\x1b[32mINFO\x1b[0m ", "\x1b[33mWARN\x1b[0m ",
                                             "\x1b[1;31mERROR\x1b[0m", "\x1b[2mDEBUG\x1b[0m"};
    return Lines(Random, Size, [&](TRandom& r) {
        // The timestamp and the level carry two escape sequences each, so a line has four ESC
        // bytes. ESC is one value and is not among those counted.
        return "\x1b[90m" + Timestamp(r) + "\x1b[0m" + Pick(r, levels) + " " +
               Words(r, kEnglish, 3, 10) + "\n";
    });
}

// Coloured the way jq -C colours: every token wrapped in its own escapes.
std::string JqColouredLog(TRandom& Random, std::size_t Size) {
    const std::string brace = "\x1b[1;39m";
    const std::string reset = "\x1b[0m";
    // A key is closed and coloured anew around its name, four escapes for one short word, which is
    // what lifts the share of ESC so high.
    const auto key = [&](const std::string& Name) {
        return "  " + reset + "\x1b[34;1m\"" + Name + "\"" + reset + brace + ":";
    };
    return Lines(Random, Size, [&](TRandom& r) {
        std::string object = brace + "{\n";
        object += key("id") + reset + "\x1b[0;39m" + std::to_string(Below(r, 100000)) + reset +
                  brace + ",\n";
        object +=
            key("name") + reset + "\x1b[0;32m\"" + Pick(r, kEnglish) + "\"" + reset + brace + ",\n";
        object += key("ok") + reset + "\x1b[0;39m" + (Below(r, 2) ? "true" : "false") + reset +
                  brace + ",\n";
        object += key("parent") + reset + "\x1b[1;30mnull" + reset + brace + "\n";
        return object + brace + "}" + reset + "\n";
    });
}

// FIX messages, fields ended by 0x01, one message a line.
std::string FixLog(TRandom& Random, std::size_t Size) {
    const std::vector<std::string> symbols = {"MSFT", "AAPL", "IBM", "SAP"};
    return Lines(Random, Size, [&](TRandom& r) {
        // The literals are split after \x01 so that the digits of the next tag are not read as
        // part of the escape.
        std::string body = "35=D\x01"
                           "49=TESTBUY1\x01"
                           "56=TESTSELL1\x01"
                           "34=" +
                           std::to_string(Below(r, 10000)) +
                           "\x01"
                           "52=20260314-09:26:01.123\x01"
                           "11=" +
                           std::to_string(r()) +
                           "\x01"
                           "55=" +
                           Pick(r, symbols) +
                           "\x01"
                           "54=1\x01"
                           "38=" +
                           std::to_string(Below(r, 9000) + 100) +
                           "\x01"
                           "40=2\x01"
                           "44=" +
                           std::to_string(Below(r, 500)) + ".25\x01";
        // Field 9 holds the true length of the body, which is why the body is built first. Field
        // 10 is a random number from 000 to 255, not a checksum of the message.
        return "8=FIX.4.4\x01"
               "9=" +
               std::to_string(body.size()) + "\x01" + body + "10=" + Digits(Below(r, 256), 3) +
               "\x01\n";
    });
}

std::string HexDumpLog(TRandom& Random, std::size_t Size) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Kept outside the lambda and captured by reference, so the offsets go on from line to line.
    // They are written in decimal: 00000000, 00000016, 00000032.
    unsigned offset = 0;
    return Lines(Random, Size, [&](TRandom& r) {
        std::string line = Digits(offset, 8) + " ";
        std::string shown;
        for (int i = 0; i < 16; ++i) {
            const unsigned byte = Below(r, 256);
            line += std::string(i == 8 ? "  " : " ") + kHex[byte >> 4] + kHex[byte & 15];
            // Only 0x20 to 0x7E are copied as they are. The bytes dumped are random, but the log
            // made of them is printable ASCII and must pass for text.
            shown += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
        }
        offset += 16;
        return line + "  |" + shown + "|\n";
    });
}

std::string TsvLog(TRandom& Random, std::size_t Size) {
    const std::vector<std::string> paths = {"/api/orders", "/api/users/42", "/health", "/"};
    return Lines(Random, Size, [&](TRandom& r) {
        // The tabs are control characters too, but 0x09 does not count against a log.
        return "2026-03-14\t" + Digits(Below(r, 24), 2) + ":" + Digits(Below(r, 60), 2) + "\tuser" +
               std::to_string(Below(r, 1000)) + "\t" + Pick(r, paths) + "\t" +
               (Below(r, 10) ? "200" : "503") + "\t" + std::to_string(Below(r, 900)) + "ms\n";
    });
}

// A progress bar redrawn with CR, ended by CR LF when a step completes.
std::string ProgressLog(TRandom& Random, std::size_t Size) {
    return Lines(Random, Size, [&](TRandom& r) {
        std::string out;
        const unsigned step = Below(r, 10);
        // Twenty-one redraws from 0 to 100 %, with no LF until the end. The bar keeps its width:
        // at 25 % it is 5 signs, the arrow and 15 spaces. As percent stops at 100, 20 - percent /
        // 5 does not go below 0.
        for (unsigned percent = 0; percent <= 100; percent += 5) {
            out += "Downloading part " + std::to_string(step) + "/10: " + std::to_string(percent) +
                   "% [" + std::string(percent / 5, '=') + ">" +
                   std::string(20 - percent / 5, ' ') + "]\r";
        }
        return out + "\r\n";
    });
}

// A laboratory instrument's serial exchange captured raw: ENQ, ACK, STX,
// frames ended by ETB or ETX, NAK now and then and EOT, seven control codes
// used as framing.
std::string FramedSerialLog(TRandom& Random, std::size_t Size) {
    const std::vector<std::string> records = {"H|\\^&|||ANALYZER^1.0|||||||P|1", "P|1||PID",
                                              "O|1|SID|^^^GLU|R", "R|1|^^^GLU|5.4|mmol/L||N||F",
                                              "L|1|N"};
    return Lines(Random, Size, [&](TRandom& r) {
        std::string out = "\x05\x06";
        for (unsigned frame = 1; frame <= records.size(); ++frame) {
            // An exchange of five frames has 18 counted control bytes, two at the start, three a
            // frame and the EOT, in some 140 to 150 bytes. That is about 12 %, far over 3 %, so
            // only the small number of different values, seven at most, keeps it from looking
            // random.
            out += "\x02" + std::to_string(frame) + records[frame - 1] + std::to_string(r() % 900) +
                   "\r" + (frame == 3 ? "\x17" : "\x03") + Digits(Below(r, 100), 2) + "\r\n";
            out += Below(r, 20) == 0 ? "\x15" : "\x06";
        }
        return out + "\x04";
    });
}

// Catalogue records in the ISO 2709 layout: subfields start with 0x1F,
// fields end with 0x1E, records with 0x1D.
std::string CatalogueRecordLog(TRandom& Random, std::size_t Size) {
    const std::vector<std::string> titles = {"The art of computer programming", "Log files",
                                             "Sorting and searching", "Ciphers"};
    // A record has twelve separators in three values, so it too is spared by the number of values
    // and not by the share. It is longer than 100 bytes with 0x1D next to its end, so the 100-byte
    // log shows only 0x1E and 0x1F. The opening field is fixed text, not worked out from the
    // record.
    return Lines(Random, Size, [&](TRandom& r) {
        return "00714cam a2200205 a 4500001001300000\x1e"
               "20260314092601.0\x1e"
               "  \x1f"
               "a" +
               std::to_string(r()) +
               "\x1e"
               "10\x1f"
               "a" +
               Pick(r, titles) +
               " /\x1f"
               "cby A. Author.\x1e"
               "  \x1f"
               "aBoston :\x1f"
               "bPublisher,\x1f"
               "c" +
               std::to_string(1970 + Below(r, 56)) + ".\x1e\x1d\n";
    });
}

// A row of the table that the tests run through. Name goes into the failure trace, and a new
// format needs just a generator and a row.
struct TLogFixture {
    const char* Name;
    std::string (*Make)(TRandom& Random, std::size_t Size);
    // Judged from this size up (see FramedSerialLog).
    std::size_t Least = 0;
};

const TLogFixture kTextLogs[] = {
    {"Windows-1252", Cp1252Log},
    {"Windows-1251", Cp1251Log},
    {"Windows-1250", Cp1250Log},
    {"Shift-JIS", ShiftJisLog},
    {"UTF-8", Utf8Log},
    {"a few NULs", NulLog},
    {"ANSI colours", AnsiLog},
    {"jq -C", JqColouredLog},
    {"FIX", FixLog},
    {"hex dump", HexDumpLog},
    {"tab-separated", TsvLog},
    {"CR progress lines", ProgressLog},
    // Shorter, it is mostly its first exchange: six or so control bytes in
    // five values, which random bytes of that length also show.
    {"framed serial capture", FramedSerialLog, 256},
    {"catalogue records", CatalogueRecordLog},
};

// --- Text is never flagged --------------------------------------------------

TEST(TextCheckTest, TextLogsOfEveryKindLookLikeText) {
    // From a log a little over the smallest judged to one with every later
    // sample piece.
    for (const auto& fixture : kTextLogs) {
        // 100, 700 and 20000 bytes lie within the 64 KiB head. 70000 fills the head but leaves
        // only 4464 bytes, too few for a 16 KiB piece. 300000 has room for the four later pieces.
        for (const std::size_t size : {100, 700, 20000, 70000, 300000}) {
            if (size < fixture.Least) {
                continue;
            }
            for (std::uint32_t seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(std::string(fixture.Name) + ", " + std::to_string(size) +
                             " bytes, seed " + std::to_string(seed));
                TRandom random(seed);
                EXPECT_TRUE(Judge(fixture.Make(random, size)));
            }
        }
    }
}

// Nor do the fixtures, encrypted as logs are, ever show a run of repeated
// cipher blocks: the ciphertext is judged, never the text.
TEST(TextCheckTest, EncryptedTextLogsHoldNoRepeatedBlocks) {
    for (const auto& fixture : kTextLogs) {
        SCOPED_TRACE(fixture.Name);
        TRandom random(3);
        // Repeated tokens and the NUL runs give equal blocks of plain text, which would come out
        // as equal cipher blocks if blocks were encrypted independently of each other.
        const ByteString log =
            EncryptData(fixture.Make(random, 300000), "right pass phrase", "", "SHA1");
        TRepeatedBlockScan scan;
        scan.Feed(Span(log));
        EXPECT_TRUE(scan.Finish().Empty());
    }
}

TEST(TextCheckTest, LogsTooShortToJudgeLookLikeText) {
    EXPECT_TRUE(Judge("ok: ready\n"));
    EXPECT_TRUE(Judge(""));
    // 63 bytes is one short of the least judged. Such a string holds between five and six counted
    // control bytes on average, so it is the length, not the content, that lets it pass.
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(Judge(RandomBytes(63, seed)));
    }
}

// The fixtures that use control codes do hold what they stand for: FIX about
// 10 % of 0x01, jq -C 12-15 % of ESC, and the two framed ones
// at least 3 % of control bytes in at least three values, so that a rule
// asking three values of every piece would flag them.
TEST(TextCheckTest, FixturesWithControlCodesHoldThem) {
    // One generator serves the four logs in turn, so reordering or adding a call changes the logs
    // made after it.
    TRandom random(1);
    const std::string fix = FixLog(random, 100000);
    const double soh = static_cast<double>(std::count(fix.begin(), fix.end(), '\x01'));
    EXPECT_NEAR(soh / static_cast<double>(fix.size()), 0.10, 0.02);

    const std::string jq = JqColouredLog(random, 100000);
    const double esc = static_cast<double>(std::count(jq.begin(), jq.end(), '\x1b'));
    EXPECT_NEAR(esc / static_cast<double>(jq.size()), 0.135, 0.015);

    for (const auto make : {FramedSerialLog, CatalogueRecordLog}) {
        const std::string log = make(random, 20000);
        std::size_t controls = 0;
        // Indexed by the control value. IsControl accepts nothing above 0x1F, so 32 places are
        // enough.
        std::vector<bool> seen(32);
        for (const char c : log) {
            if (IsControl(static_cast<unsigned char>(c))) {
                ++controls;
                seen[static_cast<unsigned char>(c)] = true;
            }
        }
        // Multiplied out to compare in whole numbers: controls / size >= 3 / 100.
        EXPECT_GE(controls * 100, 3 * log.size());
        EXPECT_GE(std::count(seen.begin(), seen.end(), true), 3);
    }
}

// --- Random-looking bytes are flagged ----------------------------------------

TEST(TextCheckTest, RandomBytesFromHalfAKilobyteUpAreAlwaysFlagged) {
    // At 512 bytes about 46 counted control bytes are expected, spread over 23 values, far from
    // both limits of the rule. At 1 << 20 the later pieces are judged as well as the head.
    for (const std::size_t size : {512, 4096, 65536, 1 << 20}) {
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(std::to_string(size) + " bytes, seed " + std::to_string(seed));
            EXPECT_FALSE(Judge(RandomBytes(size, seed)));
        }
    }
}

// Shorter random logs pass for text now and then, less often as they grow;
// a rule made stricter against text should not lose them.
TEST(TextCheckTest, ShortRandomLogsAreMostlyFlagged) {
    struct TCase {
        std::size_t Size;
        double LeastFlagged;
    };
    // The share expected of uniform bytes, less a margin: 92 % at 64 bytes,
    // 99.7 % at 128, 99.95 % at 256.
    const TCase cases[] = {{64, 0.88}, {128, 0.99}, {256, 0.995}, {511, 0.999}};
    // The seeds are fixed, so the count flagged does not change from run to run, and a failure
    // means that the rule or the generator changed. For 128 bytes at least 3960 of the 4000 must
    // be flagged; at 511 about four may pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Size) + " bytes");
        const int runs = 4000;
        int flagged = 0;
        for (int seed = 1; seed <= runs; ++seed) {
            flagged +=
                LooksLikeText(Span(RandomBytes(c.Size, static_cast<std::uint32_t>(seed)))) ? 0 : 1;
        }
        EXPECT_GE(flagged, static_cast<int>(c.LeastFlagged * runs));
    }
}

TEST(TextCheckTest, LogsDecryptedWrongAreFlagged) {
    const ByteString right = "right pass phrase";
    // The second phrase differs from the right one in the case of one letter, which must be enough
    // to turn the result into noise.
    const std::vector<ByteString> wrong = {"wrong pass phrase", "Right pass phrase",
                                           "3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3"};
    for (const auto& fixture : kTextLogs) {
        for (const std::size_t size : {512, 5000, 100000, 1 << 20}) {
            SCOPED_TRACE(std::string(fixture.Name) + ", " + std::to_string(size) + " bytes");
            // Seeded afresh for each size, so the shorter logs of a format are the beginnings of
            // the longer ones.
            TRandom random(7);
            const std::string plain = fixture.Make(random, size);
            const ByteString log = EncryptData(plain, right, "", "SHA1");
            // The round trip has to hold first. Without it, noise from the calls below would say
            // nothing about the wrong phrase or derivation.
            ASSERT_EQ(DecryptData(log, right, "", "SHA1"), plain);
            for (const auto& phrase : wrong) {
                // Decryption has to hand back bytes here: an empty result, or one under 64 bytes,
                // would count as text and fail the test.
                EXPECT_FALSE(Judge(DecryptData(log, phrase, "", "SHA1"))) << "another pass phrase";
            }
            EXPECT_FALSE(Judge(DecryptData(log, right, "", "MD5"))) << "another key derivation";
            EXPECT_FALSE(Judge(DecryptData(plain, right, "", "SHA1")))
                << "a plain text file run through decryption";
            EXPECT_FALSE(Judge(DecryptData(DecryptData(log, right, "", "SHA1"), right, "", "SHA1")))
                << "a decrypted log decrypted again";
        }
    }
}

// --- The rule's edges, on single pieces ------------------------------------

bool PieceLooksRandom(const std::string& Bytes) {
    TTextTally tally;
    tally.Count(Span(Bytes));
    return tally.LooksRandom();
}

// A piece of Size letters with the bytes of Controls spread through it.
std::string Piece(std::size_t Size, const std::string& Controls) {
    std::string out(Size, 'a');
    for (std::size_t i = 0; i < Controls.size(); ++i) {
        // Multiplying before dividing spreads the bytes evenly from the first position: three in
        // 100 go to 0, 33 and 66. Controls must not be longer than Size, or some would overwrite
        // others. When it is empty the loop does not run, so nothing is divided by zero.
        out[i * Size / Controls.size()] = Controls[i];
    }
    return out;
}

// Count bytes, cycling through the first Values control values.
std::string Cycle(std::size_t Count, std::size_t Values) {
    // The same 23 values that IsControl accepts, so Values must lie between 1 and 23. Cycle(8, 3)
    // gives 1 2 3 1 2 3 1 2.
    static const std::string kAll = "\x01\x02\x03\x04\x05\x06\x0e\x0f\x10\x11\x12\x13\x14\x15"
                                    "\x16\x17\x18\x19\x1a\x1c\x1d\x1e\x1f";
    std::string out;
    for (std::size_t i = 0; i < Count; ++i) {
        out += kAll[i % Values];
    }
    return out;
}

TEST(TextCheckTest, APieceLooksRandomWithEnoughControlBytesInEnoughValues) {
    std::string high;
    for (int b = 0x80; b <= 0x9F; ++b) {
        high += static_cast<char>(b);
    }
    struct TCase {
        const char* Name;
        std::string Piece;
        bool Random;
    };
    // The rows come close to a limit from both sides while the other condition holds: 29 and 30
    // control bytes in 1000 for the share, nine and ten values for the variety. The row that
    // starts with NUL passes its length, 10, because the string would otherwise end at its first
    // byte.
    const TCase cases[] = {
        {"3 % in three values", Piece(100, Cycle(3, 3)), true},
        {"2 %", Piece(100, Cycle(2, 2)), false},
        {"one value however often", Piece(100, Cycle(20, 1)), false},
        {"NUL, BEL to CR, ESC and DEL do not count",
         Piece(100, std::string("\x00\x07\x08\x09\x0a\x0b\x0c\x0d\x1b\x7f", 10)), false},
        {"0x80-0x9F do not count", Piece(100, high), false},
        {"8 control bytes ask four values: three", Piece(200, Cycle(8, 3)), false},
        {"8 control bytes ask four values: four", Piece(200, Cycle(8, 4)), true},
        {"many control bytes ask ten values: nine", Piece(1000, Cycle(200, 9)), false},
        {"many control bytes ask ten values: ten", Piece(1000, Cycle(200, 10)), true},
        {"2.9 % in fifteen values", Piece(1000, Cycle(29, 15)), false},
        {"3 % in fifteen values", Piece(1000, Cycle(30, 15)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PieceLooksRandom(c.Piece), c.Random);
        // Counted in parts, the same.
        TTextTally parts;
        // The cut is at a third, so the parts are unequal: 33 and 67 bytes of 100.
        const std::size_t half = c.Piece.size() / 3;
        // The later part goes in first, so the tally may depend neither on the order of its calls
        // nor on bytes being adjacent.
        parts.Count(Span(c.Piece).subspan(half));
        parts.Count(Span(c.Piece).first(half));
        EXPECT_EQ(parts.LooksRandom(), c.Random);
    }
}

// A short piece, such as the end of a log cut by a place, decides nothing
// next to a long one; alone, it is judged.
TEST(TextCheckTest, ShortPiecesDecideOnlyWithoutALongOne) {
    const std::string random64k = RandomBytes(65536, 1);
    const std::string random200 = RandomBytes(200, 2);
    const std::string random40 = RandomBytes(40, 3);
    // The rows below rely on this seed giving a piece that looks random; if it did not, they would
    // prove nothing.
    ASSERT_TRUE(PieceLooksRandom(random200));
    struct TCase {
        const char* Name;
        std::vector<std::string> Pieces;
        bool LooksLikeText;
    };
    // Pieces of 512 bytes or more decide alone when there is one. Otherwise those of 64 to 511
    // decide, and shorter ones are passed over. Among the deciding pieces a single one that reads
    // as text makes the whole log text, as the 512-byte row shows; at 511 the same text has no
    // say.
    const TCase cases[] = {
        {"nothing judged", {}, true},
        {"random, then 100 bytes of text", {random64k, Piece(100, "")}, false},
        {"100 bytes of text, then random", {Piece(100, ""), random64k}, false},
        {"random, then 511 bytes of text", {random64k, Piece(511, "")}, false},
        {"random, then 512 bytes of text", {random64k, Piece(512, "")}, true},
        {"random short pieces only", {random200, random200}, false},
        {"short pieces, one of them text", {random200, Piece(200, "")}, true},
        {"under 64 bytes is not judged", {random40}, true},
        {"under 64 bytes is not judged beside one that is", {random200, Piece(63, "")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTextJudge judge;
        for (const auto& piece : c.Pieces) {
            judge.Add(Span(piece));
        }
        EXPECT_EQ(judge.LooksLikeText(), c.LooksLikeText);
    }
}

// --- Where the sample is taken -----------------------------------------------

TEST(TextCheckTest, SamplePlacesForGivenSizes) {
    constexpr std::uint64_t K = 1024;
    struct TCase {
        std::uint64_t Size;
        std::vector<TSamplePlace> Places;
    };
    // A later piece needs 16 KiB to itself, hence the step at 80 K. In the last row the 1073676288
    // bytes after the head make four shares of 268419072, and a piece ends each share: 65536 +
    // 268419072 - 16384 = 268468224. The fourth piece thus ends where the log does.
    const TCase cases[] = {
        {0, {}},
        {63, {}},
        {64, {{0, 64}}},
        {64 * K, {{0, 64 * K}}},
        {80 * K - 1, {{0, 64 * K}}},
        {80 * K, {{0, 64 * K}, {64 * K, 16 * K}}},
        // Three whole pieces in the rest; its third, 16666 bytes, is cut to
        // the alignment.
        {64 * K + 50000, {{0, 64 * K}, {64 * K, 16 * K}, {80 * K, 16 * K}, {96 * K, 16 * K}}},
        {128 * K,
         {{0, 64 * K}, {64 * K, 16 * K}, {80 * K, 16 * K}, {96 * K, 16 * K}, {112 * K, 16 * K}}},
        {1024 * 1024 * K,
         {{0, 64 * K},
          {268468224, 16 * K},
          {536887296, 16 * K},
          {805306368, 16 * K},
          {1073725440, 16 * K}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        EXPECT_EQ(TextSamplePlaces(c.Size), c.Places);
    }
}

TEST(TextCheckTest, SamplePlacesLieInOrderInsideTheLogAndAligned) {
    std::mt19937_64 random(5);
    std::vector<std::uint64_t> sizes;
    // Steps of 997 from just under the head's size pass through the sizes where one, two, three
    // and four later pieces begin to fit, at offsets that are not round.
    for (std::uint64_t size = 64 * 1024 - 3; size < 160 * 1024; size += 997) {
        sizes.push_back(size);
    }
    for (int i = 0; i < 300; ++i) {
        // The shift of 0 to 59 bits spreads the sizes over many magnitudes, from a few bytes to
        // near 2^64, where a careless sum in the offsets would overflow.
        sizes.push_back(random() >> (random() % 60));
    }
    for (const std::uint64_t size : sizes) {
        SCOPED_TRACE(size);
        const auto places = TextSamplePlaces(size);
        if (size < kTextMinJudged) {
            EXPECT_TRUE(places.empty());
            continue;
        }
        ASSERT_FALSE(places.empty());
        // The parentheses around the braces keep the macro from taking the comma inside as the end
        // of its argument.
        EXPECT_EQ(places[0], (TSamplePlace{0, std::min<std::size_t>(size, kTextSampleHead)}));
        EXPECT_EQ(places.size() - 1,
                  size <= kTextSampleHead
                      ? 0
                      : std::min<std::uint64_t>(kTextSampleLaterPieces,
                                                (size - kTextSampleHead) / kTextSamplePiece));
        for (std::size_t i = 1; i < places.size(); ++i) {
            EXPECT_EQ(places[i].Length, kTextSamplePiece);
            EXPECT_EQ(places[i].Offset % kTextSampleAlign, 0u);
            // Pieces may touch but not overlap, so no byte is counted twice.
            EXPECT_GE(places[i].Offset, places[i - 1].Offset + places[i - 1].Length);
        }
        const TSamplePlace& last = places.back();
        EXPECT_LE(last.Offset + last.Length, size);
        // With the head alone this does not hold: a log of 70000 bytes leaves its last 4464
        // unsampled.
        if (places.size() > 1) {
            EXPECT_LT(size - (last.Offset + last.Length), kTextSampleAlign)
                << "the last piece reaches the end of the log";
        }
    }
}

// --- Judging a stream as it passes ------------------------------------------

// Each place's bytes must be counted as that place's, wherever the stream is
// cut: a log that is random except at one later place looks like text, and
// one that is text except at the places does not.
TEST(TextCheckTest, AStreamCountsEachPlaceWhereverItIsCut) {
    const std::size_t size = 1 << 20;
    const auto places = TextSamplePlaces(size);
    ASSERT_EQ(places.size(), 5u);
    TRandom random(9);
    const std::string text = Cp1252Log(random, size);
    const std::string noise = RandomBytes(size, 9);

    std::string textAtThirdPiece = noise;
    // Replaces as many bytes as it puts in, so the other places keep their offsets. This 16 KiB of
    // text is a long piece, enough by itself to make the log text, but only if no noise from
    // around it is counted with it.
    textAtThirdPiece.replace(places[3].Offset, places[3].Length, text, places[3].Offset,
                             places[3].Length);
    std::string noiseAtPlacesOnly = text;
    for (const auto& place : places) {
        // Outside the places the log stays text, so a judge that counted bytes from there would
        // dilute the noise.
        noiseAtPlacesOnly.replace(place.Offset, place.Length, noise, place.Offset, place.Length);
    }
    struct TCase {
        const char* Name;
        const std::string& Log;
        bool LooksLikeText;
    };
    const TCase cases[] = {
        {"random but at one later place", textAtThirdPiece, true},
        {"random at the places only", noiseAtPlacesOnly, false},
    };
    for (const auto& c : cases) {
        // Parts of 1 and 7 bytes cut inside every place, 16384 is the length of a later piece, and
        // 1 << 20 brings the whole log in one call that must be divided among five places.
        for (const std::size_t part : {std::size_t{1}, std::size_t{7}, std::size_t{4099},
                                       std::size_t{16384}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.Name) + ", parts of " + std::to_string(part));
            TTextStreamJudge stream(c.Log.size());
            for (std::size_t at = 0; at < c.Log.size(); at += part) {
                stream.Feed(Span(c.Log).subspan(at, std::min(part, c.Log.size() - at)));
            }
            EXPECT_EQ(stream.LooksLikeText(), c.LooksLikeText);
        }
    }
}

// A pipe may end inside a place: the part that came is judged, by the same
// rule for short pieces as any other.
TEST(TextCheckTest, AStreamOfUnknownSizeJudgesThePlaceItEndsIn) {
    const auto places = StreamSamplePlaces();
    // The next line reads the second place, so the test has to stop here if there is none.
    ASSERT_GE(places.size(), 2u);
    const std::uint64_t second = places[1].Offset;
    struct TCase {
        std::size_t TextAtSecond;
        bool LooksLikeText;
    };
    // With 0 bytes the random head stands alone. 100 bytes of text make a short piece, which has
    // no say beside the long head. 600 pass the 512 needed, and the log becomes text.
    const TCase cases[] = {{0, false}, {100, false}, {600, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.TextAtSecond) + " bytes of the second place");
        // Noise fills the log up to the start of the second place, so the text that follows falls
        // wholly inside that place.
        const std::string log = RandomBytes(second, 4) + Piece(c.TextAtSecond, "");
        TTextStreamJudge stream(std::nullopt);
        // 65535 is one less than 64 KiB, so the cuts do not line up with round offsets.
        for (std::size_t at = 0; at < log.size(); at += 65535) {
            stream.Feed(Span(log).subspan(at, std::min<std::size_t>(65535, log.size() - at)));
        }
        EXPECT_EQ(stream.LooksLikeText(), c.LooksLikeText);
    }
}

} // namespace
} // namespace vortelle

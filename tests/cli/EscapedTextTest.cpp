// vortelle-cat's messages with their control characters escaped.

#include "cli/EscapedText.h"

#include <gtest/gtest.h>

#include <string>

namespace vortelle {
namespace {

// Feeds a table of raw strings to EscapedText and compares each result exactly: codes below 32 and
// 127 become C escapes, while quotes, printable text and bytes from 128 up pass through.
TEST(EscapedTextTest, ControlCharactersAreCEscapesAndTheRestStays) {
#ifdef _WIN32
    // The backslash parts a path there, and no name holds a control character.
    const std::string backslash = "\\";
#else
    // Doubled, so that a backslash followed by n shows as \\n and stays distinct from an escaped
    // line break, \n.
    const std::string backslash = "\\\\";
#endif
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Shown;
    };
    // Codes without a letter escape take three octal digits, as 1 gives \001. The string starting
    // with a zero byte needs its explicit length 3, or it would be built empty.
    const TCase cases[] = {
        {"plain", "Cannot open file \"/tmp/a b.log\". No such file",
         "Cannot open file "
         "\"/tmp/a b.log\". No such "
         "file"},
        {"line break", "/tmp/a\nvortelle-cat: fake.log", "/tmp/a\\nvortelle-cat: fake.log"},
        {"tab", "a\tb", "a\\tb"},
        {"escape sequence", "a\033[2Jb", "a\\033[2Jb"},
        {"delete", "a\177b", "a\\177b"},
        {"backslash", "a\\nb", "a" + backslash + "nb"},
        {"the standard escapes", "\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
        {"the other codes below 32", std::string("\0\001\037", 3), "\\000\\001\\037"},
        {"UTF-8 and bytes that are not", "caf\xC3\xA9 \xFF\x80", "caf\xC3\xA9 \xFF\x80"},
        {"U+FFFD as names show bad bytes", "\xEF\xBF\xBD.log", "\xEF\xBF\xBD.log"},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace tells which case failed.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(EscapedText(c.Text), c.Shown);
    }
}

} // namespace
} // namespace vortelle

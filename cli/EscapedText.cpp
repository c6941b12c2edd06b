/*
 * Escapes text byte by byte in a single pass; EscapedText only hands AppendEscaped an empty string
 * to fill.
 */
#include "cli/EscapedText.h"

namespace vortelle {

std::string EscapedText(std::string_view Text) {
    std::string shown;
    shown.reserve(Text.size());
    AppendEscaped(shown, Text);
    return shown;
}

// Text must not view Out's own bytes, since appending may move them.
void AppendEscaped(std::string& Out, std::string_view Text) {
    std::string& shown = Out;
    for (const char c : Text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and wrongly count as
        // below 32.
        const auto code = static_cast<unsigned char>(c);
        switch (c) {
        case '\a':
            shown += "\\a";
            break;
        case '\b':
            shown += "\\b";
            break;
        case '\t':
            shown += "\\t";
            break;
        case '\n':
            shown += "\\n";
            break;
        case '\v':
            shown += "\\v";
            break;
        case '\f':
            shown += "\\f";
            break;
        case '\r':
            shown += "\\r";
            break;
        case '\\':
#ifdef _WIN32
            shown += '\\';
#else
            shown += "\\\\";
#endif
            break;
        default:
            if (code < 32 || code == 127) {
                shown += '\\';
                // Always three digits, so that a digit following in the text stays apart: 27 gives
                // 0, 3, 3.
                shown += static_cast<char>('0' + (code >> 6));
                shown += static_cast<char>('0' + ((code >> 3) & 7));
                shown += static_cast<char>('0' + (code & 7));
            } else {
                shown += c;
            }
        }
    }
}

} // namespace vortelle

#pragma once

// vortelle-cat's messages as they reach the terminal. A file name may hold
// any byte but NUL and '/': one with a line break could fake further lines
// of output, one with an escape sequence could change the terminal. So every
// message is written with its control characters as C escapes, which leaves
// the texts of the messages themselves as they are (they hold none).

#include <string>
#include <string_view>

namespace vortelle {

// Text with each byte below 32 and 127 (DEL) written as a C escape: \a, \b,
// \t, \n, \v, \f and \r as such, the others as three octal digits (ESC is
// \033, DEL \177), and a backslash as \\, so that an escape tells itself
// apart from the same characters in a name. On Windows, where no file name
// holds a control character and the backslash parts a path, a backslash
// stays as it is. Every other byte, those of UTF-8 sequences included, is
// kept.
std::string EscapedText(std::string_view Text);

// Appends EscapedText(Text) to Out (for text that must stay in a caller's
// wiped buffer).
void AppendEscaped(std::string& Out, std::string_view Text);

} // namespace vortelle

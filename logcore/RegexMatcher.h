#pragma once

// Regular expressions for find, with RE2: linear time in the text searched,
// so no pattern and no log can stall a search. This module is the library
// vortelle_regex (on Windows with RE2 built by scripts/build-re2-mingw.sh).

#include "logcore/TextMatcher.h"

#include <memory>
#include <string>
#include <string_view>

namespace vortelle {

// The matcher of the regular expression Pattern (RE2's syntax), case-blind
// unless MatchCase, only where a match is a whole word when WholeWord. A
// match lies within one line: "." and classes never take the line break,
// "^" and "$" match at each line's start and end. Throws Exception
// "Invalid regular expression "<pattern>": <RE2's reason>" for a pattern RE2
// refuses.
std::unique_ptr<TTextMatcher> MakeRegexMatcher(std::u16string_view Pattern, bool MatchCase,
                                               bool WholeWord);

// The matcher of what the find dialog asks for: a regular expression or a
// needle. Throws what MakeRegexMatcher throws.
std::unique_ptr<TTextMatcher> MakeTextMatcher(const TFindWhat& What);

} // namespace vortelle

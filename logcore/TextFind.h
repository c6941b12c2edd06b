#pragma once

// Finding a needle in UTF-16 text with the matches the memo's find gives (Qt's
// QString::indexOf and lastIndexOf): with the case mattering, unit by unit;
// without, by the simple case folds of logcore/CaseFolding.h. A needle of one
// unit is compared with each unit alone. A longer one is compared unit by
// unit, where a low surrogate that follows a high one in its text (the
// searched text or the needle) stands for the fold of their whole character,
// so a needle never starts inside a character of the text.

#include <cstddef>
#include <string_view>

namespace vortelle {

// The first index at or after From where Needle (not empty) matches
// Haystack, or npos.
std::size_t FindText(std::u16string_view Haystack, std::u16string_view Needle, std::size_t From,
                     bool MatchCase);

// The last index at or before From where Needle (not empty) matches
// Haystack, or npos.
std::size_t FindLastText(std::u16string_view Haystack, std::u16string_view Needle, std::size_t From,
                         bool MatchCase);

} // namespace vortelle

/*
 * Converts text between the memo's single line feeds and the forms the two kinds of edit control
 * hold, and maps positions where the lengths differ. WithoutCrLf and both position functions find
 * breaks through BreakAt, so they agree on what counts as one. The conversions return wiped
 * holders, while JoinedByCrLf returns a plain string.
 */
#include "view/EditText.h"

#include <algorithm>

namespace vortelle {

namespace {

// Whether a CR LF break starts at At of Text.
bool BreakAt(std::u16string_view Text, std::size_t At) noexcept {
    // At must lie inside Text. A CR that is the last unit is no break.
    return Text[At] == u'\r' && At + 1 < Text.size() && Text[At + 1] == u'\n';
}

} // namespace

TWiped<std::u16string> WithCrLf(std::u16string_view Shown) {
    // Reserved up front: a buffer that grew would leave its old copy unwiped.
    TWiped<std::u16string> text;
    text->reserve(Shown.size() +
                  static_cast<std::size_t>(std::count(Shown.begin(), Shown.end(), u'\n')));
    for (const char16_t unit : Shown) {
        if (unit == u'\n') {
            text->push_back(u'\r');
        }
        text->push_back(unit);
    }
    return text;
}

TWiped<std::u16string> WithoutCrLf(std::u16string_view Text) {
    TWiped<std::u16string> text;
    text->reserve(Text.size());
    for (std::size_t at = 0; at < Text.size(); ++at) {
        // Of a break just the CR is left out; its LF is copied on the next round.
        if (!BreakAt(Text, at)) {
            text->push_back(Text[at]);
        }
    }
    return text;
}

namespace {

// Text with every From unit as To, the rest unchanged.
TWiped<std::u16string> Replaced(std::u16string_view Text, char16_t From, char16_t To) {
    // The length stays the same, so the units are replaced in place and no second buffer holds the
    // text.
    TWiped<std::u16string> text(std::in_place, Text);
    std::replace(text->begin(), text->end(), From, To);
    return text;
}

} // namespace

TWiped<std::u16string> ForRichEdit(std::u16string_view Shown) {
    return Replaced(Shown, u'\n', u'\r');
}

TWiped<std::u16string> FromRichEdit(std::u16string_view Text) {
    return Replaced(Text, u'\r', u'\n');
}

std::size_t EditPosition(std::u16string_view Text, std::size_t Position) noexcept {
    std::size_t at = 0;
    // In "a\r\nb" position 2 is the "b": the first round ends at 1, the second steps over both
    // units of the break and ends at 3.
    for (std::size_t units = 0; at < Text.size() && units < Position; ++at, ++units) {
        if (BreakAt(Text, at)) {
            ++at;
        }
    }
    return at;
}

std::size_t MemoPosition(std::u16string_view Text, std::size_t Position) noexcept {
    const std::size_t end = std::min(Position, Text.size());
    std::size_t breaks = 0;
    for (std::size_t at = 0; at < end; ++at) {
        // In "a\r\nb" position 2 lies between CR and LF: the break at 1 is counted, and 2 - 1
        // gives 1, where the memo has its "\n".
        breaks += BreakAt(Text, at) ? 1 : 0;
    }
    return end - breaks;
}

std::u16string JoinedByCrLf(std::span<const std::u16string> Lines) {
    std::u16string text;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        text += (i > 0 ? u"\r\n" : u"") + Lines[i];
    }
    return text;
}

} // namespace vortelle

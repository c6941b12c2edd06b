/*
 * Gives each line of a UTF-16 text a level by copying its start into an 8-bit buffer and asking
 * the learnt entry shape whether an entry starts there. Next wants the lines in order, each call
 * handed the level the one before returned.
 */
#include "view/TextLevels.h"

#include <algorithm>

namespace vortelle {

TNarrowLine::TNarrowLine(std::u16string_view Units) noexcept
    : fSize(std::min(Units.size(), kLevelBytes)) {
    for (std::size_t i = 0; i < fSize; ++i) {
        const char16_t c = Units[i];
        // One unit stays one byte, and U+0130 becomes 0x80 instead of being cut to 0x30, an ASCII
        // digit.
        fBytes[i] = static_cast<char>(c < 0x100 ? c : 0x80);
    }
}

void TTextLevels::Learn(std::u16string_view Text) noexcept {
    fShape = TEntryShape();
    const std::u16string_view learnt = Text.substr(0, fShapeUnits);
    std::size_t at = 0;
    while (at < learnt.size()) {
        std::size_t end = learnt.find_first_of(u"\r\n", at);
        end = end == std::u16string_view::npos ? learnt.size() : end;
        fShape.Learn(TNarrowLine(learnt.substr(at, end - at)).View());
        at = end + 1;
        if (end + 1 < learnt.size() && learnt[end] == u'\r' && learnt[end + 1] == u'\n') {
            ++at;
        }
    }
}

ELevel TTextLevels::Next(std::u16string_view Line, ELevel Before) noexcept {
    bool started = false;
    return Next(Line, Before, started);
}

ELevel TTextLevels::Next(std::u16string_view Line, ELevel Before, bool& Started) noexcept {
    const TNarrowLine line(Line);
    if (!fShape.KnowsHeads()) {
        // Stops once a head is known.
        fShape.Learn(line.View());
    }
    ELevel level = ELevel::None;
    Started = fShape.StartsEntry(line.View(), level);
    return Started ? level : Before;
}

} // namespace vortelle

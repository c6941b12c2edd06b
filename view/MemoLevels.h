#pragma once

// The levels of a memo's lines and what of its text has been given its
// level's colour, for a memo that colours only the rows coming on screen: the
// lines are walked once when a text is set (and after an edit), and each
// screen asks for the runs of it not coloured yet. Positions are UTF-16 units
// of the memo's text, each line break one unit ("\n" or "\r"), as the rich
// edit control counts them.

#include "logcore/LineLevel.h"
#include "view/TextLevels.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace vortelle {

// Units [First, Last) of the text, all of lines of one Level.
struct TLevelRun {
    std::size_t First = 0;
    std::size_t Last = 0;
    ELevel Level = ELevel::None;
    friend bool operator==(const TLevelRun&, const TLevelRun&) = default;
};

class TMemoLevels {
public:
    explicit TMemoLevels(std::size_t ShapeUnits = TTextLevels::kShapeUnits) noexcept
        : fLevels(ShapeUnits) {}

    // Learns the shape of head lines from Text and walks its lines once,
    // giving each the level of the entry it belongs to; nothing is coloured
    // yet. Plain: every unit of Text is in the plain colour now (a text just
    // set), so lines of a level without a colour of its own need no run;
    // otherwise (an edited text, whose inserted units took their neighbours'
    // colours) they need one too. Throws std::bad_alloc.
    void SetText(std::u16string_view Text, bool Plain);

    // The lines of the text (one more than its breaks) and the level of Line.
    std::size_t Lines() const noexcept { return fStarts.size(); }
    ELevel LineLevel(std::size_t Line) const noexcept {
        return Line < fLevelOf.size() ? fLevelOf[Line] : ELevel::None;
    }

    // The runs of units [First, Last) (clipped to the text) not coloured
    // since SetText, in order, each the longest stretch of one level, a line
    // break with the line before it; they count as coloured from now on.
    // Throws std::bad_alloc.
    std::vector<TLevelRun> Uncoloured(std::size_t First, std::size_t Last);

private:
    // The line holding unit At.
    std::size_t LineOf(std::size_t At) const noexcept;
    void Append(std::vector<TLevelRun>& Runs, std::size_t First, std::size_t Last) const;

    TTextLevels fLevels;
    std::size_t fSize = 0;
    bool fPlain = true;
    // Where each line starts, and its level.
    std::vector<std::size_t> fStarts;
    std::vector<ELevel> fLevelOf;
    // The coloured stretches, disjoint and apart: first unit to end.
    std::map<std::size_t, std::size_t> fColoured;
};

} // namespace vortelle

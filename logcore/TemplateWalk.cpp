#include "logcore/TemplateWalk.h"

#include "logcore/MessageTemplate.h"

#include <algorithm>
#include <cstdint>

namespace vortelle {

bool TTemplateWalk::Template(std::string_view Line, ELevel& Level, std::size_t& Size) noexcept {
    const std::string_view head = Line.substr(0, std::min(Line.size(), kLevelBytes));
    TLevelToken token;
    if (!fShape->StartsEntry(head, token, fMemo) || token.Level == ELevel::None ||
        token.Level < fLeast) {
        return false;
    }
    Level = token.Level;
    Size = MessageTemplate(Line, token, *fTemplate);
    return true;
}

void TTemplateWalk::Line(std::string_view Line, std::uint64_t Number, TTemplateTable& Table) {
    ELevel level = ELevel::None;
    std::size_t size = 0;
    if (Template(Line, level, size)) {
        Table.Add(std::string_view(fTemplate->data(), size), level, Number, fForm->TimeOf(Line));
    }
}

TTemplateWalk::TWalked TTemplateWalk::Walk(const std::uint8_t* Data, std::size_t From,
                                           std::size_t To, std::size_t Readable,
                                           std::uint64_t FirstLine, TTemplateTable& Table,
                                           std::size_t BlockBytes, const TTemplateTable* Closed,
                                           std::size_t MostTemplates) {
    const auto text = [Data](std::size_t Start, std::size_t End) {
        return std::string_view(reinterpret_cast<const char*>(Data) + Start, End - Start);
    };
    TLineCursor lines(Data, From, To, Readable, BlockBytes);
    TCursorLine line;
    std::uint64_t number = FirstLine;
    std::size_t end = To;
    fTouched.clear();
    // The times are read once a row's first and last head lines are known,
    // not for every entry.
    while (lines.Next(line)) {
        ELevel level = ELevel::None;
        std::size_t size = 0;
        if (Template(text(line.Start, line.End), level, size)) {
            const std::string_view found(fTemplate->data(), size);
            const TTemplateTable::TAdded added = Closed != nullptr && !Closed->Knows(found, level)
                                                     ? Table.AddOther(level, number)
                                                     : Table.Add(found, level, number);
            if (fSpots.size() <= added.Row) {
                fSpots.resize(added.Row + 1);
            }
            TSpot& spot = fSpots[added.Row];
            if (!spot.Touched) {
                spot = TSpot{};
                spot.Touched = true;
                fTouched.push_back(added.Row);
            }
            if (added.First) {
                spot.First = true;
                spot.FirstStart = line.Start;
                spot.FirstEnd = line.End;
            }
            spot.LastStart = line.Start;
            spot.LastEnd = line.End;
        }
        ++number;
        if (Table.Templates() >= MostTemplates) {
            end = std::min(line.Next, To);
            break;
        }
    }
    for (const TTemplateTable::TRowId row : fTouched) {
        TSpot& spot = fSpots[row];
        if (spot.First) {
            Table.SetFirstTime(row, fForm->TimeOf(text(spot.FirstStart, spot.FirstEnd)));
        }
        Table.SetLastTime(row, fForm->TimeOf(text(spot.LastStart, spot.LastEnd)));
        spot.Touched = false;
    }
    fTemplate.Wipe();
    return {number - FirstLine, end};
}

} // namespace vortelle

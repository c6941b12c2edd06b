#pragma once

// Fills a template table from a log's lines: each head line at a chosen level
// or above counts its entry under its message's template, with the line's
// number and time. A walk may cover any run of whole lines (a chunk, a part
// of one); runs walked at once fill tables of their own, appended in file
// order.

#include "logcore/EntryShape.h"
#include "logcore/LevelMemo.h"
#include "logcore/LineCursor.h"
#include "logcore/LogTime.h"
#include "logcore/MessageTemplate.h"
#include "logcore/TemplateTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vortelle {

class TTemplateWalk {
public:
    // Shape and Form: what the log's head lines and timestamps look like,
    // learnt; both must outlive the walk. Least is not None.
    TTemplateWalk(const TEntryShape& Shape, const TTimeForm& Form, ELevel Least) noexcept
        : fShape(&Shape), fForm(&Form), fLeast(Least) {}

    // What a walk got through: its lines, and the offset it stopped at (To
    // when it walked all).
    struct TWalked {
        std::uint64_t Lines = 0;
        std::size_t End = 0;
    };

    // Counts into Table the entries whose head lines start in Data[From,
    // To), the first of them line number FirstLine; Readable >= To bytes may
    // be read (a CR at To - 1 pairs with an LF at To). A line that runs on
    // past To counts as it is. Closed: a full table that Table will be
    // appended to, or none; a template Closed does not know is counted in
    // Table's "other messages" row, as Closed would count it. The walk stops
    // after the line that made Table hold MostTemplates templates, so that a
    // caller can bound the memory of tables filled at once. Throws
    // std::bad_alloc.
    TWalked Walk(const std::uint8_t* Data, std::size_t From, std::size_t To, std::size_t Readable,
                 std::uint64_t FirstLine, TTemplateTable& Table,
                 std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes,
                 const TTemplateTable* Closed = nullptr, std::size_t MostTemplates = SIZE_MAX);

    // Counts Line (without its break), line number Number, into Table.
    void Line(std::string_view Line, std::uint64_t Number, TTemplateTable& Table);

private:
    // Where the first and the last head line of a row lie in the data
    // walked.
    struct TSpot {
        std::size_t FirstStart = 0;
        std::size_t FirstEnd = 0;
        std::size_t LastStart = 0;
        std::size_t LastEnd = 0;
        bool First = false;
        bool Touched = false;
    };

    // The level and template of Line into fTemplate, when it is a head line
    // that counts.
    bool Template(std::string_view Line, ELevel& Level, std::size_t& Size) noexcept;

    const TEntryShape* fShape;
    const TTimeForm* fForm;
    ELevel fLeast;
    TLevelMemo fMemo;
    std::vector<TSpot> fSpots;
    std::vector<TTemplateTable::TRowId> fTouched;
    // Holds one template at a time: wiped when the walk ends.
    TWiped<std::array<char, kTemplateBytes>> fTemplate;
};

} // namespace vortelle

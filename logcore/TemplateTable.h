#pragma once

// The messages of a log grouped by template: per template and level, how
// many entries wrote it, the first and the last of their head lines and
// their times. Bounded whatever the log: up to a given number of templates
// (10,000), and the entries of any further template are counted in an
// "other messages" row of their level. A table is filled by one thread; the
// chunks of a log are filled into tables of their own on several threads
// and appended in file order, so that a background pass can build the table
// of a log chunk by chunk while a reader takes copies (TTemplateSummary).
// The templates are decrypted text: they live in wiped memory, wiped when
// the table is cleared or dropped.

#include "crypto/SecureWipe.h"
#include "logcore/LineLevel.h"
#include "logcore/LogTime.h"
#include "logcore/MessageTemplate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vortelle {

// One row of a table. Lines are numbered from 1.
struct TTemplateRow {
    // Into the table's memory, valid while it is not changed; empty for an
    // "other messages" row.
    std::string_view Template;
    ELevel Level = ELevel::None;
    // The entries of templates beyond the bound, of this level.
    bool Other = false;
    std::uint64_t Count = 0;
    std::uint64_t FirstLine = 0;
    std::uint64_t LastLine = 0;
    // The times of the first and the last entry; none when its head line
    // has none.
    std::optional<TLogTime> FirstTime;
    std::optional<TLogTime> LastTime;
};

// Rows sorted as a summary lists them: by count, most first, then by first
// line; the "other messages" rows after all others.
void SortRows(std::vector<TTemplateRow>& Rows);

class TTemplateTable {
public:
    static constexpr std::size_t kDefaultMaxTemplates = 10000;
    // Templates are kept in blocks of this many bytes (a template is never
    // longer than kTemplateBytes).
    static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

    // A row's place in the table, as Add gives it.
    using TRowId = std::uint32_t;

    struct TAdded {
        TRowId Row = 0;
        // Whether this entry is the row's first.
        bool First = false;
    };

    // MaxTemplates: the templates kept (at least 1).
    explicit TTemplateTable(std::size_t MaxTemplates = kDefaultMaxTemplates);
    TTemplateTable(const TTemplateTable&) = delete;
    TTemplateTable& operator=(const TTemplateTable&) = delete;
    ~TTemplateTable();

    // Counts an entry that follows the ones given so far: its template (at
    // most kTemplateBytes bytes), its level (not None) and its head line's
    // number. The row of a template beyond the bound is the "other messages"
    // row of Level. Throws std::bad_alloc.
    TAdded Add(std::string_view Template, ELevel Level, std::uint64_t Line);
    // The same, with the head line's time (set as the first time when the
    // entry is its row's first, and as the last time).
    TAdded Add(std::string_view Template, ELevel Level, std::uint64_t Line,
               std::optional<TLogTime> Time);
    // Counts an entry in the "other messages" row of Level, whatever its
    // template (one that a full table it will be appended to does not know).
    TAdded AddOther(ELevel Level, std::uint64_t Line) noexcept;
    // Whether the table holds a row of Template at Level. Thread-safe while
    // the table is not changed.
    bool Knows(std::string_view Template, ELevel Level) const noexcept;
    // Whether no further template finds room.
    bool Full() const noexcept { return Templates() >= fMaxTemplates; }
    // Sets the times of the row's first and last entry.
    void SetFirstTime(TRowId Row, std::optional<TLogTime> Time) noexcept;
    void SetLastTime(TRowId Row, std::optional<TLogTime> Time) noexcept;

    // Appends Later, the table of the entries that follow this one's in the
    // log, its line numbers moved on by LineOffset: counts add up, first
    // lines and times stay this table's, last ones are Later's. Templates
    // new to this table take its room left in Later's order of first lines;
    // the rest go to the "other messages" rows. The outcome is the table one
    // walk of the whole would give when Later itself never ran out of room
    // (a chunk's table whose bound is no less than its templates). Throws
    // std::bad_alloc.
    void Append(const TTemplateTable& Later, std::uint64_t LineOffset = 0);

    // The rows in order of their first entry (the "other messages" rows that
    // counted any, after them), their templates in this table's memory.
    std::vector<TTemplateRow> Rows() const;
    // The templates kept, and the entries counted in all.
    std::size_t Templates() const noexcept { return fRows.size() - kOtherRows; }
    std::uint64_t Entries() const noexcept { return fEntries; }
    std::size_t MaxTemplates() const noexcept { return fMaxTemplates; }

    // Wipes and forgets every row; keeps its memory for the next use.
    void Clear() noexcept;

    // What the table takes in memory, this object included (an estimate of
    // the hash map's nodes by their count).
    std::size_t MemoryBytes() const noexcept;

private:
    // Row 0 to kOtherRows - 1 are the "other messages" rows, by level.
    static constexpr std::size_t kOtherRows = 6;
    static constexpr std::size_t kKeyBytes = kTemplateBytes + 1;

    struct TRow {
        std::string_view Template;
        std::uint64_t Count = 0;
        std::uint64_t FirstLine = 0;
        std::uint64_t LastLine = 0;
        std::int64_t FirstMicros = 0;
        std::int64_t LastMicros = 0;
        ELevel Level = ELevel::None;
        bool HasFirstTime = false;
        bool FirstZoned = false;
        bool HasLastTime = false;
        bool LastZoned = false;
    };
    struct TKeyHash {
        std::size_t operator()(std::string_view Key) const noexcept;
    };

    // The row of Template at Level, made when there is room; the level's
    // "other messages" row else.
    TAdded RowFor(std::string_view Template, ELevel Level);
    // Counts an entry in the row Added.
    void Count(TAdded Added, std::uint64_t Line) noexcept;
    // The key of Template at Level in Key (its level's byte, then the
    // template), and its size.
    static std::size_t KeyOf(std::string_view Template, ELevel Level,
                             std::array<char, kKeyBytes>& Key) noexcept;
    // Copies Key into the blocks.
    std::string_view Keep(std::string_view Key);

    std::size_t fMaxTemplates;
    std::vector<TRow> fRows;
    // The key of a row: its level's byte, then its template.
    std::unordered_map<std::string_view, TRowId, TKeyHash> fIndex;
    std::vector<std::unique_ptr<TWiped<std::string>>> fBlocks;
    // The blocks in use: fBlocks[0, fBlocksUsed).
    std::size_t fBlocksUsed = 0;
    std::uint64_t fEntries = 0;
};

// A table that one pass fills while others read it: the pass appends the
// table of each chunk in file order, and a reader takes a copy of the rows
// with their templates at any time.
class TTemplateSummary {
public:
    explicit TTemplateSummary(std::size_t MaxTemplates = TTemplateTable::kDefaultMaxTemplates)
        : fTable(MaxTemplates) {}

    // Appends the table of the chunk after those appended so far. Any thread.
    void Append(const TTemplateTable& Chunk, std::uint64_t LineOffset);

    // The rows as SortRows orders them, their templates in Texts (which the
    // caller keeps as long as it reads the rows).
    std::vector<TTemplateRow> Snapshot(TWiped<std::string>& Texts) const;
    // Counts the Append calls: a reader takes a new copy when it moved.
    std::uint64_t Changes() const noexcept;
    void SetComplete(bool Complete) noexcept;
    bool Complete() const noexcept;
    std::size_t MemoryBytes() const noexcept;

private:
    mutable std::mutex fMutex;
    TTemplateTable fTable;
    std::uint64_t fChanges = 0;
    bool fComplete = false;
};

} // namespace vortelle

/*
 * Counts log entries by template text and level, with the line and time of the first and last
 * entry of each row. The first kOtherRows rows are fixed, one per level, and take the entries
 * whose template finds no room; the rows after them are found through fIndex, whose keys are views
 * of text held in fBlocks. Tables made from parts of a log are merged with Append, which shifts
 * their line numbers. TTemplateSummary does this under a mutex and hands out sorted copies that no
 * longer depend on the table.
 */
#include "logcore/TemplateTable.h"

#include "logcore/MessageTemplate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vortelle {

// Templates come before the other rows, then larger counts first; equal counts are ordered by
// first line.
void SortRows(std::vector<TTemplateRow>& Rows) {
    std::sort(Rows.begin(), Rows.end(), [](const TTemplateRow& A, const TTemplateRow& B) {
        if (A.Other != B.Other) {
            return B.Other;
        }
        if (A.Count != B.Count) {
            return A.Count > B.Count;
        }
        return A.FirstLine < B.FirstLine;
    });
}

std::size_t TTemplateTable::TKeyHash::operator()(std::string_view Key) const noexcept {
    // FNV-1a, 64 bits, eight bytes at a time folded in: templates are short
    // and the table is looked up once per entry.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    std::size_t i = 0;
    for (; i + 8 <= Key.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, Key.data() + i, 8);
        h = (h ^ word) * 0x100000001b3ULL;
        // A multiplication carries differences only towards the high bits, so these are folded
        // back down before the next word. A key of 19 bytes takes two such rounds and then three
        // single bytes.
        h ^= h >> 29;
    }
    for (; i < Key.size(); ++i) {
        h = (h ^ static_cast<unsigned char>(Key[i])) * 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(h ^ (h >> 32));
}

TTemplateTable::TTemplateTable(std::size_t MaxTemplates)
    : fMaxTemplates(std::max<std::size_t>(MaxTemplates, 1)) {
    // Creates the other rows, which must exist before anything is counted, since a level is used
    // directly as a row number.
    Clear();
}

TTemplateTable::~TTemplateTable() = default;

void TTemplateTable::Clear() noexcept {
    // The index goes first, because its keys point into the blocks wiped below.
    fIndex.clear();
    fRows.clear();
    fRows.resize(kOtherRows);
    for (std::size_t level = 0; level < kOtherRows; ++level) {
        fRows[level].Level = static_cast<ELevel>(level);
    }
    for (std::size_t i = 0; i < fBlocksUsed; ++i) {
        // Only the bytes written: a block is reserved once and filled from
        // its start, so its room beyond them never held a template. Its
        // buffer is kept.
        std::string& block = **fBlocks[i];
        SecureWipe(block.data(), block.size());
        block.clear();
    }
    fBlocksUsed = 0;
    fEntries = 0;
}

// Gives a view of a stored copy of Key that stays valid until Clear. Key must fit in one block:
// text is appended only within the reserved room, so a block's buffer never moves, and growth of
// fBlocks moves only the pointers to the blocks.
std::string_view TTemplateTable::Keep(std::string_view Key) {
    if (fBlocksUsed == 0 || fBlocks[fBlocksUsed - 1]->get().size() + Key.size() > kBlockBytes) {
        // A block left over from before Clear is used again before a new one is made.
        if (fBlocksUsed == fBlocks.size()) {
            auto block = std::make_unique<TWiped<std::string>>();
            // Reserved once: a string that grew would leave its old buffer
            // unwiped.
            (*block)->reserve(kBlockBytes);
            fBlocks.push_back(std::move(block));
        }
        ++fBlocksUsed;
    }
    std::string& block = **fBlocks[fBlocksUsed - 1];
    const std::size_t at = block.size();
    block.append(Key);
    return std::string_view(block).substr(at, Key.size());
}

// The level is the key's first byte, so the same text at two levels gets two rows. Text beyond
// kTemplateBytes is cut off, and templates that differ only there share a row.
std::size_t TTemplateTable::KeyOf(std::string_view Template, ELevel Level,
                                  std::array<char, kKeyBytes>& Key) noexcept {
    const std::size_t size = std::min(Template.size(), kTemplateBytes);
    Key[0] = static_cast<char>(Level);
    std::memcpy(Key.data() + 1, Template.data(), size);
    return size + 1;
}

bool TTemplateTable::Knows(std::string_view Template, ELevel Level) const noexcept {
    std::array<char, kKeyBytes> key;
    const std::size_t size = KeyOf(Template, Level, key);
    const bool known = fIndex.find(std::string_view(key.data(), size)) != fIndex.end();
    SecureWipe(key.data(), size);
    return known;
}

// Finds or makes the row but counts nothing; that is left to Count, or to Append with its own
// totals.
TTemplateTable::TAdded TTemplateTable::RowFor(std::string_view Template, ELevel Level) {
    std::array<char, kKeyBytes> key;
    const std::string_view lookup(key.data(), KeyOf(Template, Level, key));
    const auto found = fIndex.find(lookup);
    TAdded added;
    if (found != fIndex.end()) {
        added.Row = found->second;
    } else if (!Full()) {
        // Row and index must refer to the kept copy: lookup points into the local array, which
        // ends with this call.
        const std::string_view kept = Keep(lookup);
        added.Row = static_cast<TRowId>(fRows.size());
        TRow row;
        row.Template = kept.substr(1);
        row.Level = Level;
        fRows.push_back(row);
        try {
            fIndex.emplace(kept, added.Row);
        } catch (...) {
            // Takes the row back so that each template row still has its index entry. The kept
            // text stays in its block, unused, until Clear.
            fRows.pop_back();
            SecureWipe(key.data(), lookup.size());
            throw;
        }
    } else {
        added.Row = static_cast<TRowId>(Level);
    }
    // The bytes written: the rest of the key never held any.
    SecureWipe(key.data(), lookup.size());
    // Judged by the count and not by whether the row was just made, since the other rows exist
    // before their first entry.
    added.First = fRows[added.Row].Count == 0;
    return added;
}

// Expects entries in line order, as LastLine is overwritten without a comparison.
void TTemplateTable::Count(TAdded Added, std::uint64_t Line) noexcept {
    TRow& row = fRows[Added.Row];
    if (Added.First) {
        row.FirstLine = Line;
    }
    row.LastLine = Line;
    ++row.Count;
    ++fEntries;
}

TTemplateTable::TAdded TTemplateTable::Add(std::string_view Template, ELevel Level,
                                           std::uint64_t Line) {
    const TAdded added = RowFor(Template, Level);
    Count(added, Line);
    return added;
}

// Bypasses the index and the blocks, so nothing is allocated.
TTemplateTable::TAdded TTemplateTable::AddOther(ELevel Level, std::uint64_t Line) noexcept {
    const TAdded added{static_cast<TRowId>(Level),
                       fRows[static_cast<std::size_t>(Level)].Count == 0};
    Count(added, Line);
    return added;
}

TTemplateTable::TAdded TTemplateTable::Add(std::string_view Template, ELevel Level,
                                           std::uint64_t Line, std::optional<TLogTime> Time) {
    const TAdded added = Add(Template, Level, Line);
    // If the first entry has no time, the row stays without a first time even when later entries
    // have one. Likewise a last entry without a time clears the last time.
    if (added.First) {
        SetFirstTime(added.Row, Time);
    }
    SetLastTime(added.Row, Time);
    return added;
}

void TTemplateTable::SetFirstTime(TRowId Row, std::optional<TLogTime> Time) noexcept {
    TRow& row = fRows[Row];
    row.HasFirstTime = Time.has_value();
    row.FirstMicros = Time ? Time->Micros : 0;
    row.FirstZoned = Time && Time->Zoned;
}

void TTemplateTable::SetLastTime(TRowId Row, std::optional<TLogTime> Time) noexcept {
    TRow& row = fRows[Row];
    row.HasLastTime = Time.has_value();
    row.LastMicros = Time ? Time->Micros : 0;
    row.LastZoned = Time && Time->Zoned;
}

// Line LineOffset + n here is line n of Later. Parts must be appended in log order, because a
// template row that already has entries keeps its first line uncompared.
void TTemplateTable::Append(const TTemplateTable& Later, std::uint64_t LineOffset) {
    // The other rows first: a template of Later that finds no room here
    // adds to them, after what Later's own other rows counted.
    for (std::size_t id = 0; id < Later.fRows.size(); ++id) {
        const TRow& from = Later.fRows[id];
        // An empty row has no valid lines to merge, and looking its template up could use a place
        // in this table.
        if (from.Count == 0) {
            continue;
        }
        // Template row numbers differ between two tables, so these rows are matched by text and
        // level.
        const TRowId to =
            id < kOtherRows ? static_cast<TRowId>(id) : RowFor(from.Template, from.Level).Row;
        // Taken only after RowFor, which may grow fRows and move its rows.
        TRow& row = fRows[to];
        if (row.Count == 0) {
            row.FirstLine = from.FirstLine + LineOffset;
            row.HasFirstTime = from.HasFirstTime;
            row.FirstMicros = from.FirstMicros;
            row.FirstZoned = from.FirstZoned;
        } else if (to < kOtherRows && from.FirstLine + LineOffset < row.FirstLine) {
            // An other row gathers templates whose first lines come in any
            // order.
            row.FirstLine = from.FirstLine + LineOffset;
            row.HasFirstTime = from.HasFirstTime;
            row.FirstMicros = from.FirstMicros;
            row.FirstZoned = from.FirstZoned;
        }
        // Several rows of Later can land in one other row, in any order of last lines: with
        // LastLine at 1040, a template last seen at 1012 leaves it alone.
        if (row.Count == 0 || from.LastLine + LineOffset >= row.LastLine) {
            row.LastLine = from.LastLine + LineOffset;
            row.HasLastTime = from.HasLastTime;
            row.LastMicros = from.LastMicros;
            row.LastZoned = from.LastZoned;
        }
        // Raised last, since the tests above read a count of 0 as a row not yet filled.
        row.Count += from.Count;
    }
    fEntries += Later.fEntries;
}

// The templates are views into this table's blocks and end with its next Clear.
std::vector<TTemplateRow> TTemplateTable::Rows() const {
    std::vector<TTemplateRow> rows;
    rows.reserve(fRows.size());
    const auto add = [&rows](const TRow& Row, bool Other) {
        TTemplateRow out;
        out.Template = Row.Template;
        out.Level = Row.Level;
        out.Other = Other;
        out.Count = Row.Count;
        out.FirstLine = Row.FirstLine;
        out.LastLine = Row.LastLine;
        if (Row.HasFirstTime) {
            out.FirstTime = TLogTime{Row.FirstMicros, Row.FirstZoned};
        }
        if (Row.HasLastTime) {
            out.LastTime = TLogTime{Row.LastMicros, Row.LastZoned};
        }
        rows.push_back(out);
    };
    for (std::size_t id = kOtherRows; id < fRows.size(); ++id) {
        add(fRows[id], false);
    }
    // Counts down without the unsigned id passing below 0, so the highest level comes first;
    // levels without entries are left out.
    for (std::size_t id = kOtherRows; id-- > 0;) {
        if (fRows[id].Count > 0) {
            add(fRows[id], true);
        }
    }
    return rows;
}

std::size_t TTemplateTable::MemoryBytes() const noexcept {
    // Capacities are counted and not sizes, so blocks kept by Clear are included. The index is an
    // estimate: with 8-byte pointers, 48 bytes a template besides its buckets.
    std::size_t bytes =
        sizeof(*this) + fRows.capacity() * sizeof(TRow) + fBlocks.capacity() * sizeof(fBlocks[0]);
    for (const auto& block : fBlocks) {
        bytes += sizeof(*block) + (*block)->capacity();
    }
    // A node holds the key, the row and the next node's pointer, with the
    // allocator's own header; the buckets are a pointer each.
    bytes += fIndex.size() * (sizeof(std::string_view) + 2 * sizeof(void*) + 16) +
             fIndex.bucket_count() * sizeof(void*);
    return bytes;
}

void TTemplateSummary::Append(const TTemplateTable& Chunk, std::uint64_t LineOffset) {
    const std::lock_guard lock(fMutex);
    fTable.Append(Chunk, LineOffset);
    ++fChanges;
}

// The rows point into Texts, so they are valid only while the caller keeps it unchanged. The lock
// is held until the texts are copied, as the views from Rows() point into the shared table.
std::vector<TTemplateRow> TTemplateSummary::Snapshot(TWiped<std::string>& Texts) const {
    const std::lock_guard lock(fMutex);
    std::vector<TTemplateRow> rows = fTable.Rows();
    std::size_t bytes = 0;
    for (const TTemplateRow& row : rows) {
        bytes += row.Template.size();
    }
    Texts.Wipe();
    // Reserved whole first: the views below stay where the text stays.
    Texts->reserve(bytes);
    for (TTemplateRow& row : rows) {
        // With templates of 12 and 30 bytes, 42 are reserved and the views start at 0 and 12.
        const std::size_t at = Texts->size();
        Texts->append(row.Template);
        row.Template = std::string_view(*Texts).substr(at, row.Template.size());
    }
    SortRows(rows);
    return rows;
}

std::uint64_t TTemplateSummary::Changes() const noexcept {
    const std::lock_guard lock(fMutex);
    return fChanges;
}

// Does not raise fChanges, so a caller that watches only Changes() will not notice it.
void TTemplateSummary::SetComplete(bool Complete) noexcept {
    const std::lock_guard lock(fMutex);
    fComplete = Complete;
}

bool TTemplateSummary::Complete() const noexcept {
    const std::lock_guard lock(fMutex);
    return fComplete;
}

std::size_t TTemplateSummary::MemoryBytes() const noexcept {
    const std::lock_guard lock(fMutex);
    // The table's own figure includes its sizeof, which is taken off here so that it is not
    // counted twice.
    return sizeof(*this) - sizeof(fTable) + fTable.MemoryBytes();
}

} // namespace vortelle

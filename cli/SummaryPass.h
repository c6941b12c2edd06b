#pragma once

// vortelle-cat --summary: the entries of a log at a level or above counted by
// their message's template, as the plain text streams through in pieces of
// any size, in memory bounded whatever the log (the table's bound, the
// pieces, and the first kMessageLineBytes of a line cut between pieces). The
// shape of head lines and the timestamps' form are learnt from the first
// bytes, as --level learns them.

#include "cli/PartThreads.h"
#include "crypto/SecureWipe.h"
#include "logcore/EntryShape.h"
#include "logcore/LineCursor.h"
#include "logcore/LogTime.h"
#include "logcore/MessageTemplate.h"
#include "logcore/TemplateTable.h"
#include "logcore/TemplateWalk.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vortelle {

class TSummaryPass {
public:
    // The bytes the shape of head lines and the timestamps' form are learnt
    // from before any line is counted.
    static constexpr std::size_t kDefaultLearnBytes = std::size_t{64} << 10;
    // A piece of at least this many bytes is shared out among the threads.
    static constexpr std::size_t kDefaultShareBytes = std::size_t{256} << 10;
    // The templates a part's table holds at most, and the parts of a piece:
    // the parts' tables then take a few MiB at most beside the log's (16
    // parts of 512 templates of up to kTemplateBytes), whatever the log.
    static constexpr std::size_t kPartTemplates = 512;
    static constexpr std::size_t kMostParts = 16;

    // Counts the entries at Least or above (Least is not None) into a table
    // of MaxTemplates templates. Once the heads are known, the lines of a
    // piece of ShareBytes or more are walked in parts on Threads threads
    // (the caller's among them), each part into a table of its own, and the
    // tables appended in order. BlockBytes: how far ahead line breaks are
    // marked at a time (TLineCursor). PartTemplates: the templates a part's
    // table holds at most; a part that meets more is walked on from there on
    // the caller's thread.
    explicit TSummaryPass(ELevel Least, std::size_t LearnBytes = kDefaultLearnBytes,
                          unsigned Threads = 1, std::size_t ShareBytes = kDefaultShareBytes,
                          std::size_t MaxTemplates = TTemplateTable::kDefaultMaxTemplates,
                          std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes,
                          std::size_t PartTemplates = kPartTemplates);
    // Ends the threads.
    ~TSummaryPass();
    TSummaryPass(const TSummaryPass&) = delete;
    TSummaryPass& operator=(const TSummaryPass&) = delete;

    // Takes the next bytes of the log. Throws std::bad_alloc.
    void Feed(std::span<const std::uint8_t> Piece);
    // The log ended: counts what is left (a last line without a break).
    void Finish();

    // The table so far (whole after Finish).
    const TTemplateTable& Table() const noexcept { return fTable; }
    // The lines counted so far.
    std::uint64_t Lines() const noexcept { return fLines; }
    // What the tables take in memory: the log's and its parts'.
    std::size_t MemoryBytes() const noexcept;
    // Whether the log's timestamps leave the date unsaid (times of day).
    bool UnsaidDate() const noexcept { return fForm.UnsaidDate(); }

private:
    void LearnFrom(std::span<const std::uint8_t> Bytes) noexcept;
    void Scan(std::span<const std::uint8_t> Bytes);
    // Walks the whole lines of Data[From, To) (To just after an LF) in parts
    // at once and appends their tables in order.
    void ScanShared(const std::uint8_t* Data, std::size_t From, std::size_t To);
    // Counts a whole line walked on the caller's thread.
    void CountLine(std::string_view Line);

    struct TPart {
        std::size_t Begin = 0;
        std::size_t End = 0;
        std::uint64_t Lines = 0;
        // Where its walk stopped: End, or the line after the one that filled
        // its table.
        std::size_t Stop = 0;
    };

    ELevel fLeast;
    std::size_t fLearnBytes;
    std::size_t fShareBytes;
    std::size_t fBlockBytes;
    std::size_t fPartTemplates;
    TEntryShape fShape;
    TTimeForm fForm;
    TTemplateTable fTable;
    TTemplateWalk fWalk;
    bool fLearning = true;
    // The first bytes of the log, while the shape is learnt from them.
    TWiped<std::string> fLearnt;
    // The start of a line that began in an earlier piece.
    TWiped<std::array<std::uint8_t, kMessageLineBytes>> fLine;
    std::size_t fLineSize = 0;
    bool fInLine = false;
    // The last line ended with a CR at the end of a piece: an LF that opens
    // the next piece belongs to its break.
    bool fAfterCR = false;
    std::uint64_t fLines = 0;
    // The walks, tables and bounds of the parts of a piece walked at once.
    const std::uint8_t* fSharedData = nullptr;
    std::vector<TPart> fParts;
    std::vector<std::unique_ptr<TTemplateWalk>> fPartWalks;
    std::vector<std::unique_ptr<TTemplateTable>> fPartTables;
    std::unique_ptr<TPartThreads> fThreads;
};

} // namespace vortelle

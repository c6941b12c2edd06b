#include "cli/SummaryPass.h"

#include "cli/PartThreads.h"
#include "logcore/LineBreaks.h"
#include "logcore/TemplateWalk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vortelle {

namespace {

std::string_view AsText(const std::uint8_t* Data, std::size_t Size) noexcept {
    return {reinterpret_cast<const char*>(Data), Size};
}

// The end of the last line of Data[From, To), To just after its LF: where
// its break starts.
std::size_t LastLineEnd(const std::uint8_t* Data, std::size_t From, std::size_t To) noexcept {
    const std::size_t end = To - 1;
    return end > From && Data[end - 1] == '\r' ? end - 1 : end;
}

// Where that line starts.
std::size_t LastLineStart(const std::uint8_t* Data, std::size_t From, std::size_t To) noexcept {
    std::size_t start = LastLineEnd(Data, From, To);
    while (start > From && Data[start - 1] != '\n' && Data[start - 1] != '\r') {
        --start;
    }
    return start;
}

// That line without its break.
std::string_view LastLine(const std::uint8_t* Data, std::size_t From, std::size_t To) noexcept {
    const std::size_t start = LastLineStart(Data, From, To);
    return AsText(Data + start, LastLineEnd(Data, From, To) - start);
}

} // namespace

TSummaryPass::TSummaryPass(ELevel Least, std::size_t LearnBytes, unsigned Threads,
                           std::size_t ShareBytes, std::size_t MaxTemplates, std::size_t BlockBytes,
                           std::size_t PartTemplates)
    : fLeast(Least), fLearnBytes(std::max<std::size_t>(LearnBytes, 1)),
      fShareBytes(std::max<std::size_t>(ShareBytes, 1)), fBlockBytes(BlockBytes),
      fPartTemplates(std::max<std::size_t>(PartTemplates, 1)), fTable(MaxTemplates),
      fWalk(fShape, fForm, Least) {
    // Reserved once: a string that grew would leave its old buffer unwiped.
    fLearnt->reserve(fLearnBytes);
    if (Threads >= 2) {
        fThreads = std::make_unique<TPartThreads>(Threads, [this](std::size_t Part) {
            TPart& part = fParts[Part];
            TTemplateTable& table = *fPartTables[Part];
            table.Clear();
            // A log's table that is full takes no further template: one it
            // does not know is counted as another message at once.
            const TTemplateWalk::TWalked walked = fPartWalks[Part]->Walk(
                fSharedData, part.Begin, part.End, part.End, 1, table, fBlockBytes,
                fTable.Full() ? &fTable : nullptr, fPartTemplates);
            // Parts are cut so that no head waits for its message past
            // one's end: one that does is counted by its category alone.
            fPartWalks[Part]->Flush(table, fTable.Full() ? &fTable : nullptr);
            part.Lines = walked.Lines;
            part.Stop = walked.End;
        });
    }
}

TSummaryPass::~TSummaryPass() = default;

std::size_t TSummaryPass::MemoryBytes() const noexcept {
    std::size_t bytes = fTable.MemoryBytes();
    for (const auto& table : fPartTables) {
        bytes += table->MemoryBytes();
    }
    return bytes;
}

void TSummaryPass::LearnFrom(std::span<const std::uint8_t> Bytes) noexcept {
    ForEachLineHead(Bytes, kLevelBytes, [this](const std::uint8_t* Head, std::size_t Length) {
        const std::string_view line = AsText(Head, Length);
        fShape.Learn(line);
        fForm.Learn(line);
    });
}

void TSummaryPass::Feed(std::span<const std::uint8_t> Piece) {
    if (!fLearning) {
        Scan(Piece);
        return;
    }
    if (fLearnt->empty() && Piece.size() >= fLearnBytes) {
        LearnFrom(Piece.first(fLearnBytes));
        fLearning = false;
        Scan(Piece);
        return;
    }
    const std::size_t taken = std::min(Piece.size(), fLearnBytes - fLearnt->size());
    fLearnt->append(reinterpret_cast<const char*>(Piece.data()), taken);
    if (fLearnt->size() < fLearnBytes) {
        return;
    }
    const std::span<const std::uint8_t> learnt(
        reinterpret_cast<const std::uint8_t*>(fLearnt->data()), fLearnt->size());
    LearnFrom(learnt);
    fLearning = false;
    Scan(learnt);
    fLearnt.Wipe();
    Scan(Piece.subspan(taken));
}

void TSummaryPass::Finish() {
    if (fLearning) {
        const std::span<const std::uint8_t> learnt(
            reinterpret_cast<const std::uint8_t*>(fLearnt->data()), fLearnt->size());
        LearnFrom(learnt);
        fLearning = false;
        Scan(learnt);
        fLearnt.Wipe();
    }
    if (fInLine) {
        CountLine(AsText(fLine->data(), fLineSize));
    }
    fWalk.Flush(fTable);
    fInLine = false;
    fLineSize = 0;
    fLine.Wipe();
}

void TSummaryPass::CountLine(std::string_view Line) {
    // A log whose first bytes show no head (a long banner) learns from the
    // lines that follow until one shows.
    if (!fShape.KnowsHeads()) {
        const std::string_view head = Line.substr(0, std::min(Line.size(), kLevelBytes));
        fShape.Learn(head);
        if (fForm.FormCount() == 0) {
            fForm.Learn(head);
        }
    }
    fWalk.Line(Line, ++fLines, fTable);
}

void TSummaryPass::ScanShared(const std::uint8_t* Data, std::size_t From, std::size_t To) {
    const std::size_t count = std::min<std::size_t>(
        {fThreads->Count() * 2, std::max<std::size_t>((To - From) / (fShareBytes / 4 + 1), 1),
         kMostParts});
    fSharedData = Data;
    fParts.clear();
    // Each part ends just after an LF, so that no break is cut.
    std::size_t begin = From;
    for (std::size_t k = 1; k <= count && begin < To; ++k) {
        std::size_t end = To;
        if (k < count) {
            const std::size_t nominal = std::max(begin, From + (To - From) * k / count);
            const void* lf = std::memchr(Data + nominal, '\n', To - nominal);
            end = lf == nullptr
                      ? To
                      : static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - Data) + 1;
            // A .NET console head's message is its next line: both in one part.
            while (end < To && TTemplateWalk::OpensConsoleEntry(LastLine(Data, begin, end))) {
                const void* next = std::memchr(Data + end, '\n', To - end);
                end =
                    next == nullptr
                        ? To
                        : static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - Data) +
                              1;
            }
        }
        fParts.push_back({begin, end, 0, end});
        begin = end;
    }
    while (fPartTables.size() < fParts.size()) {
        // A part's table never runs out of room: its walk stops once it holds
        // PartTemplates templates (after the message of a head waiting for
        // it, one more), so that no template of it goes to its other rows
        // that the log's table would keep.
        fPartTables.push_back(std::make_unique<TTemplateTable>(fPartTemplates + 1));
        fPartWalks.push_back(std::make_unique<TTemplateWalk>(fShape, fForm, fLeast));
    }
    fThreads->Run(fParts.size());
    for (std::size_t k = 0; k < fParts.size(); ++k) {
        const TPart& part = fParts[k];
        fTable.Append(*fPartTables[k], fLines);
        fLines += part.Lines;
        fPartTables[k]->Clear();
        // A part that met more templates than its table may hold is walked
        // on from where it stopped, here, in order.
        if (part.Stop < part.End) {
            fLines +=
                fWalk.Walk(Data, part.Stop, part.End, To, fLines + 1, fTable, fBlockBytes).Lines;
            fWalk.Flush(fTable);
        }
    }
}

void TSummaryPass::Scan(std::span<const std::uint8_t> Bytes) {
    const std::uint8_t* const data = Bytes.data();
    const std::size_t n = Bytes.size();
    std::size_t i = 0;
    if (n == 0) {
        return;
    }
    if (fAfterCR) {
        fAfterCR = false;
        if (data[0] == '\n') {
            i = 1;
        }
    }
    if (fInLine) {
        const std::size_t end = FindBreakByte(data, i, n);
        const std::size_t taken = std::min(end - i, kMessageLineBytes - fLineSize);
        std::memcpy(fLine->data() + fLineSize, data + i, taken);
        fLineSize += taken;
        if (end == n) {
            return;
        }
        fInLine = false;
        CountLine(AsText(fLine->data(), fLineSize));
        fLineSize = 0;
        i = end + 1;
        if (data[end] == '\r') {
            if (end + 1 == n) {
                fAfterCR = true;
            } else if (data[end + 1] == '\n') {
                ++i;
            }
        }
    }
    // Many whole lines, of a log whose heads are known: walked in parts at
    // once, appended in order, and the rest goes on from the last LF.
    // A head of the last piece waiting for its message takes the next line
    // first, here.
    while (fWalk.Waiting() && i < n) {
        const std::size_t end = FindBreakByte(data, i, n);
        if (end == n) {
            break;
        }
        std::size_t next = end + 1;
        if (data[end] == '\r' && next < n && data[next] == '\n') {
            ++next;
        }
        fLines += fWalk.Walk(data, i, next, n, fLines + 1, fTable, fBlockBytes).Lines;
        fAfterCR = next == n && data[end] == '\r';
        i = next;
    }
    if (fThreads && fShape.KnowsHeads() && i < n && n - i >= fShareBytes) {
        std::size_t last = n;
        while (last > i && data[last - 1] != '\n') {
            --last;
        }
        // A .NET console head whose message is in the rest is walked with it.
        if (last > i && TTemplateWalk::OpensConsoleEntry(LastLine(data, i, last))) {
            last = LastLineStart(data, i, last);
        }
        if (last - i >= fShareBytes) {
            ScanShared(data, i, last);
            i = last;
        }
    }
    // The whole lines left, and the start of the one that goes on in the
    // next piece, kept.
    std::size_t last = n;
    while (last > i && !IsBreakByte(data[last - 1])) {
        --last;
    }
    if (last > i) {
        if (fShape.KnowsHeads()) {
            fLines += fWalk.Walk(data, i, last, n, fLines + 1, fTable, fBlockBytes).Lines;
        } else {
            TLineCursor lines(data, i, last, n, fBlockBytes);
            TCursorLine line;
            while (lines.Next(line)) {
                CountLine(AsText(data + line.Start, line.End - line.Start));
            }
        }
        // A CR that ends the piece may pair with an LF that starts the next.
        fAfterCR = last == n && data[n - 1] == '\r';
    }
    if (last < n) {
        fInLine = true;
        fLineSize = std::min(n - last, kMessageLineBytes);
        std::memcpy(fLine->data(), data + last, fLineSize);
    }
}

} // namespace vortelle

#include "cli/LevelFilter.h"

#include "cli/PartThreads.h"
#include "logcore/LineBreaks.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace vortelle {

namespace {

std::string_view AsText(const std::uint8_t* Data, std::size_t Size) noexcept {
    return {reinterpret_cast<const char*>(Data), Size};
}

} // namespace

TLevelFilter::TLevelFilter(ELevel Least, std::size_t LearnBytes, unsigned Threads,
                           std::size_t ShareBytes, std::size_t BlockBytes)
    : fLeast(Least), fLearnBytes(std::max<std::size_t>(LearnBytes, 1)),
      fShareBytes(std::max<std::size_t>(ShareBytes, 1)), fBlockBytes(BlockBytes), fWalk(fShape) {
    // Reserved once: a string that grew would leave its old buffer unwiped.
    fLearnt->reserve(fLearnBytes);
    if (Threads >= 2) {
        fThreads =
            std::make_unique<TPartThreads>(Threads, [this](std::size_t Part) { WalkPart(Part); });
    }
}

TLevelFilter::~TLevelFilter() = default;

void TLevelFilter::WalkPart(std::size_t Index) noexcept {
    // Walked in locals of this thread, and only the outcome is stored beside
    // the other parts': the walk's state changes at every line.
    std::uint8_t* const data = fSharedData;
    TPart part = fParts[Index];
    TLevelWalk walk(fShape);
    std::size_t out = part.Begin;
    std::size_t leadEnd = part.Begin;
    // Each part ends just after an LF: every line in it has its break.
    TLineCursor lines(data, part.Begin, part.End, part.End, fBlockBytes);
    TCursorLine line;
    while (lines.Next(line)) {
        const std::size_t i = line.Start;
        const std::size_t to = line.Next;
        const ELevel level = walk.Next(AsText(data + i, line.End - i));
        if (!walk.SawHead()) {
            out = to;
            leadEnd = to;
        } else if (Keeps(level)) {
            if (out != i) {
                std::memmove(data + out, data + i, to - i);
            }
            out += to - i;
        }
    }
    part.LeadEnd = leadEnd;
    part.KeptEnd = out;
    part.SawHead = walk.SawHead();
    part.Level = walk.Level();
    fParts[Index] = part;
}

void TLevelFilter::ScanShared(std::uint8_t* Data, std::size_t From, std::size_t To,
                              const TWrite& Write) {
    const std::size_t count = std::min<std::size_t>(
        {fThreads->Count() * 4, std::max<std::size_t>((To - From) / (fShareBytes / 8 + 1), 1),
         kMaxParts});
    fSharedData = Data;
    // Each part ends just after an LF, so that no break is cut.
    std::size_t made = 0;
    std::size_t begin = From;
    for (std::size_t k = 1; k <= count && begin < To; ++k) {
        std::size_t end = To;
        if (k < count) {
            const std::size_t nominal = std::max(begin, From + (To - From) * k / count);
            const void* lf = std::memchr(Data + nominal, '\n', To - nominal);
            end = lf == nullptr
                      ? To
                      : static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - Data) + 1;
        }
        fParts[made++] = {begin, end, begin, begin, false, ELevel::None};
        begin = end;
    }
    fThreads->Run(made);
    // The lines that open a part belong to the entry the parts before it
    // end in.
    ELevel before = fWalk.Level();
    for (std::size_t k = 0; k < made; ++k) {
        const TPart& part = fParts[k];
        const std::size_t from = Keeps(before) ? part.Begin : part.LeadEnd;
        if (part.KeptEnd > from) {
            Write(std::span<const std::uint8_t>(Data + from, part.KeptEnd - from));
        }
        if (part.SawHead) {
            before = part.Level;
        }
    }
    fWalk = TLevelWalk(fShape, before);
    fLastKept = Keeps(before);
}

void TLevelFilter::LearnFrom(std::span<const std::uint8_t> Bytes) noexcept {
    ForEachLineHead(Bytes, kLevelBytes, [this](const std::uint8_t* Head, std::size_t Length) {
        fShape.Learn(AsText(Head, Length));
    });
}

void TLevelFilter::Feed(std::span<std::uint8_t> Piece, const TWrite& Write) {
    if (!fLearning) {
        Scan(Piece, Write);
        return;
    }
    if (fLearnt->empty() && Piece.size() >= fLearnBytes) {
        LearnFrom(Piece.first(fLearnBytes));
        fLearning = false;
        Scan(Piece, Write);
        return;
    }
    const std::size_t taken = std::min(Piece.size(), fLearnBytes - fLearnt->size());
    fLearnt->append(reinterpret_cast<const char*>(Piece.data()), taken);
    if (fLearnt->size() < fLearnBytes) {
        return;
    }
    std::span<std::uint8_t> learnt(reinterpret_cast<std::uint8_t*>(fLearnt->data()),
                                   fLearnt->size());
    LearnFrom(learnt);
    fLearning = false;
    Scan(learnt, Write);
    fLearnt.Wipe();
    Scan(Piece.subspan(taken), Write);
}

void TLevelFilter::Finish(const TWrite& Write) {
    if (fLearning) {
        std::span<std::uint8_t> learnt(reinterpret_cast<std::uint8_t*>(fLearnt->data()),
                                       fLearnt->size());
        LearnFrom(learnt);
        fLearning = false;
        Scan(learnt, Write);
        fLearnt.Wipe();
    }
    if (fInLine && !fDecided && Keeps(AsText(fHead->data(), fHeadSize))) {
        Write(std::span<const std::uint8_t>(fHead->data(), fHeadSize));
    }
    fInLine = false;
    fHeadSize = 0;
    SecureWipeObject(*fHead);
}

bool TLevelFilter::Keeps(std::string_view Line) noexcept {
    // A log whose first bytes show no head (a long banner) learns from the
    // lines that follow until one shows.
    if (!fShape.KnowsHeads()) {
        fShape.Learn(Line);
    }
    const ELevel level = fWalk.Next(Line);
    return level != ELevel::None && level >= fLeast;
}

void TLevelFilter::Scan(std::span<std::uint8_t> Bytes, const TWrite& Write) {
    std::uint8_t* const data = Bytes.data();
    const std::size_t n = Bytes.size();
    if (n == 0) {
        return;
    }
    // Kept bytes are moved down to data[flushed, out) and written at the end.
    std::size_t out = 0;
    std::size_t flushed = 0;
    const auto keep = [&](std::size_t From, std::size_t To) {
        if (out != From) {
            std::memmove(data + out, data + From, To - From);
        }
        out += To - From;
    };
    // The end of the break that starts at Break (< n).
    const auto breakEnd = [&](std::size_t Break) {
        if (data[Break] == '\r') {
            if (Break + 1 == n) {
                fAfterCR = true;
                return n;
            }
            return data[Break + 1] == '\n' ? Break + 2 : Break + 1;
        }
        return Break + 1;
    };

    std::size_t i = 0;
    if (fAfterCR) {
        fAfterCR = false;
        if (data[0] == '\n') {
            if (fLastKept) {
                keep(0, 1);
            }
            i = 1;
        }
    }
    if (fInLine) {
        const std::size_t end = FindBreakByte(data, i, n);
        if (!fDecided) {
            const std::size_t taken = std::min(end - i, kLevelBytes - fHeadSize);
            std::memcpy(fHead->data() + fHeadSize, data + i, taken);
            fHeadSize += taken;
            i += taken;
            if (fHeadSize == kLevelBytes || end < n) {
                fDecided = true;
                fKeep = Keeps(AsText(fHead->data(), fHeadSize));
                if (fKeep) {
                    Write(std::span<const std::uint8_t>(fHead->data(), fHeadSize));
                }
            }
        }
        if (fDecided) {
            const std::size_t to = end < n ? breakEnd(end) : n;
            if (fKeep) {
                keep(i, to);
            }
            i = to;
            if (end < n) {
                fLastKept = fKeep;
                fInLine = false;
                fDecided = false;
                fHeadSize = 0;
            }
        }
    }
    // Many whole lines, of a log whose heads are known: walked in parts at
    // once, written in order, and the rest goes on from the last LF.
    if (fThreads && fShape.KnowsHeads() && n - i >= fShareBytes) {
        std::size_t last = n;
        while (last > i && data[last - 1] != '\n') {
            --last;
        }
        if (last - i >= fShareBytes) {
            if (out > 0) {
                Write(std::span<const std::uint8_t>(data, out));
            }
            ScanShared(data, i, last, Write);
            i = last;
            out = last;
            flushed = last;
        }
    }
    TLineCursor lines(data, i, n, n, fBlockBytes);
    TCursorLine line;
    while (lines.Next(line)) {
        i = line.Start;
        const std::size_t end = line.End;
        if (end == n) {
            // A line that goes on in the next piece: decided now when its
            // start is all that is looked at, else once more of it came.
            fInLine = true;
            if (n - i >= kLevelBytes) {
                fDecided = true;
                fKeep = Keeps(AsText(data + i, kLevelBytes));
                if (fKeep) {
                    keep(i, n);
                }
            } else {
                fDecided = false;
                fHeadSize = n - i;
                std::memcpy(fHead->data(), data + i, fHeadSize);
            }
            break;
        }
        const bool kept = Keeps(AsText(data + i, end - i));
        const std::size_t to = line.Next;
        // A CR that ends the piece may pair with an LF that starts the next.
        fAfterCR = end + 1 == n && data[end] == '\r';
        if (kept) {
            keep(i, to);
        }
        fLastKept = kept;
    }
    if (out > flushed) {
        Write(std::span<const std::uint8_t>(data + flushed, out - flushed));
    }
}

} // namespace vortelle

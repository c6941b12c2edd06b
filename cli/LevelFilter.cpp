#include "cli/LevelFilter.h"

#include "logcore/LineBreaks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vortelle {

namespace {

std::string_view AsText(const std::uint8_t* Data, std::size_t Size) noexcept {
    return {reinterpret_cast<const char*>(Data), Size};
}

} // namespace

TLevelFilter::TLevelFilter(ELevel Least, std::size_t LearnBytes)
    : fLeast(Least), fLearnBytes(std::max<std::size_t>(LearnBytes, 1)), fWalk(fShape) {
    // Reserved once: a string that grew would leave its old buffer unwiped.
    fLearnt->reserve(fLearnBytes);
}

void TLevelFilter::LearnFrom(std::span<const std::uint8_t> Bytes) noexcept {
    std::size_t i = 0;
    while (i < Bytes.size()) {
        const std::size_t end = FindBreakByte(Bytes.data(), i, Bytes.size());
        fShape.Learn(AsText(Bytes.data() + i, std::min(end - i, kLevelBytes)));
        i = end + 1;
        if (end + 1 < Bytes.size() && Bytes[end] == '\r' && Bytes[end + 1] == '\n') {
            ++i;
        }
    }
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
    // Kept bytes are moved down to data[0, out) and written at the end.
    std::size_t out = 0;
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
    while (i < n) {
        const std::size_t end = FindBreakByte(data, i, n);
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
        const std::size_t to = breakEnd(end);
        if (kept) {
            keep(i, to);
        }
        fLastKept = kept;
        i = to;
    }
    if (out > 0) {
        Write(std::span<const std::uint8_t>(data, out));
    }
}

} // namespace vortelle

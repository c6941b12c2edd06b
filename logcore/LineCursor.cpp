/*
 * Sets up the line walk and refills its break masks a block at a time, whenever the header's
 * inline search runs past the marked bytes.
 */
#include "logcore/LineCursor.h"

#include "logcore/LineBreaks.h"

#include <algorithm>
#include <bit>

namespace vortelle {

// BlockBytes becomes whole mask words: 100 rounds down to 64, and 0 is raised to 64.
TLineCursor::TLineCursor(const std::uint8_t* Data, std::size_t From, std::size_t To,
                         std::size_t Readable, std::size_t BlockBytes) noexcept
    : fData(Data), fAt(From), fTo(To), fReadable(Readable),
      fBlockBytes(std::clamp<std::size_t>(BlockBytes / 64 * 64, 64, kMostBlockBytes)),
      fMarkedFrom(From), fMarkedTo(From) {}

void TLineCursor::Mark(std::size_t At) noexcept {
    const std::size_t size = std::min(fBlockBytes, fTo - At);
    // Bit 0 of fMasks[0] stands for At itself, which needs no alignment.
    MarkBreakEnds(fData + At, size, fReadable - At, fMasks.data());
    fMarkedFrom = At;
    fMarkedTo = At + size;
}

} // namespace vortelle

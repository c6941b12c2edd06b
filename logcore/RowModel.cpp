/*
 * Keeps the row at the top of a scrolled log and converts between it and the integer scroll bar.
 * Scrolling calls work out a target from the paragraph layout that fSource gives and hand it to
 * SetTop, which limits it to the log's last screen. That limit, EndTop(), is found by walking up
 * from the last row and kept until the room, the layout or the log changes. The bar side works in
 * bytes shifted right by fShift.
 */
#include "logcore/RowModel.h"

#include <algorithm>

namespace vortelle {

namespace {

// Heights are summed from font metrics: a row that fills the room to within
// this still counts as whole.
constexpr double kHeightSlack = 0.001;

} // namespace

void TRowModel::Open(std::uint64_t Size) noexcept {
    Close();
    fOpen = true;
    fSize = Size;
    // A size of 3 * 2^30 is still above the limit after one shift and fits after two, so one bar
    // value then stands for 4 bytes.
    while ((Size >> fShift) > kMaxBarValue) {
        ++fShift;
    }
}

void TRowModel::Close() noexcept {
    fOpen = false;
    fSize = 0;
    fShift = 0;
    fTop = {};
    fEndTop.reset();
}

// The top itself is not moved here: it may lie beyond the new EndTop() until the next SetTop.
void TRowModel::SetRoom(double Room) noexcept {
    if (Room != fRoom) {
        fRoom = Room;
        fEndTop.reset();
    }
}

void TRowModel::SetTop(TRowPos Top) {
    if (!fOpen) {
        return;
    }
    Top.Row = std::clamp(Top.Row, 0, fSource.ParagraphRows(Top.Paragraph).Rows - 1);
    // Assigned last, so a source that throws leaves the old top in place.
    fTop = std::min(Top, EndTop());
}

void TRowModel::ScrollRows(std::int64_t Rows) {
    if (fOpen) {
        SetTop(MoveRows(fTop, Rows));
    }
}

void TRowModel::ScrollToEnd() {
    if (fOpen) {
        SetTop(EndTop());
    }
}

bool TRowModel::EnsureVisible(TRowPos Row) {
    if (!fOpen) {
        return false;
    }
    if (Row < fTop) {
        SetTop(Row);
        return true;
    }
    const TRowPos top = TopWithRowAtBottom(Row);
    // A top further down than the present one means that Row is below the screen or cut off at its
    // bottom.
    if (top > fTop) {
        SetTop(top);
        return true;
    }
    return false;
}

TRowPos TRowModel::MoveRows(TRowPos From, std::int64_t Rows) const {
    if (!fOpen) {
        return From;
    }
    while (Rows > 0) {
        const TParagraphRows paragraph = fSource.ParagraphRows(From.Paragraph);
        // Written so that no count of rows, however large, overflows.
        if (Rows < paragraph.Rows - From.Row) {
            From.Row += static_cast<int>(Rows);
            break;
        }
        if (paragraph.Last) {
            From.Row = paragraph.Rows - 1;
            break;
        }
        // From row 1 of 3, moving 4 rows down uses 2 to reach the next paragraph's first row and
        // leaves 2.
        Rows -= paragraph.Rows - From.Row;
        From = {paragraph.Next, 0};
    }
    while (Rows < 0) {
        if (From.Row + Rows >= 0) {
            From.Row += static_cast<int>(Rows);
            break;
        }
        if (From.Paragraph == 0) {
            From.Row = 0;
            break;
        }
        // From row 1, moving 3 rows up uses 2 to reach the last row of the paragraph before and
        // leaves 1.
        Rows += From.Row + 1;
        From.Paragraph = fSource.ParagraphStartAt(From.Paragraph - 1);
        From.Row = fSource.ParagraphRows(From.Paragraph).Rows - 1;
    }
    return From;
}

// Row itself is returned when it alone is taller than the room.
TRowPos TRowModel::TopWithRowAtBottom(TRowPos Row) const {
    if (!fOpen) {
        return Row;
    }
    double used = fSource.RowHeight(Row);
    TRowPos top = Row;
    for (;;) {
        const TRowPos above = MoveRows(top, -1);
        if (above == top) {
            break;
        }
        const double height = fSource.RowHeight(above);
        if (used + height > fRoom + kHeightSlack) {
            break;
        }
        used += height;
        top = above;
    }
    return top;
}

TRowPos TRowModel::EndTop() const {
    if (!fOpen) {
        return {};
    }
    if (!fEndTop) {
        const std::uint64_t last = fSource.ParagraphStartAt(fSize);
        fEndTop = TopWithRowAtBottom({last, fSource.ParagraphRows(last).Rows - 1});
    }
    return *fEndTop;
}

int TRowModel::BarMaximum() const noexcept {
    return static_cast<int>(fSize >> fShift);
}

int TRowModel::BarValueAt(std::uint64_t Offset) const noexcept {
    return static_cast<int>(std::min(Offset, fSize) >> fShift);
}

int TRowModel::BarValue() const {
    if (!fOpen) {
        return 0;
    }
    const int maximum = BarMaximum();
    // Tested first, so a log that fits on one screen stands at the maximum too.
    if (fTop == EndTop()) {
        return maximum;
    }
    const TParagraphRows paragraph = fSource.ParagraphRows(fTop.Paragraph);
    const std::uint64_t span = paragraph.Next - paragraph.Start;
    // Row 2 of 3 in a paragraph of 600 bytes at 1000 gives byte 1400.
    const std::uint64_t byte = fTop.Paragraph + span * static_cast<std::uint64_t>(fTop.Row) /
                                                    static_cast<std::uint64_t>(paragraph.Rows);
    return std::min(static_cast<int>(byte >> fShift), std::max(0, maximum - 1));
}

int TRowModel::BarPageStep(int PageRows) const noexcept {
    const std::uint64_t bytes = kBytesPerRowEstimate * static_cast<std::uint64_t>(PageRows);
    return std::max(1, static_cast<int>(bytes >> fShift));
}

TRowPos TRowModel::TopAtBarValue(int Value) const {
    if (!fOpen) {
        return {};
    }
    if (Value >= BarMaximum()) {
        return EndTop();
    }
    const std::uint64_t byte = static_cast<std::uint64_t>(std::max(0, Value)) << fShift;
    const std::uint64_t start = fSource.ParagraphStartAt(byte);
    const TParagraphRows paragraph = fSource.ParagraphRows(start);
    // At least 1, so that an empty paragraph does not divide by zero.
    const std::uint64_t span = std::max<std::uint64_t>(1, paragraph.Next - start);
    return {start,
            static_cast<int>(static_cast<std::uint64_t>(paragraph.Rows) * (byte - start) / span)};
}

} // namespace vortelle

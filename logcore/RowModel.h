#pragma once

// The rows of a large log as a view scrolls them, and the vertical scroll
// bar's integer range over them. Standard library only: any front-end that
// can lay out a paragraph can drive it.
//
// A row is named by the paragraph that holds it (the byte the paragraph
// starts at) and its index among the paragraph's rows, so a log may have more
// rows than any integer counts, and only the paragraphs near the rows asked
// for are ever laid out. The scroll bar counts bytes of the log (scaled down
// to fit its int range), so it is exact from the first screen on and needs no
// row count of what is not laid out: a bar value is the byte the top row
// starts in, a row's byte is estimated from its share of its paragraph's
// rows, and a page of the bar from a typical row length. While no log is open
// nothing moves and the source is never asked.

#include <compare>
#include <cstdint>
#include <optional>

namespace vortelle {

// A row of the log: the paragraph that starts at byte Paragraph, and the row
// Row of its layout.
struct TRowPos {
    std::uint64_t Paragraph = 0;
    int Row = 0;
    friend auto operator<=>(const TRowPos&, const TRowPos&) = default;
};

// A paragraph as the row model sees it: bytes [Start, Next) of the log, laid
// out in Rows rows (at least one). The last paragraph has Last set and ends
// at the log's size.
struct TParagraphRows {
    std::uint64_t Start = 0;
    std::uint64_t Next = 0;
    bool Last = true;
    int Rows = 1;
};

// What the row model learns from the layout. Each function may throw (the
// log could not be read); the model is then left as it was.
class TRowSource {
public:
    virtual ~TRowSource() = default;
    // The paragraph that starts at the paragraph boundary Start.
    virtual TParagraphRows ParagraphRows(std::uint64_t Start) const = 0;
    // The start of the paragraph that holds byte Offset; for Offset == the
    // log's size, the start of the last paragraph.
    virtual std::uint64_t ParagraphStartAt(std::uint64_t Offset) const = 0;
    // The height of Row as laid out, in the unit of the model's room.
    virtual double RowHeight(TRowPos Row) const = 0;

protected:
    TRowSource() = default;
    TRowSource(const TRowSource&) = default;
    TRowSource& operator=(const TRowSource&) = default;
};

class TRowModel {
public:
    // The scroll bar's maximum never exceeds this, whatever the log's size.
    static constexpr std::uint64_t kMaxBarValue = std::uint64_t{1} << 30;
    // The bytes a row is taken to hold for the bar's page step.
    static constexpr std::uint64_t kBytesPerRowEstimate = 100;

    // Source must outlive the model.
    explicit TRowModel(const TRowSource& Source) noexcept : fSource(Source) {}

    // Takes a log of Size bytes, its first row at the top; nothing is laid
    // out yet, SetTop({}) puts the top in place.
    void Open(std::uint64_t Size) noexcept;
    // Forgets the log and its rows; the room stays.
    void Close() noexcept;
    bool IsOpen() const noexcept { return fOpen; }
    // The layout changed (other width or font): what was derived from the
    // rows is worked out again when next needed.
    void LayoutChanged() noexcept { fEndTop.reset(); }
    // The height the rows of a screen fill, in the unit of the row heights.
    void SetRoom(double Room) noexcept;

    // The row shown at the top.
    TRowPos Top() const noexcept { return fTop; }
    // Puts the top at Top, its row clamped into its paragraph and the top no
    // further than EndTop().
    void SetTop(TRowPos Top);
    // Moves the top by Rows rows (negative: up), stopping at either end.
    void ScrollRows(std::int64_t Rows);
    void ScrollToStart() { SetTop({}); }
    void ScrollToEnd();
    // Scrolls as little as shows Row whole: to the top when it is above the
    // screen, to the bottom when below it. False when Row was shown already
    // and the top was left alone.
    bool EnsureVisible(TRowPos Row);

    // The row Rows rows after From (before it when negative), or the first or
    // last row of the log when it has fewer.
    TRowPos MoveRows(TRowPos From, std::int64_t Rows) const;
    // The top row that puts Row on the last row of the room it fills whole.
    // Rows are as tall as their fonts make them, so the walk up adds the real
    // heights.
    TRowPos TopWithRowAtBottom(TRowPos Row) const;
    // The top row that shows the last row of the log at the bottom.
    TRowPos EndTop() const;

    // The scroll bar's range is [0, BarMaximum()]: the log's size, divided
    // by two until it is at most kMaxBarValue.
    int BarMaximum() const noexcept;
    // The bar value of the top: the byte the top row starts in, scaled. Only
    // the end of the log gives the maximum, so the bar shows when it is
    // reached.
    int BarValue() const;
    // The bar value of byte Offset: where the bar stands when the row that
    // starts at Offset is at the top (but for the rows of the last screen,
    // which the top never reaches).
    int BarValueAt(std::uint64_t Offset) const noexcept;
    // The bar's page step for a screen of PageRows rows.
    int BarPageStep(int PageRows) const noexcept;
    // The top row a bar value puts on screen: the row that holds the byte
    // Value stands for; the maximum (or above) gives EndTop(), 0 (or below)
    // the first row.
    TRowPos TopAtBarValue(int Value) const;

private:
    const TRowSource& fSource;
    bool fOpen = false;
    std::uint64_t fSize = 0;
    // Log bytes per bar value, as a shift.
    int fShift = 0;
    double fRoom = 0;
    TRowPos fTop;
    mutable std::optional<TRowPos> fEndTop;
};

} // namespace vortelle

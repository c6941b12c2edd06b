#pragma once

// A pane of the main window that shows a log in rows: the large view and the
// filtered view are both one, so that each toolkit has a single pane widget
// that drives either. The widget turns its events into these calls, paints
// the rows, badges, caret and scroll bars the model says, and is the model's
// TPaneHost; what a pane tells the rest of the window (a find ended, a line
// was chosen, the log changed on disk) goes to the main window's model, not
// to the widget.

#include "crypto/SecureWipe.h"
#include "logcore/LineLevel.h"
#include "view/HighlightRules.h"
#include "view/ParagraphCache.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle {

class TRulerModel;

// What a pane's model asks of the widget that shows it. Calls come on the
// window's thread, inside the model's entry points.
class TPaneHost {
public:
    virtual ~TPaneHost() = default;
    // The pane should be painted again: when the window gets to it, or now
    // (Now: before a message box can cover it).
    virtual void Redraw(bool Now) = 0;
    // The bars changed (BarMaximum(), BarValue(), BarPageStep() and the
    // Across ones): the scroll bars should show them.
    virtual void BarChanged() = 0;
    // Puts Text on the clipboard; lines are joined by "\n". The model wipes
    // Text after the call: what the clipboard keeps is its own copy.
    virtual void PutOnClipboard(std::u16string_view Text) = 0;
    // Runs Step once the current event is over (a queued call, a posted
    // message); an exception it throws goes to the window's error box.
    virtual void Post(std::function<void()> Step) = 0;
    // The timer that calls Poll() every TPaneModel::kPollMs, started (On)
    // or stopped.
    virtual void SetPolling(bool On) = 0;

protected:
    TPaneHost() = default;
    TPaneHost(const TPaneHost&) = default;
    TPaneHost& operator=(const TPaneHost&) = default;
};

// The keys a pane acts on, whatever the toolkit calls them.
enum class EViewKey {
    Home,
    End,
    Up,
    Down,
    PageUp,
    PageDown,
    Left,
    Right,
    Enter,
    Escape,
    Copy,
    SelectAll,
    // F8: to the next entry at error or above (Shift: the previous one;
    // Control: at warning or above), its head line selected.
    NextError,
    // Ctrl+F2, Ctrl+M: marks the caret's line, or every line of the
    // selection (unmarks them when all were marked).
    Mark,
    // F2: to the next marked line (Shift: the previous one), selected.
    NextMark,
    // Ctrl+Shift+C: the marked lines onto the clipboard, each led by its
    // number ("123: text").
    CopyMarked
};

// What a scroll bar's arrows, trough and ends ask for (on the horizontal bar
// RowUp and RowDown are a step left and right).
enum class EBarAction { RowUp, RowDown, PageUp, PageDown, ToStart, ToEnd };

// The rows a bar's arrow or trough moves by, Page rows a page (up negative);
// nullopt for the ends.
constexpr std::optional<std::int64_t> BarActionRows(EBarAction Action, std::int64_t Page) noexcept {
    switch (Action) {
    case EBarAction::RowUp:
        return -1;
    case EBarAction::RowDown:
        return 1;
    case EBarAction::PageUp:
        return -Page;
    case EBarAction::PageDown:
        return Page;
    default:
        return std::nullopt;
    }
}

// A row of the pane as the window paints it: row Row.Row of the laid-out
// paragraph Row.Laid with its top at Row.Top and its text starting at x ==
// Left; the paragraph's columns [SelectedFrom, SelectedTo) are selected, and
// the caret stands before column Caret when given. A row selected whole
// (WholeRow) has the selection's background across the pane; the current
// row of a pane without a caret (Current) is framed while the pane has the
// focus.
struct TPaintRow {
    TScreenRow Row;
    // The level of the entry the row belongs to, which its text is drawn in
    // the colour of (None: the plain text colour).
    ELevel Level = ELevel::None;
    // The highlight rules' colours over the row's columns (the paragraph's
    // columns from the row's start to the next row's), drawn over the
    // level's colour; in order, none overlapping.
    std::vector<TColourRun> Colours;
    // The row's line is marked: drawn over kMarkTint (the selection's
    // background wins), in TLevelPalette::MarkedText.
    bool Marked = false;
    // A row of context around what a filter keeps, or a separator: its
    // text drawn faded (FadedText), the level's colour kept.
    bool Context = false;
    double Left = 0;
    std::ptrdiff_t SelectedFrom = 0;
    std::ptrdiff_t SelectedTo = 0;
    std::optional<std::ptrdiff_t> Caret;
    bool WholeRow = false;
    bool Current = false;
};

// The badges' box: the padding around a badge's text, and the gap to the
// pane's corner and between two badges.
inline constexpr int kBadgePadX = 6;
inline constexpr int kBadgePadY = 3;
inline constexpr int kBadgeGap = 4;

class TPaneModel {
public:
    // The interval of the host's timer.
    static constexpr int kPollMs = 30;

    virtual ~TPaneModel() = default;

    // The text area: the pane's Width and Height, the text MarginX from the
    // left and right edges and MarginY from the top and bottom. Lays out
    // again, the top row kept.
    virtual void SetViewport(double Width, double Height, double MarginX, double MarginY) = 0;
    // The shaper's font changed: lays out again, the top row kept.
    virtual void LayoutChanged() = 0;
    virtual bool IsOpen() const noexcept = 0;

    // ---- What the window paints
    // The rows on screen, top to bottom (the caret only when Focused).
    virtual std::vector<TPaintRow> PaintRows(bool Focused) = 0;
    // The rows on screen as their text.
    virtual std::vector<std::u16string> VisibleRows() = 0;
    // The badges, top to bottom, each a box at the pane's upper right corner
    // (a badge's text may hold "\n"); none when there is nothing to say.
    virtual std::vector<std::u16string> Badges() const = 0;
    // The vertical bar: its range [0, BarMaximum()], value and page step.
    virtual int BarMaximum() const = 0;
    virtual int BarValue() const = 0;
    virtual int BarPageStep() const = 0;
    // The horizontal bar of a pane whose rows do not wrap, in the toolkit's
    // unit: its range [0, AcrossMaximum()] (0: no bar), value, page and step.
    virtual int AcrossMaximum() const { return 0; }
    virtual int AcrossValue() const { return 0; }
    virtual int AcrossPageStep() const { return 1; }
    virtual int AcrossStep() const { return 1; }

    // ---- Input; each returns whether it acted
    // Shift extends the selection, Control moves by words or to the ends.
    // False when the pane did nothing with the key (Esc with nothing to
    // stop), so that the window's key goes on to the owner.
    virtual bool Key(EViewKey Key, bool Shift, bool Control) = 0;
    // Whether Key would be the pane's now (a dialog-like window asks before
    // it takes Esc or Enter for itself).
    virtual bool Wants(EViewKey Key) const = 0;
    // The left button pressed at (X, Y) of the pane (Shift extends); a
    // double-click; the pointer moved to (X, Y) with the button held (above
    // or below the pane it scrolls a row per call: a window calls it again on
    // a timer while the pointer is held there); the button released.
    virtual void Press(double X, double Y, bool Shift) = 0;
    virtual void DoubleClick(double X, double Y) = 0;
    virtual void Drag(double X, double Y) = 0;
    virtual void Release() noexcept = 0;
    virtual bool Dragging() const noexcept = 0;
    // A wheel turned by Delta (120 a notch, up positive), each notch scrolling
    // LinesPerNotch rows, or a page when LinesPerNotch is negative.
    virtual void Wheel(int Delta, int LinesPerNotch) = 0;
    virtual void BarAction(EBarAction Action) = 0;
    // The bar was dragged to Value.
    virtual void BarMoved(int Value) = 0;
    virtual void AcrossAction(EBarAction /*Action*/) {}
    virtual void AcrossMoved(int /*Value*/) {}
    // The overview ruler beside the vertical bar, which the widget shows in
    // a strip of kRulerWidth at its right edge; none for a pane without one.
    virtual TRulerModel* Ruler() noexcept { return nullptr; }
    // The host's timer.
    virtual void Poll() = 0;

protected:
    TPaneModel() = default;
    TPaneModel(const TPaneModel&) = default;
    TPaneModel& operator=(const TPaneModel&) = default;
};

} // namespace vortelle

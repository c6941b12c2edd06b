#pragma once

// The memo on Windows: a rich edit control (Msftedit.dll) that shows a log's
// text, stays editable and takes pasted text as plain text, and colours its
// lines by their entries' levels (TMemoLevels) only as rows come on screen:
// colouring the whole of a long text takes seconds. The colouring goes
// through the Text Object Model, so it moves neither the selection nor the
// scroll position, is not undone by Undo and leaves the modified flag and
// the window's EN_CHANGE handling alone. Positions are the memo's, one unit
// per line break, as the control counts them.
//
// The memo keeps the user's marked lines by their indexes and carries them
// through each edit, told from its text before and after (MarksAfterEdit,
// hinted by the selection the edit replaced). A marked line is drawn on the
// mark tint: its characters take the tint as their background, and after
// each paint the rest of its rows' width is tinted too. The highlight rules
// colour over the level colours, with them, as rows come on screen. An
// overview ruler (TMemoRuler in a TRulerStrip, a child window at the right
// of the control, kept clear of the text by the control's right margin)
// stands for the whole text; the right button gives the edit control's
// menu (Undo, Cut, Copy, Paste, Delete, Select All).

#include "crypto/SecureWipe.h"
#include "view/HighlightRules.h"
#include "view/MemoLevels.h"
#include "view/MemoRuler.h"
#include "win/RulerStrip.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

struct ITextDocument;

namespace vortelle {

class TRichMemo final : public TMemoRulerHost {
public:
    // Lines deleted at a time when a text is emptied.
    static constexpr std::size_t kEmptyLines = 128;
    // The lines whose places the ruler asks of the control, at most, to
    // place a tick between them.
    static constexpr std::size_t kRulerSamples = 64;
    // The longest the colouring holds the window at a time.
    static constexpr std::chrono::milliseconds kColourSlice{40};
    // The commands of the right button's menu, as an edit control's.
    enum EMenuCommand : UINT {
        kMenuUndo = 1,
        kMenuCut,
        kMenuCopy,
        kMenuPaste,
        kMenuDelete,
        kMenuSelectAll
    };

    // Makes the control, a child of Parent with the control id Id and the
    // window styles Style and ExStyle (ES_DISABLENOSCROLL added), in rich
    // text mode with no limit on its text but memory. Throws Exception when
    // it cannot be made. A text is emptied EmptyLines lines at a time; the
    // ruler places a tick within a line by RulerSamples lines' places; the
    // colouring goes on for ColourSlice at a time (at least one stretch).
    TRichMemo(HWND Parent, int Id, DWORD Style, DWORD ExStyle, std::size_t EmptyLines = kEmptyLines,
              std::size_t RulerSamples = kRulerSamples,
              std::chrono::milliseconds ColourSlice = kColourSlice);
    ~TRichMemo() override;
    TRichMemo(const TRichMemo&) = delete;
    TRichMemo& operator=(const TRichMemo&) = delete;

    HWND Handle() const noexcept { return fMemo; }

    // Shows Shown ("\n" breaks) in the plain colour with its rows on screen
    // coloured, the undo history, the modified flag and the marks cleared;
    // nothing when the control shows it already. Whether the text changed.
    // Throws std::bad_alloc.
    bool SetText(std::u16string_view Shown);
    // The text shown, "\n" breaks. Throws std::bad_alloc.
    TWiped<std::u16string> Text() const;
    std::pair<std::size_t, std::size_t> Selection() const noexcept;
    void Select(std::size_t First, std::size_t Last) noexcept;

    // The control's EN_CHANGE: whether it came from a user's edit (not from
    // SetText or the colouring). The marks move with the edit; the lines are
    // walked again when next painted. Throws std::bad_alloc.
    bool Edited();
    // Gives the rows on screen their levels' colours, the rules' over them
    // and the marked lines' tint, where they have not got them yet (walking
    // the lines again first after an edit). Throws std::bad_alloc.
    void ColourScreen();
    // Stretches of screens shown are still to be coloured, a slice at a
    // time on a timer.
    bool Colouring() const noexcept { return !fPending.empty(); }

    // The marked lines (indexes from 0, ascending); marks (Marked) or
    // unmarks the lines Lines (those past the last line are left alone).
    const std::vector<std::uint64_t>& Marks() const noexcept { return fMarks; }
    void SetMarked(std::span<const std::uint64_t> Lines, bool Marked);
    // Colours the lines by Rules (null: none) from now on: when they differ
    // from the last ones, the text is coloured anew as it comes on screen.
    void SetRules(std::shared_ptr<const THighlightRules> Rules);

    TMemoRuler& Ruler() noexcept { return fRuler; }
    HWND RulerHandle() const noexcept { return fStrip->Handle(); }
    // The ruler's ticks changed (a count found more matches): it is painted
    // again.
    void RulerChanged() noexcept { fStrip->Redraw(); }

    // The right button's menu as it would show now, each command enabled as
    // an edit control enables it; the caller destroys it. Runs one of its
    // commands (Paste as plain text).
    HMENU MakeContextMenu() const;
    void RunMenuCommand(UINT Command);

    // TMemoRulerHost
    TRulerBar MemoBar() const override;
    double MemoRowOf(std::size_t Unit) const override;
    void ScrollMemoTo(int Value) override;
    std::size_t MemoLineFrom(std::size_t First, std::size_t End, ETick Kind) const override;

private:
    static LRESULT CALLBACK MemoProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam,
                                     UINT_PTR Id, DWORD_PTR Self) noexcept;
    // The text as the control holds it: one CR per break. Throws
    // std::bad_alloc.
    TWiped<std::u16string> RichText() const;
    // Units [First, Last) of the screen's rows.
    std::pair<std::size_t, std::size_t> ScreenRange() const noexcept;
    // fText became the control's text: where its lines start.
    void FindLineStarts();
    // Walks the lines' levels again after an edit and tells the ruler.
    void Refresh();
    // The ruler gets the text's length, its lines' levels and marks.
    void TellRuler();
    // Every unit is to be coloured again as it comes on screen.
    void ColourAnew();
    // Colours the stretches waiting, for one slice.
    void ColourPending();
    // The line holding unit At.
    std::size_t LineOf(std::size_t At) const noexcept;
    bool LineMarked(std::size_t Line) const noexcept;
    // The bar value with line Line's start at the top, asked of the control
    // once a layout.
    double LineTop(std::size_t Line) const;
    // The y of unit At in the control's client area.
    LONG TopOf(std::size_t At) const noexcept;
    // After a paint: the marked lines' rows on screen tinted across the
    // width, where the control left its background.
    void TintMarkedRows() const;
    // The strip at the right edge and the text's right margin beside it.
    void PlaceRuler();
    void ShowContextMenu(LPARAM At);

    HWND fMemo = nullptr;
    ITextDocument* fDocument = nullptr;
    std::size_t fEmptyLines;
    std::chrono::milliseconds fColourSlice;
    // A stretch to colour, and those waiting, in order.
    struct TSpan {
        std::size_t First = 0;
        std::size_t Last = 0;
        long Fore = 0;
        std::optional<long> Back;
    };
    std::vector<TSpan> fPending;
    TMemoLevels fLevels;
    // The text as the control holds it since its last change, where its
    // lines start, and the marked ones.
    TWiped<std::u16string> fText;
    std::vector<std::size_t> fStarts;
    std::vector<std::uint64_t> fMarks;
    // Lines were marked since the text was set: the colouring sets the
    // characters' background too.
    bool fTinted = false;
    std::shared_ptr<const THighlightRules> fRules;
    TMemoRuler fRuler{*this};
    std::unique_ptr<TRulerStrip> fStrip;
    // The bar value of each line's start asked so far this layout (-1: not
    // yet), and every how many lines one is asked to place a tick in a line.
    std::size_t fRulerSamples;
    std::size_t fRulerStep = 1;
    mutable std::vector<double> fLineTops;
    POINT fPainted{-1, -1};
    // Where the edit the control makes now began (the selection it replaces,
    // the unit a backspace deletes); none for edits that are not at the
    // selection (undo, redo, a drop).
    std::optional<std::size_t> fEditAt;
    int fDepth = 0;
    // The lines are to be walked again: the text was edited.
    bool fStale = false;
    // SetText or the colouring changes the control now: its EN_CHANGE is
    // no user's edit.
    bool fOwnChange = false;
};

} // namespace vortelle

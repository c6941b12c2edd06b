#pragma once

// The memo on Windows: a rich edit control (Msftedit.dll) that shows a log's
// text, stays editable and takes pasted text as plain text, and colours its
// lines by their entries' levels (TMemoLevels) only as rows come on screen:
// colouring the whole of a long text takes seconds. The colouring goes
// through the Text Object Model, so it moves neither the selection nor the
// scroll position, is not undone by Undo and leaves the modified flag and
// the window's EN_CHANGE handling alone. Positions are the memo's, one unit
// per line break, as the control counts them.

#include "crypto/SecureWipe.h"
#include "view/MemoLevels.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

struct ITextDocument;

namespace vortelle {

class TRichMemo final {
public:
    // Lines deleted at a time when a text is emptied.
    static constexpr std::size_t kEmptyLines = 128;

    // Makes the control, a child of Parent with the control id Id and the
    // window styles Style and ExStyle (ES_DISABLENOSCROLL added), in rich
    // text mode with no limit on its text but memory. Throws Exception when
    // it cannot be made. A text is emptied EmptyLines lines at a time.
    TRichMemo(HWND Parent, int Id, DWORD Style, DWORD ExStyle,
              std::size_t EmptyLines = kEmptyLines);
    ~TRichMemo();
    TRichMemo(const TRichMemo&) = delete;
    TRichMemo& operator=(const TRichMemo&) = delete;

    HWND Handle() const noexcept { return fMemo; }

    // Shows Shown ("\n" breaks) in the plain colour with its rows on screen
    // coloured, the undo history and the modified flag cleared; nothing when
    // the control shows it already. Whether the text changed. Throws
    // std::bad_alloc.
    bool SetText(std::u16string_view Shown);
    // The text shown, "\n" breaks. Throws std::bad_alloc.
    TWiped<std::u16string> Text() const;
    std::pair<std::size_t, std::size_t> Selection() const noexcept;
    void Select(std::size_t First, std::size_t Last) noexcept;

    // The control's EN_CHANGE: whether it came from a user's edit (not from
    // SetText or the colouring). The lines are walked again when next
    // painted.
    bool Edited() noexcept;
    // Gives the rows on screen their levels' colours where they have not
    // got them yet (walking the lines again first after an edit).
    void ColourScreen();

private:
    static LRESULT CALLBACK MemoProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam,
                                     UINT_PTR Id, DWORD_PTR Self) noexcept;
    // The text as the control holds it: one CR per break. Throws
    // std::bad_alloc.
    TWiped<std::u16string> RichText() const;
    // Units [First, Last) of the screen's rows.
    std::pair<std::size_t, std::size_t> ScreenRange() const noexcept;

    HWND fMemo = nullptr;
    ITextDocument* fDocument = nullptr;
    std::size_t fEmptyLines;
    TMemoLevels fLevels;
    // The lines are to be walked again: the text was edited.
    bool fStale = false;
    // SetText or the colouring changes the control now: its EN_CHANGE is
    // no user's edit.
    bool fOwnChange = false;
};

} // namespace vortelle

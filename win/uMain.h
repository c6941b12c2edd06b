#pragma once

// The main window on Windows: one View button and the edit control that shows
// a decrypted log, the large view that takes the edit's place for logs too
// large for it, the not-text notice and the system's Find dialog. Every
// message comes in through a procedure that catches at its entry (Guarded);
// an error goes to ShowErrorBox and the window runs on.

#include "logcore/LogText.h"
#include "logcore/RepeatedBlocks.h"
#include "win/LargeLogView.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commdlg.h>

// The system's FindText macro would rename logcore's FindText; the Find
// dialog is called by its Unicode name, FindTextW.
#undef FindText

namespace vortelle {

class TfrmMain {
public:
    // The main window's class.
    static constexpr const wchar_t* kClassName = L"VortelleMainWindow";
    // Control ids of the children.
    static constexpr int kViewId = 101;
    static constexpr int kLogId = 102;
    static constexpr int kLargeViewId = 103;
    static constexpr int kNoticeId = 104;

    // What the edit control takes: the whole text (line breaks counted as
    // the one unit ReadMemoText gives; the edit holds them as CR LF), its
    // lines, and its longest line in UTF-16 units; larger logs go to the
    // large view. No larger than the Qt memo's limits (app/uMain.h).
    // Measured under wine 8.0 only, not on Windows itself, whose edit control
    // is much faster: the time from the View dialog's OK until the edit
    // answers with the text set, less the 2.06 s a two-byte log takes (the
    // dialog closing, the open, the decryption), with the Qt limits built in:
    //   text:  1 MiB of 80-unit lines 0.36 s, 2 MiB of 100-unit lines 0.66 s;
    //   lines: 25,000 empty lines 0.01 s;
    //   line:  one line (no spaces) of 8 Ki units 0.15 s, 16 Ki 0.67 s,
    //          24 Ki 1.24 s.
    // Scrolling to the end and back took at most 0.07 s in every case. The
    // limits keep a View's own cost under half a second under wine.
    static constexpr std::size_t kMemoCapacity = std::size_t{1} * 1024 * 1024;
    static constexpr std::size_t kMemoLineCount = 25000;
    static constexpr std::size_t kMemoLineLimit = std::size_t{8} * 1024;

    // The notice shown over a log whose decrypted bytes are not text.
    static std::wstring NotTextNotice();
    // The text that says a search found nothing.
    static std::wstring NotFoundMessage(std::wstring_view Needle);
    // The text of the error box shown when the log changes while shown.
    static std::wstring ChangedMessage(std::wstring_view FileName);
    // Text as the edit control shows it: every "\n" of ReadMemoText's text
    // as CR LF.
    static std::wstring EditText(std::u16string_view Shown);

    // Makes the main window (hidden), its controls and the large view,
    // sized and placed for the DPI of its monitor; FormCreate has run.
    explicit TfrmMain(HINSTANCE Instance);
    ~TfrmMain();
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    HWND Handle() const noexcept { return fWindow; }

    // The message loop's filter: the find keys (in the main window and in
    // the find dialog), the find dialog's keys and the main window's
    // tabbing. True when Message was handled and must not be dispatched.
    bool PreTranslateMessage(MSG& Message) noexcept;

    // The creation handler: appends " (<file version>)" of the running
    // executable to the caption.
    void FormCreate();
    // The View command: clears the text, asks for a log file and loads it.
    // Throws whatever LoadFile throws.
    void btnViewClick();
    // Reads, decrypts and shows the log FileName with the pass phrase of the
    // settings file, read once per View: in the edit control when its text
    // keeps within the memo limits, else in the large view, which takes the
    // edit's place until the next View. The text gets the keyboard focus, and
    // the notice when its bytes do not look like text. Throws the settings'
    // errors (the code page's before the open errors, the pass phrase's
    // after them), the open, read and decryption errors and std::bad_alloc;
    // the text is left cleared on every failure.
    void LoadFile(const std::filesystem::path& FileName);

    // Shows the find dialog (Ctrl+F).
    void ShowFind();
    // Finds the dialog's text again, forward (F3) or backward (Shift+F3);
    // with no text to find yet, shows the dialog.
    void FindAgain(bool Backward);

    TMemoLimits MemoLimits() const noexcept { return fMemoLimits; }
    void SetMemoLimits(TMemoLimits Limits) noexcept { fMemoLimits = Limits; }

    // The window's controls, owned by the window.
    HWND btnView = nullptr;
    HWND memLog = nullptr;
    HWND lblNotice = nullptr;
    // The large view, in the edit's rectangle; hidden while the edit shows.
    std::unique_ptr<TLargeLogView> lvwLog;
    // The find dialog while it is open.
    HWND dlgFind = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam,
                                       LPARAM LParam) noexcept;
    LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam);
    void OnFindMessage(const FINDREPLACEW& Find);

    // Sizes the window and places the controls and fonts for Dpi.
    void ApplyDpi(UINT Dpi);
    void PlaceOnScreen();
    int Scale(int Pixels) const noexcept;
    void CloseLargeView() noexcept;
    void ClearText() noexcept;
    // Puts Shown into the edit unless it shows it already.
    void ShowInMemo(const std::wstring& Shown);
    // Shows the notice: the not-text notice when fNotText, and the notice of
    // the runs of repeated cipher blocks under it; nothing when neither.
    void ShowNotice();
    // Hides the notice and forgets both.
    void HideNotice() noexcept;
    void ShowBlocksNotice(const TRepeatedBlocks& Found, std::uint64_t LogSize);
    void SearchText(const std::wstring& Needle, bool MatchCase, bool Backward);
    void SayNotFound(const std::wstring& Needle);
    void OnFileChanged(const std::u16string& FileName);

    HWND fWindow = nullptr;
    bool fNotText = false;
    std::uint64_t fShownSize = 0;
    std::wstring fBlocksNotice;
    HACCEL fAccelerators = nullptr;
    HFONT fFont = nullptr;
    UINT fDpi = USER_DEFAULT_SCREEN_DPI;
    UINT fFindMessage = 0;
    // The find dialog's state: its text buffer must outlive the dialog.
    FINDREPLACEW fFind{};
    wchar_t fFindWhat[512] = {};
    TMemoLimits fMemoLimits{kMemoCapacity, kMemoLineCount, kMemoLineLimit};
};

} // namespace vortelle

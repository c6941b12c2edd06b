#pragma once

// The main window on Windows: one View button and the edit control that shows
// a decrypted log, the large view that takes the edit's place for logs too
// large for it, the filtered view, the notice, and the Find, Filter and Go
// to Line dialogs. What they do is the view layer's
// TMainWindowModel, which owns the models of the two panes; this window is
// its host (the edit control is the memo), gives the panes' widgets
// (TPaneView) and turns the system's messages into its calls. Every message comes in
// through a procedure that catches at its entry (Guarded); an error goes to
// ShowErrorBox and the window runs on.

#include "logcore/LogText.h"
#include "view/MainWindowModel.h"
#include "win/DialogIds.h"
#include "win/GdiParagraphShaper.h"
#include "win/PaneView.h"
#include "win/RichMemo.h"
#include "win/TimelineWindow.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

class TfrmMain final : private TMainWindowHost {
public:
    // The main window's class.
    static constexpr const wchar_t* kClassName = L"VortelleMainWindow";
    // Control ids of the children.
    static constexpr int kViewId = 101;
    static constexpr int kLogId = 102;
    static constexpr int kLargeViewId = 103;
    static constexpr int kNoticeId = 104;
    static constexpr int kFilterViewId = 105;
    // The memo's find badge: its wrap-around, "Match n of m".
    static constexpr int kFindBadgeId = 106;

    // What the memo (a rich edit control) takes: the whole text (line
    // breaks counted as the one unit ReadMemoText gives, as the control
    // counts them), its lines, and its longest line in UTF-16 units; larger
    // logs go to the large view. No larger than the Qt memo's limits
    // (app/uMain.h). Set so that a View stays within half a second under
    // wine 8.0 (not measured on Windows itself) at each limit's worst input
    // (bench/win_memo_bench, 15 cores: from LoadFile until the memo holds the
    // text with its first screen coloured, less the time of a two-byte log;
    // then the time the next View takes to empty it):
    //   text:  192 KiB of 80-unit lines 0.15 s, emptied in 0.23 s;
    //   lines: 2,499 lines as long as the text lets them be 0.14 s, emptied
    //          in 0.34 s; 2,499 empty lines 0.02 s, emptied in 0.07 s;
    //   line:  one line of 1,024 units with no spaces 0.01 s; lines of
    //          1,024 units with no spaces filling the text 0.41 s, emptied
    //          in 0.05 s (the control wraps a line with no spaces slowly:
    //          at 1 MiB and 8 Ki units this took 8.6 s).
    // The control empties a text in time that grows with the square of its
    // lines (9,999 lines of 18 units took 6.1 s), which is what holds the
    // line count this low. Scrolling to the end and back costs what it costs
    // uncoloured (0.17 s at the text limit; 0.3-0.45 s with the formatting
    // rectangle that keeps the text clear of the ruler); a screen far down is
    // coloured in 5-25 ms, with ten highlight rules in 25-45 ms (2 cores),
    // each slice of a screen's colours at most about 50 ms (rules matching
    // every few characters of lines with no spaces take seconds to colour a
    // screen, in slices).
    static constexpr std::size_t kMemoCapacity = std::size_t{192} * 1024;
    static constexpr std::size_t kMemoLineCount = 2500;
    static constexpr std::size_t kMemoLineLimit = 1024;

    // Makes the main window (hidden), its controls and views, sized and
    // placed for the DPI of its monitor; FormCreate has run.
    explicit TfrmMain(HINSTANCE Instance);
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    HWND Handle() const noexcept { return fWindow; }

    // The message loop's filter: the window's keys (in the main window and
    // in its dialogs), the dialogs' keys and the main window's tabbing. True
    // when Message was handled and must not be dispatched.
    bool PreTranslateMessage(MSG& Message) noexcept;

    // The creation handler: appends " (<file version>)" of the running
    // executable to the caption.
    void FormCreate();
    // The View command: clears the text, asks for a log file and loads it.
    // Throws whatever LoadFile throws.
    void btnViewClick();
    // Reads, decrypts and shows the log FileName (TMainWindowModel::Load).
    void LoadFile(const std::filesystem::path& FileName) {
        ClearTimeline();
        fModel->Load(FileName);
    }

    // Shows the Find dialog (Ctrl+F), looking down when first made.
    void ShowFind();
    // Finds the Find dialog's text with its boxes again, forward (F3) or
    // backward (Shift+F3); with no text to find yet, shows the dialog.
    void FindAgain(bool Backward);
    // Shows the Filter dialog (Ctrl+L) and the Go to Line dialog (Ctrl+G).
    void ShowFilter();
    void ShowGoToLine() {
        OpenDialog(dlgGoToLine, IDD_GOTOLINE, IDC_LINENUMBER);
        LinesChanged();
    }

    // Shows the Timeline window (Ctrl+T) with the picture of the log shown.
    void ShowTimeline();
    TMainWindowModel& Model() noexcept { return *fModel; }
    // The memo's control (memLog) with its marks and ruler.
    TRichMemo& Memo() noexcept { return *fMemo; }

    // The window's controls, owned by the window.
    HWND btnView = nullptr;
    HWND memLog = nullptr;
    HWND lblNotice = nullptr;
    HWND lblFind = nullptr;
    // The panes of the large view and the filtered view, in the edit's
    // rectangle; hidden while the edit shows.
    std::unique_ptr<TPaneView> lvwLog;
    std::unique_ptr<TPaneView> fvwFilter;
    // The dialogs, made on first use, then hidden between uses.
    HWND dlgFind = nullptr;
    HWND dlgFilter = nullptr;
    HWND dlgGoToLine = nullptr;
    std::unique_ptr<TTimelineWindow> dlgTimeline;

private:
    // TMainWindowHost
    void SetMemoText(std::u16string_view Shown) override;
    TWiped<std::u16string> MemoText() const override;
    std::pair<std::size_t, std::size_t> MemoSelection() const override;
    void SelectInMemo(std::size_t First, std::size_t Last, bool AtTop) override;
    std::vector<std::uint64_t> MemoMarks() const override { return fMemo->Marks(); }
    void MarkMemoLines(std::span<const std::uint64_t> Lines, bool Marked) override {
        fMemo->SetMarked(Lines, Marked);
    }
    // Windows serves no selection of its own to other programs.
    void ForgetSelection() override {}
    void SetPaneShown(EPane Pane, bool Shown) override {
        ShowWindow(PaneWindow(Pane), Shown ? SW_SHOW : SW_HIDE);
    }
    void Focus(EPane Pane) override;
    bool Focused(EPane Pane) const override { return GetFocus() == PaneWindow(Pane); }
    void BadgesChanged() override;
    void SetMemoCounting(bool On) override;
    void SayNotFound(const std::u16string& Needle) override;
    // The find dialog's move off the rows is kept in its monitor's work
    // area.
    void KeepFindClear(EPane Pane, double Top, double Bottom) override;
    void LinesChanged() override;

    static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam,
                                       LPARAM LParam) noexcept;
    static INT_PTR CALLBACK DialogProc(HWND Dialog, UINT Message, WPARAM WParam,
                                       LPARAM LParam) noexcept;
    LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam);
    INT_PTR HandleDialog(HWND Dialog, UINT Message, WPARAM WParam);

    // Sizes the window and places the controls and fonts for Dpi.
    void ApplyDpi(UINT Dpi);
    void PlaceOnScreen();
    int Scale(int Pixels) const noexcept;
    HWND PaneWindow(EPane Pane) const noexcept;
    // Shows Badge ("\n" breaks) in Label over the corner of the memo's
    // client area: its upper right (Top) or lower right; empty, hides Label.
    void PlaceOverMemo(HWND Label, std::u16string_view Badge, bool Top);
    // Shows the modeless dialog Id (made on first use) with its text box
    // selected.
    void OpenDialog(HWND& Dialog, int Id, int TextId);

    // Moves Dialog, when shown, off the rows from Top to Bottom of Pane, kept
    // in its monitor's work area.
    void KeepDialogClear(HWND Dialog, EPane Pane, double Top, double Bottom);
    // The memo's lines (from 0) at the top and the bottom of its text area.
    std::pair<std::uint64_t, std::uint64_t> MemoScreenLines() const;
    // The log shown is closed or replaced: the timeline is emptied.
    void ClearTimeline();

    // The panes' models detached, then the model and the panes destroyed.
    void DestroyPanes() noexcept;

    HWND fWindow = nullptr;
    // The memo's control (memLog), its text, colours, marks and ruler.
    std::unique_ptr<TRichMemo> fMemo;
    // Lays out and draws both panes' rows, in the window's font.
    TGdiParagraphShaper fShaper;
    std::unique_ptr<TMainWindowModel> fModel;
    HACCEL fAccelerators = nullptr;
    HFONT fFont = nullptr;
    UINT fDpi = USER_DEFAULT_SCREEN_DPI;
};

} // namespace vortelle

#pragma once

// The main window: one View button and the memo that shows a decrypted log.

#include "app/QtParagraphShaper.h"
#include "app/WipedMimeData.h"
#include "view/MainWindowModel.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QTimer;

namespace Ui {
class TfrmMain;
}

namespace vortelle {

class TLevelHighlighter;
class TLogMemo;
class TPaneView;
class TTextDialog;
class TTimelineDialog;

class TfrmMain : public QWidget, private TMainWindowHost {
    Q_OBJECT

public:
    // What the memo takes: the whole text and its longest line in UTF-16
    // units, and its lines. Larger logs go to the large-log view. Measured
    // with the memo forced (bench/log_zoo_bench, BM_MemoSweep: open, Ctrl+End,
    // PgDn, find, select-all and copy, worst stall of the window) on the worst
    // text of each kind, the limits keep every stall within 50 ms, half the
    // 100 ms target, so a slower or busy machine still meets it:
    //   text:  2 MiB of short lines 50 ms, 3 MiB 70 ms, 4 MiB 98-230 ms;
    //   lines: 25,000 empty lines 31 ms, 48,000 68 ms;
    //   line:  lines of 24 KiB (NULs, no spaces) 53 ms, of 32 KiB 105-181 ms.
    // The memo colours its lines by level (TLevelHighlighter), at a cost that
    // grows with the coloured text: 2 MiB of 84-byte error lines (every limit
    // at once, every unit coloured) 73-84 ms against 31 ms uncoloured; 1 MiB
    // of a framework's mixed levels and stack traces 46-49 ms against 25 ms.
    // Within the target still, but not within its half for text that is all
    // coloured.
    static constexpr std::size_t kMemoCapacity = std::size_t{2} * 1024 * 1024;
    static constexpr std::size_t kMemoLineCount = 25000;
    static constexpr std::size_t kMemoLineLimit = std::size_t{24} * 1024;
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // The form's creation handler: appends " (<file version>)" of the running
    // executable to the caption.
    void FormCreate();
    // The View command: clears the memo, asks for a log file and loads it.
    // Throws whatever LoadFile throws.
    void btnViewClick();
    // Reads, decrypts and shows the log FileName (TMainWindowModel::Load)
    // with the default pass phrase of the settings, or with the further pass
    // phrase PassphraseName. Throws what the model's Load throws.
    void LoadFile(const QString& FileName);
    void LoadFileWith(const QString& FileName, const std::string& PassphraseName);
    // What the window does with a log: its panes' models are this one's.
    TMainWindowModel& Model() noexcept { return *fModel; }

    // Shows the find dialog (Ctrl+F).
    void ShowFind();
    // Finds the dialog's text again, forward (F3) or backward (Shift+F3).
    void FindAgain(bool Backward);
    // Shows the Go to Line dialog (Ctrl+G) with the lines of the log.
    void ShowGoToLine();
    // Shows the Filter dialog (Ctrl+L).
    void ShowFilter();
    // Shows the Timeline dialog (Ctrl+T) with the picture of the log shown.
    void ShowTimeline();

    // The form's controls, owned by the form.
    QPushButton* btnView = nullptr;
    QPlainTextEdit* memLog = nullptr;
    // The large-log view and the filtered view, in the memo's rectangle,
    // each shown only while it shows the log.
    TPaneView* lvwLog = nullptr;
    TPaneView* fvwFilter = nullptr;
    // The find, Filter and Go to Line dialogs, each made when first asked for.
    TTextDialog* dlgFind = nullptr;
    TTextDialog* dlgFilter = nullptr;
    TTextDialog* dlgGoToLine = nullptr;
    TTimelineDialog* dlgTimeline = nullptr;
    // The notice in the text area's lower right corner.
    QLabel* lblNotice = nullptr;
    // What the last find in the memo did, in its upper right corner (the
    // panes paint their own).
    QLabel* lblFind = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // TMainWindowHost
    void SetMemoText(std::u16string_view Text) override;
    TWiped<std::u16string> MemoText() const override;
    std::pair<std::size_t, std::size_t> MemoSelection() const override;
    void SelectInMemo(std::size_t First, std::size_t Last, bool AtTop) override;
    std::vector<std::uint64_t> MemoMarks() const override;
    void MarkMemoLines(std::span<const std::uint64_t> Lines, bool Marked) override;
    void ForgetSelection() override { GiveUpPrimarySelection(); }
    void SetPaneShown(EPane Pane, bool Shown) override { PaneWidget(Pane)->setVisible(Shown); }
    void Focus(EPane Pane) override { PaneWidget(Pane)->setFocus(); }
    bool Focused(EPane Pane) const override { return PaneWidget(Pane)->hasFocus(); }
    void BadgesChanged() override;
    void SetMemoCounting(bool On) override;
    void SayNotFound(const std::u16string& Needle) override;
    void KeepFindClear(EPane Pane, double Top, double Bottom) override;
    // Tells the Go to Line dialog how many lines the log has.
    void LinesChanged() override;

    QAbstractScrollArea* PaneWidget(EPane Pane) const noexcept;
    // Moves Dialog, when shown, off the rows from Top to Bottom of Pane.
    void KeepDialogClear(QWidget* Dialog, EPane Pane, double Top, double Bottom);
    // The memo's lines (from 0) at the top and the bottom of its text area.
    std::pair<std::uint64_t, std::uint64_t> MemoScreenLines() const;
    // The log shown is closed or replaced: the timeline is emptied.
    void ClearTimeline();
    // Centres the window on its screen, its frame kept within the available
    // area (the top-left corner first when the window is larger).
    void PlaceOnScreen();
    std::unique_ptr<Ui::TfrmMain> fUi;
    // Lays out the panes' paragraphs in the memo's font; outlives the model.
    TQtParagraphShaper fShaper;
    // The memo as the log memo it is (memLog), which keeps its marks.
    TLogMemo* fMemo = nullptr;
    // Colours the memo's lines by level; owned by the memo's document.
    TLevelHighlighter* fHighlighter = nullptr;
    std::unique_ptr<TMainWindowModel> fModel;
    bool fPlaced = false;
    QTimer* fMemoCountPoll = nullptr;
};

} // namespace vortelle

#pragma once

// The main window: one View button and the memo that shows a decrypted log.

#include "logcore/LogText.h"
#include "logcore/TextMatcher.h"
#include "view/MainWindowModel.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QTimer;

namespace Ui {
class TfrmMain;
}

namespace vortelle {

class TFilterView;
class TLargeLogView;
class TTextDialog;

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
    static constexpr std::size_t kMemoCapacity = std::size_t{2} * 1024 * 1024;
    static constexpr std::size_t kMemoLineCount = 25000;
    static constexpr std::size_t kMemoLineLimit = std::size_t{24} * 1024;
    // The notices and messages the window shows (view/ViewTexts).
    static QString NotTextNotice();
    static QString ReadsWithNotice(const QString& Name);
    static QString DecryptedWithNotice(const QString& Name);
    static QString NotFoundMessage(const QString& Needle);
    static QString ChangedMessage(const QString& FileName);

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
    // F5: shows the log again with the pass phrase its notice names.
    void ShowWithNamedPassphrase() { fModel->ShowWithNamedPassphrase(); }

    // Shows the find dialog (Ctrl+F).
    void ShowFind();
    // Finds the dialog's text again, forward (F3) or backward (Shift+F3).
    void FindAgain(bool Backward);
    // Shows the Go to Line dialog (Ctrl+G) with the lines of the log.
    void ShowGoToLine();
    void GoToLine(std::uint64_t Line) { fModel->GoToLine(Line); }
    // Shows the Filter dialog (Ctrl+L).
    void ShowFilter();
    void Filter(const TFindWhat& What, bool Invert) { fModel->Filter(What, Invert); }
    void LeaveFilter(std::optional<std::uint64_t> Line = std::nullopt) {
        fModel->LeaveFilter(Line);
    }
    bool Filtered() const noexcept { return fModel->Filtered(); }
    // True until the memo's badge shows the number of the last find's match
    // out of all of them (counted in the background).
    bool MemoCounting() const noexcept { return fModel->MemoCounting(); }

    TMemoLimits MemoLimits() const noexcept { return fModel->MemoLimits(); }
    void SetMemoLimits(TMemoLimits Limits) noexcept { fModel->SetMemoLimits(Limits); }

    // The form's controls, owned by the form.
    QPushButton* btnView = nullptr;
    QPlainTextEdit* memLog = nullptr;
    // The large-log view, in the memo's rectangle; hidden while the memo shows.
    TLargeLogView* lvwLog = nullptr;
    // The find dialog, made when first asked for.
    TTextDialog* dlgFind = nullptr;
    // The filtered view, in the memo's rectangle; shown while a filter is.
    TFilterView* fvwFilter = nullptr;
    // The Filter dialog, made when first asked for.
    TTextDialog* dlgFilter = nullptr;
    // The Go to Line dialog, made when first asked for.
    TTextDialog* dlgGoToLine = nullptr;
    // The notice in the text area's lower right corner.
    QLabel* lblNotice = nullptr;
    // What the last find in the memo did, in its upper right corner (the
    // large-log view paints its own).
    QLabel* lblFind = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // TMainWindowHost
    void ClearMemo() override;
    void SetMemoText(std::u16string_view Text) override;
    TWiped<std::u16string> MemoText() const override;
    std::pair<std::size_t, std::size_t> MemoSelection() const override;
    void SelectInMemo(std::size_t First, std::size_t Last) override;
    std::uint64_t MemoLines() const override;
    void SelectMemoLine(std::uint64_t Line) override;
    void ForgetSelection() override;
    void SetPaneShown(EPane Pane, bool Shown) override;
    void Focus(EPane Pane) override;
    bool Focused(EPane Pane) const override;
    void NoticeChanged() override;
    void MemoBadgeChanged() override;
    void StartMemoCount() override;
    void StopMemoCount() override;
    void SayNotFound(const std::u16string& Needle) override;

    QWidget* PaneWidget(EPane Pane) const noexcept;
    // Centres the window on its screen, its frame kept within the available
    // area (the top-left corner first when the window is larger).
    void PlaceOnScreen();
    // Moves the find dialog off the rows [Top, Bottom) of Area (a text
    // area's viewport) where the match it found is shown.
    void KeepFindDialogClear(const QWidget& Area, int Top, int Bottom);
    // Tells the Go to Line dialog how many lines the log has.
    void UpdateGoToLineRange();

    std::unique_ptr<Ui::TfrmMain> fUi;
    std::unique_ptr<TMainWindowModel> fModel;
    bool fPlaced = false;
    QTimer* fMemoCountPoll = nullptr;
};

} // namespace vortelle

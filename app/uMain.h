#pragma once

// The main window: one View button and the memo that shows a decrypted log.

#include "logcore/LogText.h"
#include "logcore/RepeatedBlocks.h"
#include "logcore/TextMatcher.h"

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

class TFilterDialog;
class TFilterView;
class TFindDialog;
class TGoToLineDialog;
class TLogDocument;
class TTextMatcher;
class TLargeLogView;
class TLogCount;

class TfrmMain : public QWidget {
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
    // The notice shown over a log whose decrypted bytes are not text.
    static QString NotTextNotice();
    // The notice over such a log when a further pass phrase of the settings
    // ([Decryption] Passphrase.<Name>) reads it as text, and the one over a
    // log shown with that pass phrase (F5).
    static QString ReadsWithNotice(const QString& Name);
    static QString DecryptedWithNotice(const QString& Name);

    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // The form's creation handler: appends " (<file version>)" of the running
    // executable to the caption.
    void FormCreate();
    // The View command: clears the memo, asks for a log file and loads it.
    // Throws whatever LoadFile throws.
    void btnViewClick();
    // Reads, decrypts and shows the log FileName with the pass phrase of the
    // settings file (LoadDefaultPassphrase, read once per View): in the memo
    // when its text keeps within the memo's limits, else in the large-log
    // view, which takes the memo's place until the next View. The text gets
    // the keyboard focus, and a notice when its bytes do not look like text.
    // Throws the settings' errors (the code page's before the open errors,
    // the pass phrase's after them), the open, read and decryption errors
    // and std::bad_alloc; the memo is left cleared on every failure.
    // When the text gets the not-text notice, the further pass phrases of
    // the settings are tried in order on the same sample, and the first that
    // gives text is named in the notice instead (ReadsWithNotice).
    void LoadFile(const QString& FileName);
    // LoadFile with the further pass phrase PassphraseName of the settings
    // in place of the default one; text that reads gets DecryptedWithNotice.
    // Throws as LoadFile, and Exception when the settings do not set it.
    void LoadFileWith(const QString& FileName, const std::string& PassphraseName);
    // F5: shows the log again with the pass phrase its notice names; does
    // nothing when the notice names none.
    void ShowWithNamedPassphrase();

    // Shows the find dialog (Ctrl+F).
    void ShowFind();
    // Finds the dialog's text again, forward (F3) or backward (Shift+F3); in
    // the large-log view the search runs in the background. Past the end
    // (the start) the find goes on from the start (the end), and the badge
    // in the text's upper right corner says so until the next find, with
    // "Match n of m" once the matches are counted.
    void FindAgain(bool Backward);
    // Shows the Go to Line dialog (Ctrl+G) with the lines of the log.
    void ShowGoToLine();
    // Shows line Line (from 1) of the log at the top of the text, selected
    // whole; the large-log view waits for its index to get there.
    void GoToLine(std::uint64_t Line);
    // Shows the Filter dialog (Ctrl+L).
    void ShowFilter();
    // Shows, in place of the log's text, only its lines that hold a match
    // of What (that hold none when Invert), read from the file as it was
    // decrypted; the memo or the large view waits hidden, as it was. A
    // filter still running is cancelled. Throws what MakeTextMatcher throws.
    void Filter(const TFindWhat& What, bool Invert);
    // Leaves the filter: the log shows again as it was left, or with line
    // Line at the top, selected.
    void LeaveFilter(std::optional<std::uint64_t> Line = std::nullopt);
    bool Filtered() const noexcept;
    // True until the memo's badge shows the number of the last find's match
    // out of all of them (counted in the background).
    bool MemoCounting() const noexcept;
    // The text that says a search found nothing.
    static QString NotFoundMessage(const QString& Needle);
    // The text of the error box shown when the log changes while shown.
    static QString ChangedMessage(const QString& FileName);

    // What a log may hold to be shown in the memo; larger ones go to the
    // large-log view.
    TMemoLimits MemoLimits() const noexcept { return fMemoLimits; }
    void SetMemoLimits(TMemoLimits Limits) noexcept { fMemoLimits = Limits; }

    // The form's controls, owned by the form.
    QPushButton* btnView = nullptr;
    QPlainTextEdit* memLog = nullptr;
    // The large-log view, in the memo's rectangle; hidden while the memo shows.
    TLargeLogView* lvwLog = nullptr;
    // The find dialog, made when first asked for.
    TFindDialog* dlgFind = nullptr;
    // The filtered view, in the memo's rectangle; shown while a filter is.
    TFilterView* fvwFilter = nullptr;
    // The Filter dialog, made when first asked for.
    TFilterDialog* dlgFilter = nullptr;
    // The Go to Line dialog, made when first asked for.
    TGoToLineDialog* dlgGoToLine = nullptr;
    // The not-text notice in the text area's lower right corner.
    QLabel* lblNotice = nullptr;
    // What the last find in the memo did, in its upper right corner (the
    // large-log view paints its own).
    QLabel* lblFind = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // Hides the large-log view (cancelling its work) and shows the memo.
    void CloseLargeView() noexcept;
    // Stops a filter and hides its view, showing nothing else in its place.
    void CloseFilter() noexcept;
    // Puts Shown into the memo unless it shows it already; wipes Shown.
    void ShowInMemo(QString& Shown);
    void Load(const QString& FileName, const std::string* PassphraseName);
    void ShowNotice(const QString& Notice);
    // Shows the notice of the runs of repeated cipher blocks Found (none:
    // nothing) under the notice ShowNotice gave, if any.
    void ShowBlocksNotice(const TRepeatedBlocks& Found, std::uint64_t LogSize);
    void PlaceNotice();
    // Centres the window on its screen, its frame kept within the available
    // area (the top-left corner first when the window is larger).
    void PlaceOnScreen();
    void FindText(const QString& Needle, bool MatchCase, bool Backward);
    // Finds a regular expression or a whole word in the memo's text with the
    // log core's matcher (the memo's own find knows neither), on from the
    // other end when not found (Wrapped).
    bool FindInMemo(const TTextMatcher& Matcher, bool Backward, bool& Wrapped);
    // Finds Needle with the memo's own find, on from the other end when not
    // found (Wrapped).
    bool FindNeedleInMemo(const QString& Needle, bool MatchCase, bool Backward, bool& Wrapped);
    // Counts What's matches in the memo's text in the background, unless
    // they are counted already.
    void CountInMemo(const TFindWhat& What, std::shared_ptr<const TTextMatcher> Matcher);
    // Forgets the memo's last find: its badge and its count.
    void ForgetMemoFind();
    void UpdateFindBadge();
    void SayNotFound(const QString& Needle);
    // Tells the Go to Line dialog how many lines the log has.
    void UpdateGoToLineRange();

    std::unique_ptr<Ui::TfrmMain> fUi;
    TMemoLimits fMemoLimits{kMemoCapacity, kMemoLineCount, kMemoLineLimit};
    bool fPlaced = false;
    // The log last loaded, and the further pass phrase its notice names.
    QString fFileName;
    std::optional<std::string> fSuggested;
    // The two lines the notice may show: what the judgement of the text
    // says, and the runs of repeated cipher blocks.
    QString fNotice;
    QString fBlocksNotice;
    // The log shown, as decrypted from its file: what a filter reads.
    std::shared_ptr<const TLogDocument> fDocument;
    // The memo's last find: the count of its matches (polled by
    // fMemoCountPoll), what it counts, and what the badge says.
    std::unique_ptr<TLogCount> fMemoCount;
    TFindWhat fMemoCounted;
    QTimer* fMemoCountPoll = nullptr;
    QString fMemoWrapText;
    bool fMemoNumbering = false;
};

} // namespace vortelle

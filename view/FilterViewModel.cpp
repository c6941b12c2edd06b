/*
 * Shows the rows a filter finds as a scrolling pane with a caret, a selection, a find, marks and a
 * ruler. Start creates the filter and turns polling on; each Poll then checks for a changed log,
 * does one slice of a find or of the count after it, feeds the ruler and redraws. Rows are
 * addressed by their index in the filter, and their texts are read from the document when they are
 * painted, searched or copied. Painting, polling and key handling run under fChanges.Guarded,
 * which turns a read error into a report posted for later. Stop returns the pane to its empty
 * state.
 */
#include "view/FilterViewModel.h"

#include "crypto/CryptBase.h"
#include "sysutil/File.h"
#include "view/ViewTexts.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vortelle {

namespace {

// The width rows are laid out in: so wide that none wraps (the pane scrolls
// across instead).
constexpr double kUnwrappedWidth = 1 << 24;
// The most rows a wheel's notch scrolls.
constexpr int kMostRowsPerNotch = 20;

// Decimal digits are ASCII, so widening each char gives valid UTF-16.
std::u16string Decimal(std::uint64_t Value) {
    const std::string digits = std::to_string(Value);
    return {digits.begin(), digits.end()};
}

// What leads a row's text: its line's number and ": ", or "- " for a line of
// context, as grep shows them.
std::u16string RowLead(const TFilterLine& Line) {
    return Decimal(Line.Number) + (Line.Kind == EFilterRow::Context ? u"- " : u": ");
}

// The text of a separator row.
constexpr std::u16string_view kSeparatorText = u"--";

} // namespace

TFilterViewModel::TFilterViewModel(TFilterViewHost& Host, const TParagraphShaper& Shaper,
                                   TClock Clock)
    : fHost(Host), fShaper(Shaper), fClock(std::move(Clock)) {}

TFilterViewModel::~TFilterViewModel() {
    // Ends the filter while the other members still live, whatever order they are declared in.
    // Unlike Stop, this makes no call to the host.
    fFilter.reset();
}

void TFilterViewModel::SetViewport(double Width, double Height, double MarginX, double MarginY) {
    fWidth = Width;
    fHeight = Height;
    fMarginX = MarginX;
    fBottomMargin = MarginY;
    // Relayout has to come first: the row height and top margin it sets decide the page, and the
    // page decides how far down SetTop lets the old top stay.
    Relayout();
    SetTop(fTop);
}

void TFilterViewModel::LayoutChanged() {
    // Rows painted in the old font measured other widths.
    fWidest = 0;
    Relayout();
    SetTop(fTop);
}

void TFilterViewModel::Relayout() {
    const double line = fShaper.LineHeight();
    // PageRows and RowAt divide by the row height, so it must not be zero even when the shaper
    // gives no height.
    fRowHeight = line > 0 ? line : 1;
    // Below the first line of the badge: its padding and its gap to the
    // pane's top, and as much again under it.
    fTopMargin = line + 2 * kBadgePadY + 2 * kBadgeGap;
    // After LayoutChanged the widest row is 0, so a pane wider than its margins goes back to its
    // left edge until a paint has measured rows again.
    fAcross = std::min(fAcross, AcrossMaximum());
}

void TFilterViewModel::Start(std::shared_ptr<const TLogDocument> Document,
                             std::shared_ptr<const TTextMatcher> Matcher, bool Invert,
                             std::u16string Label, std::shared_ptr<const TLevelRanges> Levels,
                             TFilterMarks Marks) {
    // The one matcher becomes an expression of its own, and the options stay at their defaults.
    Start(std::move(Document), std::make_shared<const TFilterExpression>(std::move(Matcher)),
          Invert, std::move(Label), std::move(Levels), std::move(Marks));
}

void TFilterViewModel::Start(std::shared_ptr<const TLogDocument> Document,
                             std::shared_ptr<const TFilterExpression> Expression, bool Invert,
                             std::u16string Label, std::shared_ptr<const TLevelRanges> Levels,
                             TFilterMarks Marks, TFilterOptions Options) {
    // Stop clears the marks, the document and the levels, so it has to run before the new ones are
    // stored.
    Stop();
    fMarks = std::move(Marks);
    // Has to precede the guarded step below: a report posted by that step would otherwise carry
    // the old generation and be dropped.
    fChanges.NewLog();
    fDocument = std::move(Document);
    fLevels = std::move(Levels);
    // On a read error the shape stays the empty one that Stop left, and the filter is started all
    // the same.
    fChanges.Guarded([&] { fShape = LearnEntryShape(*fDocument); });
    fLabel = std::move(Label);
    fChangeReported = false;
    TLogFilter::TLineTest also;
    if (fMarks.Only) {
        // The marks as they are now: the filter's workers read them while
        // the user may mark more on the rows found.
        std::vector<std::uint64_t> keys =
            fMarks.Marks != nullptr ? fMarks.Marks->Keys() : std::vector<std::uint64_t>();
        also = [keys = std::move(keys), byNumber = fMarks.ByNumber](const TFilterLine& Line) {
            return std::binary_search(keys.begin(), keys.end(),
                                      byNumber ? Line.Number - 1 : Line.Start);
        };
    }
    fFilter = std::make_unique<TLogFilter>(fDocument, std::move(Expression), Invert,
                                           TLogFilter::kChunkBytes, std::nullopt, std::move(also),
                                           Options, fShape);
    fHost.SetPolling(true);
    SyncBar();
    fHost.Redraw(false);
}

// May be called with nothing running, as Start does. The find, the count, the caret and the ruler
// go together because they all hold row indexes of this filter, which mean nothing in the next.
// fChangeReported is left alone: ReportChanged sets it before it stops the pane, and Start clears
// it.
void TFilterViewModel::Stop() noexcept {
    fHost.SetPolling(false);
    fFind.reset();
    fCount.reset();
    fMatchNumber.reset();
    fWrapText.clear();
    fFilter.reset();
    fRuler.Reset();
    fMarks = {};
    fDocument.reset();
    fLevels.reset();
    fShape = TEntryShape();
    fTop = fAnchor = fCaret = 0;
    fShownCount = 0;
    fPolls = 0;
    fPainted.clear();
    fWidest = 0;
    fAcross = 0;
    fWheel.Reset();
    fDragging = false;
    // Synced after the fields above are cleared, so the bar shows the empty pane.
    SyncBar();
    fHost.Redraw(false);
}

std::u16string TFilterViewModel::BadgeText() const {
    if (!fFilter) {
        return {};
    }
    std::u16string text =
        u"Filter: " + fLabel + u" \u2014 " +
        FilterCountText(fFilter->Options(), fFilter->KeptCount(), fFilter->LineCount());
    // The limit is tested first, so a filter stopped by it does not claim to be still going on
    // with "so far".
    if (fFilter->LimitReached()) {
        text += u", stopped: more lines than memory is kept for";
    } else if (!fFilter->Finished()) {
        text += u" so far";
    }
    text += u" (Esc shows all)";
    // A running find takes the place of the last find's wrap notice and match number. With 50 of
    // 200 rows looked at it shows 25%.
    if (fFind) {
        const std::uint64_t percent = fFind->Total == 0 ? 0 : 100 * fFind->Looked / fFind->Total;
        text += u"\nFinding " + Decimal(percent) + u"% (Esc cancels)";
    } else if (const std::u16string find = FindBadge(); !find.empty()) {
        text = JoinBadgeTexts(text, find);
    }
    return text;
}

std::vector<std::u16string> TFilterViewModel::Badges() const {
    std::u16string badge = BadgeText();
    if (badge.empty()) {
        return {};
    }
    return {std::move(badge)};
}

std::u16string TFilterViewModel::FindBadge() const {
    return JoinBadgeTexts(
        fWrapText, fMatchNumber ? MatchNumberText(fMatchNumber->first, fMatchNumber->second) : u"");
}

// ---- Rows ----------------------------------------------------------------------

int TFilterViewModel::PageRows() const noexcept {
    // Counts the rows that fit whole: with a height of 100, margins of 20 and 4 and rows of 16, 76
    // / 16 gives 4. A pane too low for even one row still counts as one, so that paging and
    // scrolling keep moving.
    return std::max(1, static_cast<int>((fHeight - fTopMargin - fBottomMargin) / fRowHeight));
}

std::uint64_t TFilterViewModel::MaxTop() const noexcept {
    const std::uint64_t count = Count();
    const auto page = static_cast<std::uint64_t>(PageRows());
    // With 100 rows and a page of 30 the last top is 70, which puts the last row at the bottom of
    // the pane.
    return count > page ? count - page : 0;
}

void TFilterViewModel::SyncBar() {
    const std::uint64_t maxTop = MaxTop();
    fShift = 0;
    // The bar works in int while rows are 64-bit, so rows are scaled down by a power of two. For a
    // maximum top of 3000000000 the shift becomes 2 and the bar's maximum 750000000, each bar step
    // then standing for 4 rows.
    while ((maxTop >> fShift) > static_cast<std::uint64_t>(INT_MAX / 2)) {
        ++fShift;
    }
    fBarMaximum = static_cast<int>(maxTop >> fShift);
    // A large shift could bring the page to zero, so it is held at 1 or more.
    fBarPage = static_cast<int>(
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(PageRows()) >> fShift));
    fBarValue = static_cast<int>(std::min(fTop, maxTop) >> fShift);
    fHost.BarChanged();
}

void TFilterViewModel::SetTop(std::uint64_t Top) {
    // The row count grows while the filter runs, so the limit is worked out anew at each move.
    // SyncBar then refreshes the shift and the maximum along with the value.
    fTop = std::min(Top, MaxTop());
    SyncBar();
    fHost.Redraw(false);
}

std::optional<std::pair<double, double>> TFilterViewModel::CurrentRowSpan() const noexcept {
    // The row just below the last whole one counts as on screen too, as PaintRows paints it.
    if (!fFilter || fCaret < fTop || fCaret > fTop + static_cast<std::uint64_t>(PageRows())) {
        return std::nullopt;
    }
    const double top = fTopMargin + static_cast<double>(fCaret - fTop) * fRowHeight;
    return std::pair{top, top + fRowHeight};
}

void TFilterViewModel::BarMoved(int Value) {
    if (Value == fBarValue) {
        return;
    }
    const std::uint64_t top = static_cast<std::uint64_t>(std::max(0, Value)) << fShift;
    fBarValue = Value;
    // With a shift of 2 the bar value 5 stands for rows 20 to 23. A top of 22 is already there and
    // is kept, where taking the bar's value would pull it back to 20. The host gets no BarChanged
    // from here, as the move came from the bar.
    if ((fTop >> fShift) != (top >> fShift)) {
        fTop = std::min(top, MaxTop());
    }
    fHost.Redraw(false);
}

void TFilterViewModel::ScrollRows(std::int64_t Rows) {
    if (Rows < 0) {
        const auto up = static_cast<std::uint64_t>(-Rows);
        // Compared before subtracting, because the rows are unsigned: 5 rows up from row 3 gives 0
        // and not a huge number.
        SetTop(fTop > up ? fTop - up : 0);
    } else {
        SetTop(fTop + static_cast<std::uint64_t>(Rows));
    }
}

void TFilterViewModel::BarAction(EBarAction Action) {
    // A page step is one row less than the page, so one row of the old page stays in view. An
    // action that yields no row count is taken as a jump to the start or the end.
    if (const auto rows = BarActionRows(Action, std::max(1, PageRows() - 1))) {
        ScrollRows(*rows);
    } else {
        SetTop(Action == EBarAction::ToStart ? 0 : MaxTop());
    }
}

void TFilterViewModel::Wheel(int Delta, int LinesPerNotch) {
    if (!fFilter) {
        return;
    }
    const std::int64_t rows =
        fWheel.Rows(Delta, LinesPerNotch, std::max(1, PageRows() - 1), kMostRowsPerNotch);
    if (rows != 0) {
        ScrollRows(rows);
    }
}

// ---- Across ------------------------------------------------------------------

int TFilterViewModel::AcrossMaximum() const noexcept {
    // A widest row of 1000 with margins of 4 in a pane of 600 leaves 408 to scroll; a row that
    // fits leaves 0. The widest row is known from the rows painted so far, so this limit can grow
    // as the user scrolls.
    return std::max(0, static_cast<int>(std::ceil(fWidest + 2 * fMarginX - fWidth)));
}

int TFilterViewModel::AcrossPageStep() const noexcept {
    return std::max(1, static_cast<int>(fWidth));
}

int TFilterViewModel::AcrossStep() const noexcept {
    // About four average characters.
    return std::max(1, static_cast<int>(2 * fRowHeight));
}

// The vertical bar's actions are reused sideways: RowUp is a step to the left and RowDown one to
// the right, which is how Key passes the arrow keys on.
void TFilterViewModel::AcrossAction(EBarAction Action) {
    switch (Action) {
    case EBarAction::RowUp:
        AcrossMoved(fAcross - AcrossStep());
        break;
    case EBarAction::RowDown:
        AcrossMoved(fAcross + AcrossStep());
        break;
    case EBarAction::PageUp:
        AcrossMoved(fAcross - AcrossPageStep());
        break;
    case EBarAction::PageDown:
        AcrossMoved(fAcross + AcrossPageStep());
        break;
    case EBarAction::ToStart:
        AcrossMoved(0);
        break;
    case EBarAction::ToEnd:
        AcrossMoved(AcrossMaximum());
        break;
    }
}

void TFilterViewModel::AcrossMoved(int Value) {
    // Callers may overshoot at either end; the value is brought into range here.
    fAcross = std::clamp(Value, 0, AcrossMaximum());
    fHost.Redraw(false);
    fHost.BarChanged();
}

std::uint64_t TFilterViewModel::RowAt(double Y) const noexcept {
    const double row = std::floor((Y - fTopMargin) / fRowHeight);
    // A Y above the first row gives the top row. A Y below the last row gives an index at or past
    // the count, so the caller has to check it or pass it to SetCurrentRow, which clamps it.
    return fTop + (row > 0 ? static_cast<std::uint64_t>(row) : 0);
}

std::u16string TFilterViewModel::LineText(std::uint64_t Start, std::uint64_t MaxBytes) const {
    std::u16string text;
    std::uint64_t at = Start;
    for (;;) {
        TParagraph paragraph = fDocument->ReadParagraph(at);
        if (text.size() + paragraph.Text.size() > text.capacity()) {
            // Grown into a new buffer: the old one is wiped first.
            std::u16string grown;
            grown.reserve(2 * (text.size() + paragraph.Text.size()));
            grown.append(text);
            SecureWipeContainer(text);
            text.swap(grown);
        }
        text += paragraph.Text;
        SecureWipeContainer(paragraph.Text);
        // A long line comes in several pieces, joined until one ends with a break or the log ends.
        // MaxBytes is tested after a whole piece was added, so the text returned can cover more
        // bytes than that.
        if (paragraph.Last || paragraph.EndsWithBreak() || paragraph.Next - Start >= MaxBytes) {
            return text;
        }
        at = paragraph.Next;
    }
}

std::u16string TFilterViewModel::RowText(std::uint64_t Row,
                                         std::vector<TColourRun>* Colours) const {
    const TFilterLine line = fFilter->Line(Row);
    // Returns before any read of the log and leaves Colours as it was given.
    if (line.Kind == EFilterRow::Separator) {
        return std::u16string(kSeparatorText);
    }
    TParagraph paragraph = fDocument->ReadParagraph(line.Start);
    const bool goesOn = !paragraph.Last && !paragraph.EndsWithBreak();
    const std::size_t length = paragraph.Text.size();
    std::u16string text = RowLead(line);
    if (Colours != nullptr && fRules) {
        // The rules see the line's first piece whole, beyond what the row
        // shows; the runs stand after the line number.
        *Colours = fRules->Runs(paragraph.Text, 0, std::min(length, kRowUnits));
        for (TColourRun& run : *Colours) {
            run.First += static_cast<std::ptrdiff_t>(text.size());
            run.Last += static_cast<std::ptrdiff_t>(text.size());
        }
    }
    // Room for the lead, the part shown and, with the extra unit, the ellipsis, so that adding the
    // line's text does not leave an earlier buffer behind.
    text.reserve(text.size() + std::min(length, kRowUnits) + 1);
    text.append(paragraph.Text, 0, std::min(length, kRowUnits));
    SecureWipeContainer(paragraph.Text);
    // The ellipsis stands for text left out, be it past kRowUnits in this piece or in a further
    // piece of the line.
    if (goesOn || length > kRowUnits) {
        text += u'\u2026';
    }
    return text;
}

std::vector<TPaintRow> TFilterViewModel::PaintRows(bool Focused) {
    std::vector<TPaintRow> rows;
    // The rows painted before go (and their texts are wiped) once this
    // paint has its own.
    std::vector<std::shared_ptr<const TLaidParagraph>> painted;
    if (!fFilter) {
        fPainted.clear();
        return rows;
    }
    const int widest = fWidest;
    // A read error ends the loop part way; the rows finished until then are still returned and
    // painted.
    fChanges.Guarded([&] {
        const std::uint64_t count = Count();
        const auto [first, last] = Selection();
        std::vector<std::uint64_t> shown;
        // Goes one row past the page, for the row that is cut off at the bottom edge.
        for (int i = 0; i <= PageRows() && fTop + static_cast<std::uint64_t>(i) < count; ++i) {
            shown.push_back(fTop + static_cast<std::uint64_t>(i));
        }
        // The levels of all the rows are asked for in one call, and come back in the order of
        // shown.
        const std::vector<ELevel> levels = RowLevels(shown);
        for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
            const std::uint64_t row = shown[static_cast<std::size_t>(i)];
            TParagraph paragraph;
            std::vector<TColourRun> colours;
            paragraph.Text = RowText(row, &colours);
            auto laid = std::make_shared<const TLaidParagraph>(std::move(paragraph), fShaper,
                                                               kUnwrappedWidth);
            fWidest =
                std::max(fWidest, static_cast<int>(std::ceil(laid->CaretX(0, laid->Length()))));
            TPaintRow paint;
            paint.Row = {laid, 0, fTopMargin + i * fRowHeight};
            // Scrolling across just moves the row's left edge, so the layout does not depend on
            // it.
            paint.Left = fMarginX - fAcross;
            paint.Level = levels[static_cast<std::size_t>(i)];
            paint.Colours = std::move(colours);
            const TFilterLine line = fFilter->Line(row);
            paint.Context = line.Kind == EFilterRow::Context || line.Kind == EFilterRow::Separator;
            paint.Marked = fMarks.Marks != nullptr && line.Kind != EFilterRow::Separator &&
                           fMarks.Marks->Marked(MarkKey(line));
            if (row >= first && row <= last) {
                paint.SelectedTo = laid->Length();
                paint.WholeRow = true;
            }
            paint.Current = Focused && row == fCaret;
            painted.push_back(std::move(laid));
            rows.push_back(std::move(paint));
        }
    });
    fPainted = std::move(painted);
    if (fWidest > widest) {
        // A wider row: the horizontal bar grows, after the paint.
        fHost.Post([this] { fHost.BarChanged(); });
    }
    return rows;
}

std::vector<std::u16string> TFilterViewModel::VisibleRows() {
    std::vector<std::u16string> texts;
    if (!fFilter) {
        return texts;
    }
    fChanges.Guarded([&] {
        const std::uint64_t count = Count();
        // Stops at the whole rows, so the cut-off row that PaintRows adds is not among them.
        for (int i = 0; i < PageRows(); ++i) {
            const std::uint64_t row = fTop + static_cast<std::uint64_t>(i);
            if (row >= count) {
                break;
            }
            texts.push_back(RowText(row));
        }
    });
    return texts;
}

// ---- Selection -------------------------------------------------------------------

void TFilterViewModel::SetCurrentRow(std::uint64_t Row, bool Extend) {
    const std::uint64_t count = Count();
    if (count == 0) {
        return;
    }
    // Clamped here, so callers can pass the row after the last, as the Down key does.
    fCaret = std::min(Row, count - 1);
    // Without Extend the anchor follows the caret, and the selection is that one row.
    if (!Extend) {
        fAnchor = fCaret;
    }
    const auto page = static_cast<std::uint64_t>(PageRows());
    if (fCaret < fTop) {
        SetTop(fCaret);
    } else if (fCaret >= fTop + page) {
        // Scrolls just far enough to make the caret the last whole row: with a page of 10, caret
        // 10 gives a top of 1.
        SetTop(fCaret + 1 - page);
    }
    fHost.Redraw(false);
}

void TFilterViewModel::SelectAll() {
    const std::uint64_t count = Count();
    if (count == 0) {
        return;
    }
    // The pane does not scroll, though the caret is now on the last row.
    fAnchor = 0;
    fCaret = count - 1;
    fHost.Redraw(false);
}

std::optional<TFilterLine> TFilterViewModel::CurrentLine() const {
    return RowLine(fCaret);
}

std::optional<TFilterLine> TFilterViewModel::RowLine(std::uint64_t Row) const {
    if (!fFilter || Row >= Count()) {
        return std::nullopt;
    }
    const TFilterLine line = fFilter->Line(Row);
    // A separator carries the start and number of the row after it, so passing it on would act on
    // that row instead.
    if (line.Kind == EFilterRow::Separator) {
        return std::nullopt;
    }
    return line;
}

TWiped<std::u16string> TFilterViewModel::SelectedText() const {
    const std::uint64_t count = Count();
    if (!fFilter || count == 0) {
        return {};
    }
    const auto [first, last] = Selection();
    if (last >= count) {
        return {};
    }
    const auto tooLarge = [&] { return Exception(Utf8FromUtf16(CopyLimitMessage(fCopyLimit))); };
    // The bytes of the log the selected lines take, at most: from the first
    // line's start to the start of the last one, and then the last line.
    const std::uint64_t span = fFilter->Line(last).Start - fFilter->Line(first).Start;
    // The span runs through the log itself, so lines that the filter hides between the selected
    // rows count as well. With a limit of 10000 and starts of 1000 and 5000 the span is 4000,
    // which leaves a budget of 6000 for the last line.
    if (span > fCopyLimit) {
        throw tooLarge();
    }
    const std::uint64_t budget = fCopyLimit - span;
    // Each line's text is read into its own holder and appended; the
    // result's buffer is reserved for the lines before the last, and grows
    // (the old buffer wiped) past that.
    TWiped<std::u16string> text(std::in_place);
    // The 24 units a row cover what is added to each line: up to 20 digits of a 64-bit number, two
    // units after it and the line break.
    text->reserve(static_cast<std::size_t>(span) + 4096 +
                  24 * static_cast<std::size_t>(last - first + 1));
    for (std::uint64_t row = first; row <= last; ++row) {
        const TFilterLine line = fFilter->Line(row);
        if (line.Kind == EFilterRow::Separator) {
            continue;
        }
        const TWiped<std::u16string> shown(
            LineText(line.Start, row == last ? budget + 1 : fCopyLimit + 1));
        if (row == last && shown->size() > budget) {
            throw tooLarge();
        }
        // The break goes in front of each further line, so none follows the last one, and skipped
        // separators leave no empty line.
        if (!text->empty()) {
            text->push_back(u'\n');
        }
        const std::u16string number = RowLead(line);
        if (text->size() + number.size() + shown->size() > text->capacity()) {
            // Past the room reserved (a line longer than its bytes): grown
            // into a new buffer, the old one wiped first.
            TWiped<std::u16string> grown(std::in_place);
            grown->reserve(2 * (text->size() + number.size() + shown->size()));
            grown->append(*text);
            text = std::move(grown);
        }
        text->append(number);
        text->append(*shown);
    }
    return text;
}

void TFilterViewModel::Copy() {
    fChanges.Guarded([&] {
        const TWiped<std::u16string> text = SelectedText();
        // With nothing to copy the clipboard keeps what it holds.
        if (!text->empty()) {
            fHost.PutOnClipboard(*text);
        }
    });
}

// ---- Input -------------------------------------------------------------------

bool TFilterViewModel::Key(EViewKey Key, bool Shift, bool Control) {
    // Handled before the test for a filter, so Esc can leave the pane even when none is running.
    // While a find or its count goes on, the first Esc ends that and the next one asks to leave.
    if (Key == EViewKey::Escape) {
        if (fFind || fCount) {
            CancelFind();
        } else {
            fHost.AskToLeave();
        }
        return true;
    }
    if (!fFilter) {
        return false;
    }
    // Scrolling across reads nothing from the log, so these keys are dealt with here, outside the
    // guard. ActOnKey names them just to complete its switch.
    if (Key == EViewKey::Left || Key == EViewKey::Right) {
        AcrossAction(Key == EViewKey::Left ? EBarAction::RowUp : EBarAction::RowDown);
        return true;
    }
    fChanges.Guarded([&] { ActOnKey(Key, Shift, Control); });
    return true;
}

bool TFilterViewModel::Wants(EViewKey /*Key*/) const {
    // Esc leaves the filter and Enter chooses a line even with nothing else
    // to do: both are the pane's, never a dialog's.
    return true;
}

void TFilterViewModel::ActOnKey(EViewKey Key, bool Shift, bool Control) {
    // One row less than the page, so that a row of the old page stays in view after a page key.
    const auto page = static_cast<std::uint64_t>(std::max(1, PageRows() - 1));
    const std::uint64_t count = Count();
    switch (Key) {
    case EViewKey::Enter:
        // On a separator there is no line, and Enter does nothing.
        if (const std::optional<TFilterLine> line = CurrentLine()) {
            fHost.ChooseLine(line->Number);
        }
        break;
    case EViewKey::Up:
        // The row is unsigned, so going up needs its own stop at 0, while going down relies on the
        // clamp in SetCurrentRow.
        SetCurrentRow(fCaret > 0 ? fCaret - 1 : 0, Shift);
        break;
    case EViewKey::Down:
        SetCurrentRow(fCaret + 1, Shift);
        break;
    case EViewKey::PageUp:
        SetCurrentRow(fCaret > page ? fCaret - page : 0, Shift);
        break;
    case EViewKey::PageDown:
        SetCurrentRow(fCaret + page, Shift);
        break;
    case EViewKey::Home:
        SetCurrentRow(0, Shift);
        break;
    case EViewKey::End:
        SetCurrentRow(count > 0 ? count - 1 : 0, Shift);
        break;
    case EViewKey::Copy: {
        const TWiped<std::u16string> text = SelectedText();
        if (!text->empty()) {
            fHost.PutOnClipboard(*text);
        }
        break;
    }
    case EViewKey::SelectAll:
        SelectAll();
        break;
    case EViewKey::NextError:
        // Shift searches backward, and Control lowers the least level from error to warning.
        JumpToLevel(Shift, Control ? ELevel::Warning : ELevel::Error);
        break;
    case EViewKey::Mark:
        ToggleMark();
        break;
    case EViewKey::NextMark:
        JumpToMark(Shift);
        break;
    case EViewKey::CopyMarked:
        CopyMarked();
        break;
    case EViewKey::Left:
    case EViewKey::Right:
    case EViewKey::Escape:
        break;
    }
}

void TFilterViewModel::Press(double /*X*/, double Y, bool Shift) {
    if (!fFilter) {
        return;
    }
    // Set even when the press hits no row, so a drag that begins below the last row still selects.
    fDragging = true;
    if (const std::uint64_t row = RowAt(Y); row < Count()) {
        SetCurrentRow(row, Shift);
    }
}

void TFilterViewModel::Drag(double /*X*/, double Y) {
    if (!fFilter || !fDragging) {
        return;
    }
    std::uint64_t row = RowAt(Y);
    // Above the first row RowAt gives the top row at best, and the selection would stick there.
    // Taking the row before it makes SetCurrentRow scroll up by one for each drag event.
    if (Y < fTopMargin && fTop > 0) {
        row = fTop - 1;
    }
    SetCurrentRow(row, true);
}

void TFilterViewModel::DoubleClick(double /*X*/, double Y) {
    if (!fFilter) {
        return;
    }
    fChanges.Guarded([&] {
        // The row is worked out once, before SetCurrentRow, which may scroll the pane and put
        // another row under the same Y.
        if (const std::uint64_t row = RowAt(Y); row < Count()) {
            SetCurrentRow(row);
            if (const std::optional<TFilterLine> line = RowLine(row)) {
                fHost.ChooseLine(line->Number);
            }
        }
    });
}

// ---- Background ------------------------------------------------------------------

void TFilterViewModel::Poll() {
    if (!fFilter) {
        return;
    }
    fChanges.Guarded([&] {
        // ReportChanged stops the filter, so nothing below may run after it.
        if (fFilter->Error()) {
            ReportChanged();
            return;
        }
        // Looking at the file on disk is done just once in kChangePolls polls.
        if (++fPolls % kChangePolls == 0 && fDocument->ChangedOnDisk()) {
            ReportChanged();
            return;
        }
        // The count follows a find that has ended, so one poll does a slice of one or the other,
        // not both.
        if (fFind) {
            FindStep();
        } else if (fCount) {
            CountStep();
        }
        // The step above can call the host, for instance through FindEnded, and the filter may
        // have been stopped by the time it returns. That is why the pointer is tested again here
        // and below.
        const std::uint64_t count = fFilter ? fFilter->Count() : 0;
        // The ruler takes the rows shown in, a slice of time a poll.
        const auto start = fClock();
        const bool fed =
            fFilter && fRuler.Feed(count, [&] { return fClock() - start < kFindSlice; });
        if (count != fShownCount) {
            // The caret stays where it is: keys, clicks and finds move it on
            // the rows found so far, also before this poll first sees them.
            fShownCount = count;
            SyncBar();
            fHost.Redraw(false);
        } else if (fed || (fFilter && fFilter->Finished() && !fFind)) {
            fHost.Redraw(false);
        }
    });
}

void TFilterViewModel::ReportChanged() {
    if (fChangeReported || !fFilter) {
        return;
    }
    // Set before the calls below, so that a second report for the same log ends at the test above.
    // This keeps the rule of one report per log that TChangeReport leaves to its caller. The pane
    // is already empty when the host hears of the change.
    fChangeReported = true;
    Stop();
    fHost.LogChanged();
}

bool TFilterViewModel::RowMatches(const TTextMatcher& Matcher, std::uint64_t Row) const {
    const std::optional<TFilterLine> line = RowLine(Row);
    if (!line) {
        return false;
    }
    // A long line is searched in its first pieces, up to the reach the filter itself uses, and the
    // text is wiped when the test is over.
    const TWiped<std::u16string> text(LineText(line->Start, TLogFilter::kMatchReach));
    return Matcher.Matches(*text);
}

void TFilterViewModel::Find(std::shared_ptr<const TTextMatcher> Matcher,
                            const std::u16string& Needle, bool Backward) {
    fWrapText.clear();
    // A count left over from the last find would go on adding its matches to the ruler's new
    // ticks.
    fCount.reset();
    fMatchNumber.reset();
    const std::uint64_t count = Count();
    // The host is told of the end even when there is nothing to search.
    if (!fFilter || count == 0) {
        fHost.FindEnded(false, Needle);
        return;
    }
    // Has to come before the pointer is moved into the find below.
    fRuler.StartMatches(Matcher);
    TFindState find;
    find.Matcher = std::move(Matcher);
    find.Needle = Needle;
    find.Backward = Backward;
    StartFind(std::move(find));
}

// Needs at least one row, for the subtraction and the remainders; both callers check that first.
// Total is fixed here, so rows found later are not searched.
void TFilterViewModel::StartFind(TFindState Find) {
    const std::uint64_t count = Count();
    Find.From = std::min(fCaret, count - 1);
    Find.Total = count;
    // Starts beside the caret and wraps round: among 10 rows a forward find from row 9 begins at
    // 0, a backward one from row 0 at 9. After Total steps the caret's own row has been looked at
    // as well, as the last one.
    Find.Next = Find.Backward ? (Find.From + count - 1) % count : (Find.From + 1) % count;
    fFind = std::move(Find);
    // The first slice runs at once, so a near match is shown without waiting for a poll.
    fChanges.Guarded([&] { FindStep(); });
    fHost.Redraw(false);
}

void TFilterViewModel::JumpToLevel(bool Backward, ELevel Least) {
    fWrapText.clear();
    fCount.reset();
    fMatchNumber.reset();
    if (!fFilter) {
        return;
    }
    if (Count() == 0) {
        fWrapText = NoLevelFoundText(Least);
        fHost.Redraw(false);
        return;
    }
    TFindState find;
    // A find with Least set looks at levels instead of text. It needs no matcher or needle, and
    // EndFind tells its outcome in the badge rather than through FindEnded.
    find.Least = Least;
    find.Backward = Backward;
    StartFind(std::move(find));
}

std::vector<ELevel> TFilterViewModel::RowLevels(std::span<const std::uint64_t> Rows) const {
    std::vector<std::uint64_t> starts;
    std::vector<bool> separators;
    starts.reserve(Rows.size());
    for (const std::uint64_t row : Rows) {
        const TFilterLine line = fFilter->Line(row);
        starts.push_back(line.Start);
        separators.push_back(line.Kind == EFilterRow::Separator);
    }
    // A separator has the start of the row after it, not a level.
    std::vector<ELevel> levels = LevelsAt(*fDocument, fShape, fLevels.get(), starts, fLookBack);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (separators[i]) {
            levels[i] = ELevel::None;
        }
    }
    return levels;
}

void TFilterViewModel::CancelFind() noexcept {
    // The find is dropped without a call to FindEnded and without a wrap notice, and the caret
    // stays where it was.
    fFind.reset();
    fCount.reset();
    fHost.Redraw(false);
}

void TFilterViewModel::FindStep() {
    const auto start = fClock();
    TFindState& find = *fFind;
    // Looked and Next live in fFind, so the next poll goes on where this slice stopped.
    while (find.Looked < find.Total) {
        // With whole entries a jump to a level goes from head to head, not
        // along an entry's trace.
        const bool found =
            find.Least ? (!fFilter->Options().WholeEntries || fFilter->Line(find.Next).Head) &&
                             RowLevels(std::span(&find.Next, 1)).front() >= *find.Least
                       : RowMatches(*find.Matcher, find.Next);
        ++find.Looked;
        if (found) {
            // EndFind empties fFind, which the reference find points into, so nothing may use it
            // after this call.
            EndFind(find.Next);
            return;
        }
        find.Next = find.Backward ? (find.Next + find.Total - 1) % find.Total
                                  : (find.Next + 1) % find.Total;
        // Tested after a row was looked at, so each slice moves on by one row or more, however
        // slow the reading is.
        if (fClock() - start >= kFindSlice) {
            fHost.Redraw(false);
            return;
        }
    }
    EndFind(std::nullopt);
}

void TFilterViewModel::EndFind(std::optional<std::uint64_t> Row) {
    // Moved out first, so that the pane has no find running when the host is called below, and the
    // needle outlives fFind.
    TFindState find = std::move(*fFind);
    fFind.reset();
    // A forward find from row 7 that ends on row 3 has wrapped. So has one that ends on row 7
    // itself, since that row is looked at last.
    if (Row) {
        // Past the last row it went on from the first, or the other way.
        if (!find.Backward && *Row <= find.From) {
            fWrapText = WrapText(false);
        } else if (find.Backward && *Row >= find.From) {
            fWrapText = WrapText(true);
        }
        SetCurrentRow(*Row);
    }
    // A jump to a level ends here: its rows are not counted, and FindEnded is not called.
    if (find.Least) {
        if (!Row) {
            fWrapText = NoLevelFoundText(*find.Least);
        }
        fHost.Redraw(false);
        return;
    }
    if (Row) {
        // The match is numbered among every row that matches, counted in
        // slices from the next polls on.
        fCount = TCountState{std::move(find.Matcher), *Row, 0, 0, 0, 0};
    }
    fHost.Redraw(false);
    // Called last, when the caret, the badge texts and the count are all in place for a host that
    // asks for them.
    fHost.FindEnded(Row.has_value(), find.Needle);
}

void TFilterViewModel::CountStep() {
    // The rows are counted once the filter has found them all.
    if (Filtering()) {
        return;
    }
    const auto start = fClock();
    TCountState& count = *fCount;
    const std::uint64_t rows = Count();
    while (count.Next < rows) {
        if (RowMatches(*count.Matcher, count.Next)) {
            // The same pass that numbers the match also gives the ruler its match ticks, so they
            // appear as the count goes on.
            fRuler.AddMatch(count.Next);
            ++count.Total;
            if (count.Next < count.Found) {
                ++count.Before;
            }
        }
        ++count.Next;
        if (fClock() - start >= kFindSlice) {
            return;
        }
    }
    // Before counts the matches above the one found. With matches on rows 5, 12, 40 and 77 and row
    // 40 found, it is 2, which gives match 3 of 4. The numbers are taken before the reset, as
    // count refers into fCount.
    fMatchNumber = {count.Before + 1, count.Total};
    fCount.reset();
    fHost.Redraw(false);
}

// ---- Marks -----------------------------------------------------------------------

std::uint64_t TFilterViewModel::MarkKey(const TFilterLine& Line) const noexcept {
    // The line test in Start follows the same rule; if the two differed, a filter of marked lines
    // would miss lines marked here.
    return fMarks.ByNumber ? Line.Number - 1 : Line.Start;
}

std::optional<std::uint64_t> TFilterViewModel::RowOfKey(std::uint64_t Key) const {
    // The rows keep the log's order: their starts and numbers both ascend.
    std::uint64_t low = 0;
    std::uint64_t high = Count();
    // Finds the first row whose key is not below Key. With keys 10, 40 and 40, where row 1 is a
    // separator, key 40 lands on row 1 and the step below moves on to row 2.
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (MarkKey(fFilter->Line(middle)) < Key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // A separator has the start and number of the row after it.
    if (low < Count() && fFilter->Line(low).Kind == EFilterRow::Separator) {
        ++low;
    }
    if (low < Count() && MarkKey(fFilter->Line(low)) == Key) {
        return low;
    }
    return std::nullopt;
}

std::vector<std::uint64_t> TFilterViewModel::MarkedRows() const {
    std::vector<std::uint64_t> rows;
    if (fMarks.Marks == nullptr) {
        return rows;
    }
    for (const std::uint64_t key : fMarks.Marks->Keys()) {
        // A mark on a line that the filter has not kept, or not reached yet, has no row and is
        // passed over. The rows come out in the order of the keys.
        if (const std::optional<std::uint64_t> row = RowOfKey(key)) {
            rows.push_back(*row);
        }
    }
    return rows;
}

void TFilterViewModel::ToggleMark() {
    if (!fFilter || fMarks.Marks == nullptr || Count() == 0) {
        return;
    }
    const auto [first, last] = Selection();
    std::vector<std::uint64_t> keys;
    for (std::uint64_t row = first; row <= last && row < Count(); ++row) {
        if (const std::optional<TFilterLine> line = RowLine(row)) {
            keys.push_back(MarkKey(*line));
        }
    }
    // A selection of separators alone has nothing to mark.
    if (keys.empty()) {
        return;
    }
    // One call covers the whole selection, and its single result is what the callback gets for all
    // the keys.
    const bool marked = fMarks.Marks->Toggle(keys);
    if (fMarks.Changed) {
        fMarks.Changed(keys, marked);
    }
    // The ruler's mark ticks are rebuilt from every marked row, not just from the rows toggled.
    fChanges.Guarded([&] { fRuler.MarksChanged(MarkedRows()); });
    fHost.Redraw(false);
}

void TFilterViewModel::JumpToMark(bool Backward) {
    fWrapText.clear();
    fCount.reset();
    fMatchNumber.reset();
    if (!fFilter) {
        return;
    }
    fChanges.Guarded([&] {
        const std::vector<std::uint64_t> rows = MarkedRows();
        if (rows.empty()) {
            fWrapText = NoMarkText();
            return;
        }
        const std::uint64_t from = fCaret;
        std::uint64_t row = 0;
        if (Backward) {
            // The row before the first one at or past the caret is the nearest mark above it. With
            // marks on rows 3, 8 and 20 and the caret on 8, going back gives 3 and going forward
            // 20; forward from 20 wraps to 3.
            const auto it = std::lower_bound(rows.begin(), rows.end(), from);
            row = it == rows.begin() ? rows.back() : *std::prev(it);
            fWrapText = it == rows.begin() ? WrapText(true) : std::u16string();
        } else {
            // The upper bound leaves out the caret's own row, so a second press moves on. If that
            // row is the sole mark, the jump wraps round to it.
            const auto it = std::upper_bound(rows.begin(), rows.end(), from);
            row = it == rows.end() ? rows.front() : *it;
            fWrapText = it == rows.end() ? WrapText(false) : std::u16string();
        }
        SetCurrentRow(row);
    });
    fHost.Redraw(false);
}

TWiped<std::u16string> TFilterViewModel::MarkedText() const {
    if (!fFilter) {
        return {};
    }
    std::vector<TFilterLine> lines;
    for (const std::uint64_t row : MarkedRows()) {
        lines.push_back(fFilter->Line(row));
    }
    return MarkedLinesText(*fDocument, lines, fCopyLimit);
}

void TFilterViewModel::CopyMarked() {
    if (!fFilter) {
        return;
    }
    fWrapText.clear();
    fChanges.Guarded([&] {
        const TWiped<std::u16string> text = MarkedText();
        // The wrap notice doubles as the place for this message; the clipboard is left as it is.
        if (text->empty()) {
            fWrapText = NoMarkText();
        } else {
            fHost.PutOnClipboard(*text);
        }
    });
    fHost.Redraw(false);
}

// ---- The ruler -------------------------------------------------------------------

double TFilterViewModel::FilterBarValueOf(std::uint64_t Row) const {
    // The fraction is kept, unlike in SyncBar: with a shift of 2, row 10 has the value 2.5, so
    // rows within one bar step still get places of their own.
    return std::ldexp(static_cast<double>(Row), -fShift);
}

void TFilterViewModel::FilterRowsOf(std::uint64_t First, std::uint64_t End,
                                    std::vector<ELevel>& Levels, std::vector<bool>& Marked) const {
    // Where the index's levels have got to, they tell the entries at
    // warning and above without a read of the log (the rest are below
    // warning, which the ruler does not show); beyond, the rows' entries are
    // looked for as the pane looks for them.
    const std::uint64_t reached = fLevels ? fLevels->Reached() : 0;
    std::vector<std::uint64_t> beyond;
    Levels.clear();
    Marked.clear();
    for (std::uint64_t row = First; row < End; ++row) {
        const TFilterLine line = fFilter->Line(row);
        Marked.push_back(fMarks.Marks != nullptr && fMarks.Marks->Marked(MarkKey(line)));
        if (line.Start < reached) {
            const std::optional<TLevelRange> range = fLevels->At(line.Start);
            Levels.push_back(range ? range->Level : ELevel::None);
        } else {
            // A place is held for the row, so Levels keeps one entry a row until the level is
            // filled in below.
            Levels.push_back(ELevel::None);
            beyond.push_back(line.Start);
        }
    }
    // The rows' starts ascend and reached was read just once, so the rows beyond it are the last
    // ones of the batch. If 7 of 10 rows lie before it, the 3 levels found overwrite the last 3
    // entries.
    if (!beyond.empty()) {
        const std::vector<ELevel> found =
            LevelsAt(*fDocument, fShape, fLevels.get(), beyond, fLookBack);
        std::copy(found.begin(), found.end(),
                  Levels.end() - static_cast<std::ptrdiff_t>(found.size()));
    }
}

void TFilterViewModel::FilterGoToRow(std::uint64_t Row) {
    if (Count() == 0) {
        return;
    }
    // Anchor and caret move together, so an earlier selection is given up. Near the end of the
    // rows SetTop stops at the last page, and the row then stands lower than the top.
    fAnchor = fCaret = std::min(Row, Count() - 1);
    SetTop(fCaret);
}

} // namespace vortelle

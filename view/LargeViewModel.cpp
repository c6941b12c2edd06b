/*
 * Drives the view of one open log: keys, mouse, scroll bar and timer calls become a top row, a
 * caret and a selection, and the window gets back rows ready to paint. Paragraphs are named by
 * their byte offset in the file; fLayout lays them out, fRows keeps the scroll place and fWork
 * searches and indexes. Requests that need more of the index than there is wait in the fPending
 * members, and Poll tries them again until they are met or cancelled. Open runs Close first, and
 * calls that need a document return early without one.
 */
#include "view/LargeViewModel.h"

#include "crypto/CryptBase.h"
#include "logcore/LineBreaks.h"
#include "logcore/TimeSeek.h"
#include "sysutil/File.h"
#include "view/ViewTexts.h"

#include <algorithm>

namespace vortelle {

TLargeViewModel::TLargeViewModel(TLargeViewHost& Host, const TParagraphShaper& Shaper,
                                 std::size_t CacheSize)
    : fHost(Host), fLayout(Shaper, CacheSize),
      fWork({[this](const std::optional<TBackgroundWork::TMatch>& Match,
                    const std::u16string& Needle) { SearchEnded(Match, Needle); },
             [this] { ReportChanged(); }, [this] { fHost.Redraw(false); },
             [this] { fHost.RepeatedBlocksFound(); }}) {}

TLargeViewModel::~TLargeViewModel() {
    // The callbacks given to fWork capture this, so the work stops while the members they use are
    // still alive.
    fWork.Stop();
}

// ---- The log and the text area -----------------------------------------------

void TLargeViewModel::SetViewport(double Width, double Height, double MarginX, double MarginY) {
    fWidth = Width;
    fHeight = Height;
    fMarginX = MarginX;
    fMarginY = MarginY;
    fChanges.Guarded([&] { Relayout(); });
}

void TLargeViewModel::LayoutChanged() {
    fChanges.Guarded([&] { Relayout(); });
}

// Passes the stored sizes on, then sets the present top again so that the bar and the screen
// follow the new layout. Margins count on both sides: a width of 800 with a margin of 10 leaves
// 780 for the text.
void TLargeViewModel::Relayout() {
    fLayout.SetWidth(fWidth - 2 * fMarginX);
    fRows.SetRoom(fHeight - 2 * fMarginY);
    fRows.LayoutChanged();
    SetTop(fRows.Top());
}

void TLargeViewModel::Open(std::shared_ptr<TLogDocument> Document) {
    Close();
    fChanges.NewLog();
    fDocument = std::move(Document);
    // Cleared for the new log; left set by an earlier one, it would make ReportChanged ignore a
    // change to this one.
    fChangeReported = false;
    fLayout.Open(fDocument);
    fRows.Open(fDocument->Size());
    fLayout.SetWidth(fWidth - 2 * fMarginX);
    fRows.SetRoom(fHeight - 2 * fMarginY);
    // The ticks are shared: fWork gets the same object that MarksChanged writes the mark ticks to
    // and RulerPicture draws from. They must exist before the work starts.
    fTicks = std::make_shared<TOverviewTicks>(fDocument->Size());
    fWork.Start(fDocument, fTicks);
    fHost.SetPolling(true);
    fChanges.Guarded([&] { SetTop({0, 0}); });
    SyncBar();
    fHost.Redraw(false);
}

// Can run in the middle of a poll, when ReportChanged or a host's handler closes the view. That is
// why Poll looks at fDocument again before each of its steps.
void TLargeViewModel::Close() noexcept {
    fHost.SetPolling(false);
    // Stopped before the document and the ticks it was started with are let go here.
    fWork.Stop();
    fPendingLine.reset();
    fPendingJump.reset();
    fPendingTime.reset();
    fTimeBadge = false;
    fPendingCopy = false;
    fMarks.Clear();
    // This pair holds for any log, since the paragraph at 0 starts a line. The pair of the closed
    // log would give LineStartAt wrong answers in the next one.
    fLineSeen = {0, 0};
    fWrapText.clear();
    fNumbering = false;
    fShownNumber.reset();
    fDrag = EDrag::None;
    fLayout.Close();
    fRows.Close();
    fDocument.reset();
    fTicks.reset();
    fAnchor = fCaret = fWordFirst = fWordLast = {};
    fBarValue = 0;
    fHost.BarChanged();
    fHost.Redraw(false);
}

int TLargeViewModel::PageRows() const {
    return std::max(1, static_cast<int>((fHeight - 2 * fMarginY) / fLayout.LineHeight()));
}

std::vector<TScreenRow> TLargeViewModel::ScreenRows() const {
    if (!fDocument) {
        return {};
    }
    // Rows that start in the bottom margin are not shown.
    return fLayout.ScreenRows(fRows.Top(), fMarginY, fHeight - fMarginY);
}

// ---- What the window paints --------------------------------------------------

std::vector<TPaintRow> TLargeViewModel::PaintRows(bool Focused) {
    std::vector<TPaintRow> painted;
    fChanges.Guarded([&] {
        // The caret may lie before the anchor, after a drag or Shift+Left towards the start. From
        // here on the selection is an ordered pair.
        const TTextPos first = std::min(fAnchor, fCaret);
        const TTextPos last = std::max(fAnchor, fCaret);
        std::vector<TScreenRow> rows = ScreenRows();
        // The rows of a paragraph share its level: each paragraph once.
        std::vector<std::uint64_t> starts;
        for (const TScreenRow& row : rows) {
            // Comparing with the last start is enough, because the rows come in screen order and
            // those of one paragraph are neighbours.
            if (starts.empty() || starts.back() != row.Laid->Start()) {
                starts.push_back(row.Laid->Start());
            }
        }
        const std::vector<ELevel> levels = ParagraphLevels(starts);
        std::size_t paragraph = 0;
        for (TScreenRow& row : rows) {
            TPaintRow paint;
            paint.Left = fMarginX;
            const std::uint64_t start = row.Laid->Start();
            // starts was built from these same rows in the same order, so the index only moves
            // forward and finds its paragraph before the end.
            while (starts[paragraph] != start) {
                ++paragraph;
            }
            paint.Level = levels[paragraph];
            paint.Marked = LineMarked(start);
            if (first != last && first.Paragraph <= start && start <= last.Paragraph) {
                // A selection from {100, 5} to {300, 2} covers paragraph 100 from column 5 to its
                // end, the paragraphs between in full, and paragraph 300 from column 0 to 2. Each
                // row carries the range of its whole paragraph, not cut to the row.
                paint.SelectedFrom = start == first.Paragraph ? first.Column : 0;
                paint.SelectedTo = start == last.Paragraph ? last.Column : row.Laid->Length();
            }
            // RowOf decides the row, as a column where a row wraps touches two rows and the caret
            // must be painted on one only.
            if (Focused && fCaret.Paragraph == start && fLayout.RowOf(fCaret).Row == row.Row) {
                paint.Caret = fCaret.Column;
            }
            // Moved last, since the lines above still read the row's paragraph and number.
            // ColourRows then finds them in painted.
            paint.Row = std::move(row);
            painted.push_back(std::move(paint));
        }
        ColourRows(painted);
    });
    return painted;
}

// Asks the rules for the runs of each paragraph on screen and shares them out to its rows. A
// paragraph cut from a long line is joined with up to fRuleContext units of its neighbours first,
// so that a match across the cut is coloured on both sides of it.
void TLargeViewModel::ColourRows(std::vector<TPaintRow>& Rows) const {
    if (!fRules || fRules->Empty()) {
        return;
    }
    // The pieces of a long line cut for the layout: what the rules see of
    // the piece next to Laid on one side, when a cut lies there.
    const auto pieceBefore = [&](std::size_t First) {
        std::u16string text;
        const TLaidParagraph& laid = *Rows[First].Row.Laid;
        if (laid.Start() == 0) {
            return text;
        }
        // First is the first row of its paragraph on screen, so the row above it belongs to the
        // paragraph before, whose text is already in memory.
        if (First > 0) {
            const TLaidParagraph& above = *Rows[First - 1].Row.Laid;
            if (!above.EndsWithBreak()) {
                // Takes the tail nearest the cut: with a context of 100, a text of 250 units is
                // copied from unit 150, and one of 60 units whole.
                text.assign(above.Text(),
                            above.Text().size() - std::min(above.Text().size(), fRuleContext));
            }
            return text;
        }
        // A cut lies at most 3 bytes past a multiple of the segment size: a
        // paragraph that starts elsewhere follows a line break, and the
        // paragraph above it need not be read.
        if (laid.Start() % fDocument->SegmentBytes() > 3) {
            return text;
        }
        TParagraph above = fDocument->ReadParagraph(fDocument->ParagraphStartAt(laid.Start() - 1));
        // The two must also meet: a paragraph that ends anywhere but at this one's start isn't the
        // other side of the cut.
        if (!above.EndsWithBreak() && above.Next == laid.Start()) {
            text.assign(above.Text, above.Text.size() - std::min(above.Text.size(), fRuleContext));
        }
        SecureWipeContainer(above.Text);
        return text;
    };
    const auto pieceAfter = [&](std::size_t Next) {
        std::u16string text;
        const TLaidParagraph& laid = *Rows[Next - 1].Row.Laid;
        if (laid.Last() || laid.EndsWithBreak()) {
            return text;
        }
        // The next paragraph's text is taken from the screen when it shows there. Only the last
        // paragraph on screen needs a read of the file for it.
        if (Next < Rows.size()) {
            text.assign(Rows[Next].Row.Laid->Text(), 0, fRuleContext);
            return text;
        }
        TParagraph below = fDocument->ReadParagraph(laid.Next());
        text.assign(below.Text, 0, fRuleContext);
        SecureWipeContainer(below.Text);
        return text;
    };
    // Each paragraph's runs once, over its rows on screen, then shared out
    // to the rows.
    for (std::size_t first = 0; first < Rows.size();) {
        std::size_t next = first;
        while (next < Rows.size() && Rows[next].Row.Laid == Rows[first].Row.Laid) {
            ++next;
        }
        const TLaidParagraph& laid = *Rows[first].Row.Laid;
        const auto rowEnd = [&](int Row) {
            // Unlike TLaidParagraph::RowEnd, this takes in the blank a wrapped row breaks at, so
            // the rows leave no gap between them.
            return Row + 1 < laid.Rows() ? laid.RowStart(Row + 1) : laid.Length();
        };
        const TWiped<std::u16string> before(pieceBefore(first));
        const TWiped<std::u16string> after(pieceAfter(next));
        TWiped<std::u16string> joined;
        if (!before->empty() || !after->empty()) {
            // Reserved in full, so the appends don't move the text to a larger buffer and leave an
            // unwiped copy in the old one.
            joined->reserve(before->size() + laid.Text().size() + after->size());
            joined->append(*before).append(laid.Text()).append(*after);
        }
        // With no neighbours the paragraph's own text is used without a copy, and offset is 0.
        const std::u16string& text = joined->empty() ? laid.Text() : *joined;
        const std::size_t offset = before->size();
        // Only the part from the first to the last row on screen is asked for, given in columns of
        // the joined text.
        const std::vector<TColourRun> runs = fRules->Runs(
            text, offset + static_cast<std::size_t>(laid.RowStart(Rows[first].Row.Row)),
            offset + static_cast<std::size_t>(rowEnd(Rows[next - 1].Row.Row)));
        for (std::size_t i = first; i < next; ++i) {
            const std::ptrdiff_t from = laid.RowStart(Rows[i].Row.Row);
            const std::ptrdiff_t to = rowEnd(Rows[i].Row.Row);
            for (const TColourRun& run : runs) {
                // Takes the run back to the paragraph's columns and cuts it to the row. With an
                // offset of 40, a run 50 to 70 becomes 10 to 30; a row 0 to 20 gets 10 to 20 and
                // the next row 20 to 30. Parts in the neighbours' text fall outside each row and
                // drop out.
                const std::ptrdiff_t runFirst =
                    std::max(run.First - static_cast<std::ptrdiff_t>(offset), from);
                const std::ptrdiff_t runLast =
                    std::min(run.Last - static_cast<std::ptrdiff_t>(offset), to);
                if (runLast > runFirst) {
                    Rows[i].Colours.push_back({runFirst, runLast, run.Colour});
                }
            }
        }
        first = next;
    }
}

// Goes through PaintRows as if the view had the focus, so the span is that of the painted caret
// row. Empty when that row is off the screen.
std::optional<std::pair<double, double>> TLargeViewModel::CaretRowSpan() {
    std::optional<std::pair<double, double>> span;
    fChanges.Guarded([&] {
        for (const TPaintRow& row : PaintRows(true)) {
            if (row.Caret) {
                span = {row.Row.Top, row.Row.Top + row.Row.Laid->RowHeight(row.Row.Row)};
            }
        }
    });
    return span;
}

std::vector<std::u16string> TLargeViewModel::VisibleRows() {
    std::vector<std::u16string> texts;
    fChanges.Guarded([&] {
        for (const TScreenRow& row : ScreenRows()) {
            texts.push_back(row.Laid->RowText(row.Row));
        }
    });
    return texts;
}

std::u16string TLargeViewModel::ProgressBadge() const {
    std::u16string progress = fWork.ProgressText();
    if ((fPendingLine || fPendingJump || fPendingTime || fPendingCopy) && !Finding()) {
        progress += EscCancelsText();
    }
    return progress;
}

std::u16string TLargeViewModel::FindBadge() const {
    const std::optional<TBackgroundWork::TMatchNumber> number =
        fNumbering ? fWork.MatchNumber() : std::nullopt;
    // The match number comes first, joined to the wrap text when there is one. The caret's time
    // shows only when there is neither a number nor a wrap text.
    return JoinBadgeTexts(fWrapText, number ? MatchNumberText(number->Number, number->Total)
                                     : fWrapText.empty() ? CaretTimeText()
                                                         : u"");
}

std::optional<std::int64_t> TLargeViewModel::LineTimeAt(std::uint64_t Start) const {
    const TTimeForm& form = fWork.TimeForm();
    if (!fDocument || form.FormCount() == 0 || Start >= fDocument->Size()) {
        return std::nullopt;
    }
    // Reads at most kLevelBytes, however long the line is; a time further along in it isn't seen.
    const TPlainBytes plain =
        fDocument->ReadPlain(Start, std::min(fDocument->Size(), Start + kLevelBytes));
    // line points into plain's bytes, so plain has to live until the walk has read it.
    const auto* data = reinterpret_cast<const char*>(plain.Data());
    const std::string_view line(data, FindBreakByte(plain.Data(), 0, plain.Size()));
    // A time of day alone is on the day of its bucket's first entry, or the
    // next when it is back from that by more than half a day.
    std::optional<std::int64_t> first;
    const std::shared_ptr<const TTimeBuckets> buckets = fWork.TimeBuckets();
    if (form.UnsaidDate() && buckets) {
        const TTimeBucket bucket = buckets->At(buckets->BucketOf(Start));
        // A bucket without entries has no first time to give, and the walk then starts with no day
        // to go by.
        if (bucket.Entries() > 0) {
            first = bucket.First;
        }
    }
    TTimeWalk walk(form, first);
    return walk.Next(line);
}

std::u16string TLargeViewModel::CaretTimeText() const {
    if (!fTimeBadge || !fDocument) {
        return {};
    }
    try {
        const std::uint64_t start = LineStartAt(fCaret.Paragraph);
        const std::optional<std::int64_t> time = LineTimeAt(start);
        if (!time) {
            return {};
        }
        const bool unsaid = fWork.TimeForm().UnsaidDate();
        std::u16string fromMark;
        const std::vector<std::uint64_t>& marks = fMarks.Keys();
        // Finds the nearest mark above the caret's line, relying on the keys being sorted. With
        // marks at 100 and 500 and the caret's line at 500, the search stops at 500 and the one
        // before, 100, is used: a mark on the line itself doesn't count.
        const auto above = std::lower_bound(marks.begin(), marks.end(), start);
        if (above != marks.begin()) {
            if (const std::optional<std::int64_t> marked = LineTimeAt(*(above - 1))) {
                fromMark = SpanText(*time - *marked);
            }
        }
        return LineTimeText(TimeText(*time, unsaid), fromMark);
    } catch (const EReadError&) {
        // A file that shrank: the next poll reports it.
        return {};
    }
}

std::vector<std::u16string> TLargeViewModel::Badges() const {
    std::vector<std::u16string> badges;
    for (std::u16string badge : {ProgressBadge(), FindBadge()}) {
        if (!badge.empty()) {
            badges.push_back(std::move(badge));
        }
    }
    return badges;
}

int TLargeViewModel::BarPageStep() const {
    return fRows.BarPageStep(PageRows());
}

// ---- The overview ruler ------------------------------------------------------

TRulerBar TLargeViewModel::RulerBar() const {
    return {BarMaximum(), BarPageStep(), fBarValue};
}

TRulerPicture TLargeViewModel::RulerPicture(double Width, double Height) {
    if (!fDocument) {
        return {};
    }
    return PaintRuler(*fTicks, RulerBar(), Width, Height,
                      [this](std::uint64_t Offset) { return fRows.BarValueAt(Offset); });
}

// Gives the place a pressed tick leads to. From is the answer for ticks of other kinds, before
// there are level ranges, and when no fitting entry is found.
std::uint64_t TLargeViewModel::TickTarget(const TRulerTick& Tick, std::uint64_t From) const {
    const std::shared_ptr<const TLevelRanges> ranges = fWork.Levels();
    if (!ranges || (Tick.Kind != ETick::Error && Tick.Kind != ETick::Warning)) {
        return From;
    }
    // The tick's bucket may hold more than one entry, and errors beside its
    // warnings: its first entry of its own level.
    const ELevel least = Tick.Kind == ETick::Error ? ELevel::Error : ELevel::Warning;
    // Bounds the work of one press: a warning tick whose bucket starts with this many errors goes
    // to From.
    constexpr int kLooks = 256;
    std::uint64_t from = From;
    for (int look = 0; look < kLooks; ++look) {
        const std::optional<TLevelRange> range = ranges->NextFrom(from, least);
        if (!range || range->Start >= Tick.EndUnit) {
            break;
        }
        if (Tick.Kind == ETick::Error || range->Level == ELevel::Warning) {
            return range->Start;
        }
        // Passes an error met on the way to a warning. With From at 100, an error there, a warning
        // at 140 and the bucket's end at 200, the first look finds the error, the second starts
        // from 101 and returns 140.
        from = range->Start + 1;
    }
    return From;
}

void TLargeViewModel::RulerPress(double X, double Y, double Height) {
    if (!fDocument) {
        return;
    }
    fChanges.Guarded([&] {
        const TRulerPicture picture = RulerPicture(kRulerWidth, Height);
        const TRulerPointer::TTarget target =
            fRulerPointer.Press(picture, RulerBar(), Height, X, Y);
        if (!target.Tick) {
            // A press beside the ticks acts as a move of the scroll bar to that height.
            BarMoved(target.Value);
            return;
        }
        // The target is an entry's byte or the tick's own start, which need not begin a paragraph;
        // the top row must.
        SetTop({fLayout.ParagraphStartAt(TickTarget(*target.Tick, target.From)), 0});
    });
}

void TLargeViewModel::RulerDrag(double Y, double Height) {
    if (!fDocument) {
        return;
    }
    if (const std::optional<int> value = fRulerPointer.Drag(RulerBar(), Height, Y)) {
        BarMoved(*value);
    }
}

void TLargeViewModel::MarksChanged() {
    if (fTicks) {
        // Rebuilt from all the marks, as one toggle can change many lines at once.
        fTicks->Clear(ETick::Mark);
        for (const std::uint64_t line : fMarks.Keys()) {
            fTicks->Add(ETick::Mark, line);
        }
    }
    fHost.Redraw(false);
}

// ---- Scrolling ---------------------------------------------------------------

void TLargeViewModel::Scrolled() {
    SyncBar();
    fHost.Redraw(false);
}

// Every change of the top goes on to Scrolled, here or in the caller. Without it the bar would
// keep its old value and the screen its old rows.
void TLargeViewModel::SetTop(TRowPos Top) {
    if (fDocument) {
        fRows.SetTop(Top);
        Scrolled();
    }
}

void TLargeViewModel::SyncBar() {
    fBarValue = fDocument ? fRows.BarValue() : 0;
    fHost.BarChanged();
}

void TLargeViewModel::BarMoved(int Value) {
    // A window that reports the bar's value back after BarChanged ends here, so no loop starts.
    if (Value == fBarValue || !fDocument) {
        return;
    }
    fChanges.Guarded([&] {
        SetTop(fRows.TopAtBarValue(Value));
        // SetTop has already set fBarValue from the row reached. At the end of the bar that value
        // stands; elsewhere it may differ a little from Value, and the thumb would jump away from
        // the pointer.
        if (Value >= fRows.BarMaximum()) {
            return;
        }
        // The bar stays where the user put it.
        fBarValue = Value;
        fHost.BarChanged();
    });
}

void TLargeViewModel::BarAction(EBarAction Action) {
    if (!fDocument) {
        return;
    }
    // Actions without a count of rows are the moves to the start and to the end. The others
    // scroll, a page being one row short of the screen so that a row of the old page stays in
    // sight.
    if (const auto rows = BarActionRows(Action, PageRows() - 1)) {
        ScrollRows(*rows);
    } else if (Action == EBarAction::ToStart) {
        ScrollToStart();
    } else {
        ScrollToEnd();
    }
}

void TLargeViewModel::ScrollRows(std::int64_t Rows) {
    if (fDocument) {
        fChanges.Guarded([&] {
            fRows.ScrollRows(Rows);
            Scrolled();
        });
    }
}

void TLargeViewModel::ScrollToStart() {
    fChanges.Guarded([&] { SetTop({0, 0}); });
}

void TLargeViewModel::ScrollToEnd() {
    if (fDocument) {
        fChanges.Guarded([&] {
            fRows.ScrollToEnd();
            Scrolled();
        });
    }
}

void TLargeViewModel::Wheel(int Delta, int LinesPerNotch) {
    if (!fDocument) {
        return;
    }
    if (const std::int64_t rows = fWheel.Rows(Delta, LinesPerNotch, PageRows() - 1); rows != 0) {
        ScrollRows(rows);
    }
}

// ---- Caret and selection -----------------------------------------------------

TTextPos TLargeViewModel::MoveCaretRows(TTextPos From, int Rows) const {
    const TRowPos row = fLayout.RowOf(From);
    // The x is taken from From's own column at each call, and ColumnAt looks for the place nearest
    // to it in the target row.
    const double x = fLayout.Laid(row.Paragraph)->CaretX(row.Row, From.Column);
    const TRowPos target = fRows.MoveRows(row, Rows);
    return {target.Paragraph, fLayout.Laid(target.Paragraph)->ColumnAt(target.Row, x)};
}

// The common way to place the caret: Extend keeps the anchor and so makes or changes a selection,
// and without it the selection collapses to To. Scrolls only when the caret's row isn't visible.
void TLargeViewModel::MoveCaret(TTextPos To, bool Extend) {
    if (fTimeBadge) {
        // A time outside the log was said; the caret's line tells its own.
        fWrapText.clear();
    }
    fCaret = To;
    if (!Extend) {
        fAnchor = To;
    }
    if (fRows.EnsureVisible(fLayout.RowOf(To))) {
        Scrolled();
    }
    fHost.Redraw(false);
}

void TLargeViewModel::SetSelection(TTextPos Anchor, TTextPos Caret) {
    if (!fDocument) {
        return;
    }
    fChanges.Guarded([&] {
        fAnchor = Anchor;
        // Extend is true to keep the anchor set on the line before.
        MoveCaret(Caret, true);
    });
}

void TLargeViewModel::SelectAll() {
    if (!fDocument) {
        return;
    }
    fChanges.Guarded([&] {
        fAnchor = {0, 0};
        // Set directly and not through MoveCaret, which would scroll to the end of the log.
        fCaret = fLayout.EndOf(fDocument->LastParagraphStart());
        fHost.Redraw(false);
    });
}

TWiped<std::u16string> TLargeViewModel::SelectedText() const {
    if (!fDocument || fAnchor == fCaret) {
        return {};
    }
    const TTextPos first = std::min(fAnchor, fCaret);
    const TTextPos last = std::max(fAnchor, fCaret);
    const auto end = fLayout.Laid(last.Paragraph);
    // Checked in bytes of whole paragraphs before anything is read, so a huge selection fails
    // without loading its text. A short selection in long paragraphs counts with all their bytes.
    if (end->Next() - first.Paragraph > fCopyLimit) {
        throw Exception(Utf8FromUtf16(CopyLimitMessage(fCopyLimit)));
    }
    const TTextChunk chunk = fDocument->ReadChunk(first.Paragraph, end->Next());
    // The chunk ends with the last paragraph and its line break.
    const std::u16string& text = *chunk.Text;
    const auto size = static_cast<std::ptrdiff_t>(text.size());
    // The caret's column counts from its own paragraph, but the chunk holds several, so the part
    // to drop is measured from the chunk's end. For "abc" and "defg", each with a break, a
    // selection from column 1 of the first to column 2 of the second has a size of 9 and a tail of
    // 4 - 2 + 1 = 3. The length is then 9 - 3 - 1 = 5: "bc", the break and "de".
    const std::ptrdiff_t tail = end->Length() - last.Column + (end->EndsWithBreak() ? 1 : 0);
    const std::ptrdiff_t from = first.Column;
    // append throws for a position past the end of the text, so a chunk too short for the column
    // gives an empty text instead.
    if (from < 0 || from > size) {
        return {};
    }
    std::ptrdiff_t length = size - tail - from;
    if (length < 0 || length > size - from) {
        length = size - from;
    }
    TWiped<std::u16string> selected(std::in_place);
    // Room for all of it first, so that append doesn't leave a part of the text behind in an
    // outgrown buffer.
    selected->reserve(static_cast<std::size_t>(length));
    selected->append(text, static_cast<std::size_t>(from), static_cast<std::size_t>(length));
    return selected;
}

void TLargeViewModel::Copy() {
    fChanges.Guarded([&] {
        const TWiped<std::u16string> selected = SelectedText();
        if (!selected->empty()) {
            fHost.PutOnClipboard(*selected);
        }
    });
}

// ---- Keys and the mouse ------------------------------------------------------

bool TLargeViewModel::Wants(EViewKey Key) const {
    switch (Key) {
    case EViewKey::Escape:
        // The same cases that Key cancels on Escape. A new kind of waiting has to be added to
        // both, or the window and the view disagree on whose key it is.
        return WaitingForLine() || WaitingForLevel() || WaitingForTime() || WaitingToCopy() ||
               Finding() || Counting();
    case EViewKey::Enter:
        return false;
    default:
        return true;
    }
}

bool TLargeViewModel::Key(EViewKey Key, bool Shift, bool Control) {
    // Enter is the window's (a dialog-like window's default button).
    if (!fDocument || Key == EViewKey::Enter) {
        return false;
    }
    if (Key == EViewKey::Escape) {
        // One press cancels one thing, in this order: with a line awaited during a search, the
        // first Escape drops the line and the second stops the search. False when there was
        // nothing to cancel.
        if (WaitingForLine()) {
            CancelGoToLine();
        } else if (WaitingForLevel()) {
            CancelJump();
        } else if (WaitingForTime()) {
            CancelGoToTime();
        } else if (WaitingToCopy()) {
            fPendingCopy = false;
            fHost.Redraw(false);
        } else if (Finding()) {
            CancelFind();
        } else if (fWork.CancelCount()) {
            fHost.Redraw(false);
        } else {
            return false;
        }
        return true;
    }
    fChanges.Guarded([&] { ActOnKey(Key, Shift, Control); });
    return true;
}

void TLargeViewModel::ActOnKey(EViewKey Key, bool Shift, bool Control) {
    switch (Key) {
    case EViewKey::Copy: {
        const TWiped<std::u16string> selected = SelectedText();
        if (!selected->empty()) {
            fHost.PutOnClipboard(*selected);
        }
        break;
    }
    case EViewKey::SelectAll:
        fAnchor = {0, 0};
        fCaret = fLayout.EndOf(fDocument->LastParagraphStart());
        fHost.Redraw(false);
        break;
    case EViewKey::Home:
        if (Control) {
            MoveCaret({0, 0}, Shift);
        } else {
            const TRowPos row = fLayout.RowOf(fCaret);
            MoveCaret({fCaret.Paragraph, fLayout.Laid(row.Paragraph)->RowStart(row.Row)}, Shift);
        }
        break;
    case EViewKey::End:
        if (Control) {
            MoveCaret(fLayout.EndOf(fDocument->LastParagraphStart()), Shift);
            // MoveCaret scrolls only as far as the caret needs; this then shows the last page of
            // the log, even if the caret's row was in sight already.
            fRows.ScrollToEnd();
            Scrolled();
        } else {
            const TRowPos row = fLayout.RowOf(fCaret);
            MoveCaret({fCaret.Paragraph, fLayout.Laid(row.Paragraph)->RowEnd(row.Row)}, Shift);
        }
        break;
    case EViewKey::Up:
        MoveCaret(MoveCaretRows(fCaret, -1), Shift);
        break;
    case EViewKey::Down:
        MoveCaret(MoveCaretRows(fCaret, 1), Shift);
        break;
    case EViewKey::PageUp:
        // The screen and the caret move by the same number of rows, so the caret stays at about
        // the same height. MoveCaret comes second and scrolls again only if the caret's row is
        // still out of sight, as near the ends of the log.
        fRows.ScrollRows(-(PageRows() - 1));
        Scrolled();
        MoveCaret(MoveCaretRows(fCaret, -(PageRows() - 1)), Shift);
        break;
    case EViewKey::PageDown:
        fRows.ScrollRows(PageRows() - 1);
        Scrolled();
        MoveCaret(MoveCaretRows(fCaret, PageRows() - 1), Shift);
        break;
    case EViewKey::Left:
        MoveCaret(Control ? fLayout.MoveWords(fCaret, false) : fLayout.MoveColumns(fCaret, -1),
                  Shift);
        break;
    case EViewKey::Right:
        MoveCaret(Control ? fLayout.MoveWords(fCaret, true) : fLayout.MoveColumns(fCaret, 1),
                  Shift);
        break;
    case EViewKey::NextError:
        // Shift turns the search backward, and Control widens it from errors to warnings as well.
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
    case EViewKey::Enter:
    case EViewKey::Escape:
        break;
    }
}

TTextPos TLargeViewModel::PointAt(double X, double Y) const {
    // Only X is taken off the margin: the rows from ScreenRows already start at fMarginY, so Y is
    // in their terms as it is.
    return TParagraphCache::HitTest(ScreenRows(), X - fMarginX, Y);
}

void TLargeViewModel::Press(double X, double Y, bool Shift) {
    if (!fDocument) {
        return;
    }
    fChanges.Guarded([&] {
        fDrag = EDrag::Characters;
        MoveCaret(PointAt(X, Y), Shift);
    });
}

void TLargeViewModel::DoubleClick(double X, double Y) {
    if (!fDocument) {
        return;
    }
    fChanges.Guarded([&] {
        const TTextPos at = PointAt(X, Y);
        const auto word = fLayout.Laid(at.Paragraph)->WordAt(at.Column);
        // Kept apart from the selection, because ExtendDragTo needs the word first clicked on
        // however far the drag has gone.
        fWordFirst = {at.Paragraph, word.first};
        fWordLast = {at.Paragraph, word.second};
        fDrag = EDrag::Words;
        fAnchor = fWordFirst;
        MoveCaret(fWordLast, true);
    });
}

// A drag by words keeps the double-clicked word selected on both sides. With that word at 10 to
// 15, a drag back to a word at 3 to 6 gives anchor 15 and caret 3, and a drag on to one at 20 to
// 24 gives anchor 10 and caret 24.
void TLargeViewModel::ExtendDragTo(TTextPos At) {
    if (fDrag == EDrag::Words) {
        const auto word = fLayout.Laid(At.Paragraph)->WordAt(At.Column);
        if (At < fWordFirst) {
            fAnchor = fWordLast;
            fCaret = {At.Paragraph, word.first};
        } else {
            fAnchor = fWordFirst;
            // The later of the two ends, so the selection doesn't shrink below the first word
            // while the pointer is within it.
            fCaret = std::max(fWordLast, TTextPos{At.Paragraph, word.second});
        }
    } else {
        fCaret = At;
    }
}

void TLargeViewModel::Drag(double X, double Y) {
    if (!fDocument || fDrag == EDrag::None) {
        return;
    }
    fChanges.Guarded([&] {
        // Held past the top or the bottom, the drag scrolls a row at a time.
        if (Y < 0) {
            fRows.ScrollRows(-1);
            Scrolled();
            // Brought back inside the view, so that the point is looked up among the rows just
            // scrolled in.
            Y = 0;
        } else if (Y >= fHeight) {
            fRows.ScrollRows(1);
            Scrolled();
            Y = std::max(0.0, fHeight - 1);
        }
        ExtendDragTo(PointAt(X, Y));
        fHost.Redraw(false);
    });
}

// ---- Background work ---------------------------------------------------------

void TLargeViewModel::Find(const TFindWhat& What, bool Backward,
                           std::shared_ptr<const TTextMatcher> Matcher) {
    // The running search is stopped and its badges cleared before the needle is looked at, so an
    // empty needle simply ends the search.
    CancelFind();
    fWrapText.clear();
    fNumbering = false;
    fTimeBadge = false;
    fFindBackward = Backward;
    if (!fDocument || What.Needle.empty()) {
        fHost.Redraw(false);
        return;
    }
    fChanges.Guarded([&] {
        // The count follows the search, once per What.
        std::shared_ptr<const TTextMatcher> counted =
            Matcher ? Matcher
                    : std::shared_ptr<const TTextMatcher>(
                          MakeNeedleMatcher(What.Needle, What.MatchCase, false));
        TFindRequest request;
        request.Needle = What.Needle;
        request.MatchCase = What.MatchCase;
        request.Backward = Backward;
        // Moved only here, after counted has taken its own share of the matcher above.
        request.Matcher = std::move(Matcher);
        // Starts at the edge of the selection that faces the search, so the match just selected
        // isn't found again.
        request.From = Backward ? std::min(fAnchor, fCaret) : std::max(fAnchor, fCaret);
        if (Backward) {
            const auto laid = fLayout.Laid(request.From.Paragraph);
            // A backward search also gets its start counted from the paragraph's end, with the
            // break as one unit: 20 units of text with a break and the caret at column 15 give 20
            // - 15 + 1 = 6. FromEnd is the byte where that paragraph ends.
            request.FromTail =
                laid->Length() - request.From.Column + (laid->EndsWithBreak() ? 1 : 0);
            request.FromEnd = laid->Next();
        }
        fWork.Find(std::move(request), true);
        fWork.Count(What, std::move(counted));
    });
    fHost.Redraw(false);
}

void TLargeViewModel::CancelFind() noexcept {
    if (fWork.CancelFind()) {
        fHost.Redraw(false);
    }
}

// The timer's entry point, on while a log is open. It takes in what the work has found, then
// retries each waiting request, which goes on waiting if the index still doesn't reach far enough.
void TLargeViewModel::Poll() {
    if (!fDocument) {
        return;
    }
    fChanges.Guarded([&] {
        // Remembered from before the poll, so that the host hears of the index's end once, in the
        // poll where it happens.
        const bool indexing = fWork.Indexing();
        fWork.Poll();
        // A handler may have closed the view.
        if (fDocument && indexing && !fWork.Indexing()) {
            fHost.IndexDone();
        }
        if (fDocument && fNumbering) {
            const std::optional<TBackgroundWork::TMatchNumber> number = fWork.MatchNumber();
            // Redraws only when the number differs from the one shown, not at every tick of the
            // timer.
            if (number != fShownNumber) {
                fShownNumber = number;
                fHost.Redraw(false);
            }
        }
        if (fDocument && fPendingLine) {
            TryGoToLine();
        }
        if (fDocument && fPendingJump) {
            TryJump();
        }
        if (fDocument && fPendingTime) {
            TryGoToTime();
        }
        if (fDocument && fPendingCopy) {
            // A copy too large for the clipboard is the window's error box,
            // after the timer's event, not an error out of it.
            try {
                TryCopyMarked();
            } catch (const EReadError&) {
                throw;
            } catch (...) {
                // The exception is held by the posted function, so it outlives this handler and is
                // thrown again when the host runs the function.
                fHost.Post([error = std::current_exception()] { std::rethrow_exception(error); });
            }
        }
    });
}

void TLargeViewModel::GoToLine(std::uint64_t Line) {
    if (!fDocument) {
        return;
    }
    fPendingLine = Line;
    // Tried at once, so a line the index has already reached shows without waiting for the next
    // poll.
    fChanges.Guarded([&] { TryGoToLine(); });
    fHost.Redraw(false);
}

void TLargeViewModel::CancelGoToLine() noexcept {
    if (fPendingLine) {
        fPendingLine.reset();
        fHost.Redraw(false);
    }
}

void TLargeViewModel::TryGoToLine() {
    const std::optional<TLineSpan> span = fWork.LocateLine(*fPendingLine);
    // Not located yet: fPendingLine stays set and Poll tries again.
    if (!span) {
        return;
    }
    fPendingLine.reset();
    // The index gives the line's place in the file as it was read; a file
    // changed since (even with its size and modification time put back)
    // would show another file's text there. The background work looks only
    // every few polls, so the jump looks now.
    if (fDocument->ChangedOnDisk()) {
        fChanges.Later();
        return;
    }
    // The line runs from the start of its first paragraph to the end of the
    // text of its last (a long line is cut into several).
    const TTextPos first{span->Start, 0};
    fAnchor = first;
    // TextEnd is the first byte past the text: a line from 1000 to 1080 has its last byte at 1079,
    // which picks its last paragraph. In an empty line that byte would belong to the line before,
    // so the caret stays at the start.
    fCaret = span->TextEnd > span->Start
                 ? fLayout.EndOf(fDocument->ParagraphStartAt(span->TextEnd - 1))
                 : first;
    SetTop({span->Start, 0});
}

void TLargeViewModel::GoToTime(const TTimeQuery& Query) {
    if (!fDocument) {
        return;
    }
    fWrapText.clear();
    fNumbering = false;
    fPendingTime = Query;
    fChanges.Guarded([&] { TryGoToTime(); });
    fHost.Redraw(false);
}

void TLargeViewModel::CancelGoToTime() noexcept {
    if (fPendingTime) {
        fPendingTime.reset();
        fHost.Redraw(false);
    }
}

void TLargeViewModel::TryGoToTime() {
    const std::shared_ptr<const TTimeBuckets> buckets = fWork.TimeBuckets();
    // Until the buckets cover the whole log the request stays pending, as both the line sought and
    // the log's first and last times depend on all of them.
    if (!buckets || !buckets->Complete()) {
        return;
    }
    const TTimeQuery query = *fPendingTime;
    // Dropped before the file is looked at, so a seek that fails isn't repeated at every poll.
    fPendingTime.reset();
    // The buckets give places in the file as the level pass read it.
    if (fDocument->ChangedOnDisk()) {
        fChanges.Later();
        return;
    }
    const TTimeForm& form = fWork.TimeForm();
    const TTimeSeek seek = SeekTime(*fDocument, form, *buckets, query);
    // Set before SelectHeadLine, whose MoveCaret clears an old text when the badge is on. The
    // texts below are set after it and stay until the caret next moves; then the line's own time
    // shows.
    fTimeBadge = true;
    switch (seek.Outcome) {
    case TTimeSeek::EOutcome::Found:
        SelectHeadLine(seek.Head);
        return;
    case TTimeSeek::EOutcome::NoTimes:
        fWrapText = NoTimesText();
        break;
    default:
        fWrapText = TimeOutsideLogText(TimeText(seek.Times.Min, form.UnsaidDate()),
                                       TimeText(seek.Times.Max, form.UnsaidDate()));
        break;
    }
    fHost.Redraw(false);
}

void TLargeViewModel::JumpToLevel(bool Backward, ELevel Least) {
    if (!fDocument) {
        return;
    }
    // Turned off so that MoveCaret doesn't wipe the wrap text TryJump sets just before it selects
    // the line.
    fTimeBadge = false;
    fWrapText.clear();
    fNumbering = false;
    fPendingJump = TJump{Backward, Least};
    fChanges.Guarded([&] { TryJump(); });
    fHost.Redraw(false);
}

void TLargeViewModel::CancelJump() noexcept {
    if (fPendingJump) {
        fPendingJump.reset();
        fHost.Redraw(false);
    }
}

void TLargeViewModel::TryJump() {
    const std::shared_ptr<const TLevelRanges>& ranges = fWork.Levels();
    if (!ranges) {
        return;
    }
    const TJump jump = *fPendingJump;
    // Read once: the index may reach further between two looks.
    const bool complete = ranges->Complete();
    std::optional<TLevelRange> found;
    bool wrapped = false;
    if (jump.Backward) {
        const std::uint64_t before = std::min(fAnchor, fCaret).Paragraph;
        // An entry nearer to the selection may still turn up. With the selection at 5000 and the
        // index at 3000, a known error at 2000 can't be taken, as there may be one at 4000.
        if (!complete && ranges->Reached() < before) {
            return;
        }
        found = ranges->PreviousBefore(before, jump.Least);
        if (!found) {
            // Nothing lies before the selection, and the last entry of the log is known only once
            // the index is complete.
            if (!complete) {
                return;
            }
            found = ranges->PreviousBefore(UINT64_MAX, jump.Least);
            wrapped = true;
        }
    } else {
        // Starts one byte on, so that an entry whose head is the caret's own paragraph isn't found
        // again. An entry found ahead is taken even while the index is incomplete; only going
        // round to the start needs all of it.
        found = ranges->NextFrom(std::max(fAnchor, fCaret).Paragraph + 1, jump.Least);
        if (!found) {
            if (!complete) {
                return;
            }
            found = ranges->NextFrom(0, jump.Least);
            wrapped = true;
        }
    }
    fPendingJump.reset();
    // The whole log was searched in both parts, so no entry of this level exists.
    if (!found) {
        fWrapText = NoLevelFoundText(jump.Least);
        fHost.Redraw(false);
        return;
    }
    // The ranges give places in the file as the index read it, as go to line.
    if (fDocument->ChangedOnDisk()) {
        fChanges.Later();
        return;
    }
    fWrapText = wrapped ? WrapText(jump.Backward) : std::u16string();
    SelectHeadLine(found->Start);
}

// Selects the whole line that starts at Start. Jumps to a level, a time, a mark and a timeline
// place all end here; Start must be the start of a line.
void TLargeViewModel::SelectHeadLine(std::uint64_t Start) {
    // The head line runs over the paragraphs a long line is cut into.
    std::uint64_t last = Start;
    for (auto laid = fLayout.Laid(Start); !laid->Last() && !laid->EndsWithBreak();) {
        last = laid->Next();
        laid = fLayout.Laid(last);
    }
    // The head at the top of the screen, as go to line shows a line, so its
    // stack trace and the rest of its entry show below it.
    SetTop({Start, 0});
    fAnchor = {Start, 0};
    MoveCaret(fLayout.EndOf(last), true);
}

// ---- The timeline ------------------------------------------------------------

std::optional<std::pair<std::uint64_t, std::uint64_t>> TLargeViewModel::ScreenBytes() {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> bytes;
    fChanges.Guarded([&] {
        const std::vector<TScreenRow> rows = ScreenRows();
        if (!rows.empty()) {
            // Both are starts of paragraphs: the second is where the last row's paragraph begins,
            // not where the screen's text ends.
            bytes = std::pair{rows.front().Laid->Start(), rows.back().Laid->Start()};
        }
    });
    return bytes;
}

void TLargeViewModel::ShowLineAt(std::uint64_t Byte) {
    if (!fDocument) {
        return;
    }
    fChanges.Guarded([&] {
        const std::uint64_t paragraph =
            fDocument->ParagraphStartAt(std::min(Byte, fDocument->Size()));
        // Byte may fall anywhere, so it is taken back to its paragraph and then to the line that
        // paragraph belongs to.
        SelectHeadLine(LineStartAt(paragraph));
    });
    fHost.Redraw(false);
}

// ---- Marks -------------------------------------------------------------------

std::uint64_t TLargeViewModel::LineStartAt(std::uint64_t Paragraph) const {
    const auto [seenStart, seenLast] = fLineSeen;
    if (seenStart <= Paragraph && Paragraph <= seenLast) {
        return seenStart;
    }
    // Back over the paragraphs a long line is cut into, as far as the one
    // after a line break (or to the last line start found, when this
    // paragraph is further on in the same line).
    std::uint64_t start = Paragraph;
    while (start > 0) {
        // Joins the earlier answer. For a line cut at 0, 1000, 2000 and 3000 with {0, 2000} seen,
        // 3000 steps back once to 2000 and takes 0 from there. Painting down a long line thus
        // costs one step for each paragraph, not a walk to its start.
        if (start == seenLast) {
            start = seenStart;
            break;
        }
        const std::uint64_t before = fDocument->ParagraphStartAt(start - 1);
        if (fLayout.Laid(before)->EndsWithBreak()) {
            break;
        }
        start = before;
    }
    fLineSeen = {start, Paragraph};
    return start;
}

bool TLargeViewModel::LineMarked(std::uint64_t Paragraph) const {
    const std::vector<std::uint64_t>& keys = fMarks.Keys();
    // Only a paragraph with a mark at or before it needs its line's start.
    const auto after = std::upper_bound(keys.begin(), keys.end(), Paragraph);
    // A line never starts after its paragraph, so with no key at or before Paragraph the line
    // can't be marked, and the walk back is spared.
    return after != keys.begin() && fMarks.Marked(LineStartAt(Paragraph));
}

void TLargeViewModel::ToggleMark() {
    if (!fDocument) {
        return;
    }
    fChanges.Guarded([&] {
        const TTextPos first = std::min(fAnchor, fCaret);
        TTextPos last = std::max(fAnchor, fCaret);
        // Marks belong to whole lines, so the range starts at the line's start even if the
        // selection begins in a later piece of it.
        const std::uint64_t from = LineStartAt(first.Paragraph);
        // A selection that ends at a line's start ends with the line before.
        if (first != last && last.Column == 0 && last.Paragraph > from &&
            LineStartAt(last.Paragraph) == last.Paragraph) {
            // The byte before a line's start belongs to the line before; any paragraph of that
            // line will do, as only breaks ahead of it are counted.
            last = {fDocument->ParagraphStartAt(last.Paragraph - 1), 0};
        }
        // The bytes between are read into memory below, so their number is limited before the
        // read.
        if (last.Paragraph - from > fCopyLimit) {
            throw Exception(Utf8FromUtf16(MarkLimitMessage(fCopyLimit)));
        }
        // The lines start after each break up to the last paragraph (a
        // paragraph boundary never splits a CR LF).
        std::vector<std::uint64_t> starts{from};
        if (last.Paragraph > from) {
            const TPlainBytes plain = fDocument->ReadPlain(from, last.Paragraph);
            const std::span<const std::uint8_t> bytes = plain.Range(from, last.Paragraph);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                // CR LF counts once, at the LF, and a lone CR counts by itself. In "a", CR, LF,
                // "b", CR, "c" from 0, the LF at 2 starts a line at 3 and the CR at 4 starts one
                // at 5.
                const bool breaks =
                    bytes[i] == '\n' ||
                    (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
                if (breaks) {
                    starts.push_back(from + i + 1);
                }
            }
        }
        fMarks.Toggle(starts);
        MarksChanged();
    });
}

void TLargeViewModel::JumpToMark(bool Backward) {
    if (!fDocument) {
        return;
    }
    fTimeBadge = false;
    fWrapText.clear();
    fNumbering = false;
    fChanges.Guarded([&] {
        // The line's start, not the paragraph's, since marks are kept by line start; from a later
        // piece of a marked line, its own mark would otherwise seem to lie before.
        const std::uint64_t from = LineStartAt(
            (Backward ? std::min(fAnchor, fCaret) : std::max(fAnchor, fCaret)).Paragraph);
        bool wrapped = false;
        const std::optional<std::uint64_t> mark = fMarks.Next(from, Backward, wrapped);
        if (!mark) {
            fWrapText = NoMarkText();
            return;
        }
        fWrapText = wrapped ? WrapText(Backward) : std::u16string();
        SelectHeadLine(*mark);
    });
    fHost.Redraw(false);
}

void TLargeViewModel::CopyMarked() {
    if (!fDocument) {
        return;
    }
    fWrapText.clear();
    fNumbering = false;
    if (fMarks.Empty()) {
        fWrapText = NoMarkText();
    } else {
        fPendingCopy = true;
        fChanges.Guarded([&] { TryCopyMarked(); });
    }
    fHost.Redraw(false);
}

void TLargeViewModel::TryCopyMarked() {
    // The marks are read again at each try, so a copy that had to wait takes the marks as they are
    // when the numbers are ready.
    const std::optional<std::vector<std::uint64_t>> numbers = fWork.LineNumbersAt(fMarks.Keys());
    if (!numbers) {
        return;
    }
    // Cleared before anything below can throw. A copy over the limit would otherwise fail again at
    // every poll.
    fPendingCopy = false;
    // The numbers come from the index, counted in the file as it was read.
    if (fDocument->ChangedOnDisk()) {
        fChanges.Later();
        return;
    }
    std::vector<TFilterLine> lines;
    lines.reserve(numbers->size());
    for (std::size_t i = 0; i < numbers->size(); ++i) {
        // The numbers come in the order of the keys, so the same index joins a mark with its line
        // number.
        lines.push_back({fMarks.Keys()[i], (*numbers)[i]});
    }
    const TWiped<std::u16string> text = MarkedLinesText(*fDocument, lines, fCopyLimit);
    fHost.PutOnClipboard(*text);
    fHost.Redraw(false);
}

std::vector<ELevel> TLargeViewModel::ParagraphLevels(std::span<const std::uint64_t> Starts) const {
    if (!fDocument || Starts.empty()) {
        // One level for each start even here, as PaintRows looks levels up by the place in Starts.
        return std::vector<ELevel>(Starts.size(), ELevel::None);
    }
    return LevelsAt(*fDocument, fWork.EntryShape(), fWork.Levels().get(), Starts, fLookBack);
}

void TLargeViewModel::SearchEnded(const std::optional<TBackgroundWork::TMatch>& Match,
                                  const std::u16string& Needle) {
    if (Match) {
        fAnchor = Match->first;
        MoveCaret(Match->second, true);
        // Set after MoveCaret, which can clear this text.
        fWrapText = fWork.Wrapped() ? WrapText(fFindBackward) : std::u16string();
        fNumbering = true;
        // Forgets the number of the match before, so that the first number Poll gets for this one
        // brings a redraw.
        fShownNumber.reset();
        fWork.NumberMatch(Match->first);
    }
    // The progress badge goes before a "Cannot find" box can cover it.
    fHost.Redraw(true);
    // Told last, with the selection and badges settled, as the host may call back into the view
    // from here.
    fHost.FindEnded(Match.has_value(), Needle);
}

void TLargeViewModel::ReportChanged() {
    // Reports a change once for each opened log: the flag stays set until Open clears it.
    if (!fDocument || fChangeReported) {
        return;
    }
    fChangeReported = true;
    // Taken before Close, which lets go of the document that knows the path.
    const std::string name = DisplayName(fDocument->File().Path());
    Close();
    fHost.LogChanged(name);
}

} // namespace vortelle

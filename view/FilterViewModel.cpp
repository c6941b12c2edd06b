#include "view/FilterViewModel.h"

#include "crypto/CryptBase.h"
#include "sysutil/File.h"
#include "view/ViewTexts.h"

#include <algorithm>
#include <climits>

namespace vortelle {

namespace {

std::u16string Decimal(std::uint64_t Value) {
    const std::string digits = std::to_string(Value);
    return {digits.begin(), digits.end()};
}

} // namespace

TFilterViewModel::TFilterViewModel(TFilterViewHost& Host, TClock Clock)
    : fHost(Host), fClock(std::move(Clock)) {}

TFilterViewModel::~TFilterViewModel() {
    fFilter.reset();
}

void TFilterViewModel::SetViewport(int Height, int TopMargin, int BottomMargin, int RowHeight) {
    fHeight = Height;
    fTopMargin = TopMargin;
    fBottomMargin = BottomMargin;
    fRowHeight = std::max(1, RowHeight);
    SetTop(fTop);
}

void TFilterViewModel::Start(std::shared_ptr<const TLogDocument> Document,
                             std::shared_ptr<const TTextMatcher> Matcher, bool Invert,
                             std::u16string Label) {
    Stop();
    fChanges.NewLog();
    fDocument = std::move(Document);
    fLabel = std::move(Label);
    fChangeReported = false;
    fFilter = std::make_unique<TLogFilter>(fDocument, std::move(Matcher), Invert);
    fHost.StartPolling();
    SyncBar();
    fHost.Redraw();
}

void TFilterViewModel::Stop() noexcept {
    fHost.StopPolling();
    fFind.reset();
    fCount.reset();
    fMatchNumber.reset();
    fWrapText.clear();
    fFilter.reset();
    fDocument.reset();
    fTop = fAnchor = fCaret = 0;
    fShownCount = 0;
    fPolls = 0;
    SyncBar();
    fHost.Redraw();
}

std::u16string TFilterViewModel::BadgeText() const {
    if (!fFilter) {
        return {};
    }
    const std::uint64_t count = fFilter->Count();
    std::u16string text =
        u"Filter: " + fLabel + u" \u2014 " + Decimal(count) + (count == 1 ? u" line" : u" lines");
    if (fFilter->LimitReached()) {
        text += u", stopped: more lines than memory is kept for";
    } else if (!fFilter->Finished()) {
        text += u" so far";
    }
    text += u" (Esc shows all)";
    if (fFind) {
        const std::uint64_t percent = fFind->Total == 0 ? 0 : 100 * fFind->Looked / fFind->Total;
        text += u"\nFinding " + Decimal(percent) + u"% (Esc cancels)";
    } else if (const std::u16string find = FindBadge(); !find.empty()) {
        text = JoinBadgeTexts(text, find);
    }
    return text;
}

std::u16string TFilterViewModel::FindBadge() const {
    return JoinBadgeTexts(
        fWrapText, fMatchNumber ? MatchNumberText(fMatchNumber->first, fMatchNumber->second) : u"");
}

// ---- Rows ----------------------------------------------------------------------

int TFilterViewModel::PageRows() const noexcept {
    return std::max(1, (fHeight - fTopMargin - fBottomMargin) / fRowHeight);
}

std::uint64_t TFilterViewModel::MaxTop() const noexcept {
    const std::uint64_t count = Count();
    const auto page = static_cast<std::uint64_t>(PageRows());
    return count > page ? count - page : 0;
}

void TFilterViewModel::SyncBar() {
    const std::uint64_t maxTop = MaxTop();
    fShift = 0;
    while ((maxTop >> fShift) > static_cast<std::uint64_t>(INT_MAX / 2)) {
        ++fShift;
    }
    fBarMaximum = static_cast<int>(maxTop >> fShift);
    fBarPage = static_cast<int>(
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(PageRows()) >> fShift));
    fBarValue = static_cast<int>(std::min(fTop, maxTop) >> fShift);
    fHost.BarChanged();
}

void TFilterViewModel::SetTop(std::uint64_t Top) {
    fTop = std::min(Top, MaxTop());
    SyncBar();
    fHost.Redraw();
}

std::optional<std::pair<int, int>> TFilterViewModel::CurrentRowSpan() const noexcept {
    if (!fFilter || fCaret < fTop || fCaret > fTop + static_cast<std::uint64_t>(PageRows())) {
        return std::nullopt;
    }
    const int top = fTopMargin + static_cast<int>(fCaret - fTop) * fRowHeight;
    return std::pair{top, top + fRowHeight};
}

void TFilterViewModel::BarMoved(int Value) {
    if (Value == fBarValue) {
        return;
    }
    const std::uint64_t top = static_cast<std::uint64_t>(std::max(0, Value)) << fShift;
    fBarValue = Value;
    if ((fTop >> fShift) != (top >> fShift)) {
        fTop = std::min(top, MaxTop());
    }
    fHost.Redraw();
}

void TFilterViewModel::ScrollRows(std::int64_t Rows) {
    if (Rows < 0) {
        const auto up = static_cast<std::uint64_t>(-Rows);
        SetTop(fTop > up ? fTop - up : 0);
    } else {
        SetTop(fTop + static_cast<std::uint64_t>(Rows));
    }
}

std::uint64_t TFilterViewModel::RowAt(int Y) const noexcept {
    return fTop + static_cast<std::uint64_t>(std::max(0, (Y - fTopMargin) / fRowHeight));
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
        if (paragraph.Last || paragraph.EndsWithBreak() || paragraph.Next - Start >= MaxBytes) {
            return text;
        }
        at = paragraph.Next;
    }
}

std::u16string TFilterViewModel::RowText(std::uint64_t Row) const {
    const TFilterLine line = fFilter->Line(Row);
    TParagraph paragraph = fDocument->ReadParagraph(line.Start);
    const bool goesOn = !paragraph.Last && !paragraph.EndsWithBreak();
    const std::size_t length = paragraph.Text.size();
    std::u16string text = Decimal(line.Number) + u": ";
    text.reserve(text.size() + std::min(length, kRowUnits) + 1);
    text.append(paragraph.Text, 0, std::min(length, kRowUnits));
    SecureWipeContainer(paragraph.Text);
    if (goesOn || length > kRowUnits) {
        text += u'\u2026';
    }
    return text;
}

std::vector<TFilterPaintRow> TFilterViewModel::PaintRows() {
    std::vector<TFilterPaintRow> rows;
    if (!fFilter) {
        return rows;
    }
    fChanges.Guarded([&] {
        const std::uint64_t count = Count();
        const auto [first, last] = Selection();
        for (int i = 0; i <= PageRows(); ++i) {
            const std::uint64_t row = fTop + static_cast<std::uint64_t>(i);
            if (row >= count) {
                break;
            }
            rows.push_back({row, TWiped<std::u16string>(RowText(row)), row >= first && row <= last,
                            row == fCaret});
        }
    });
    return rows;
}

std::vector<std::u16string> TFilterViewModel::VisibleRows() {
    std::vector<std::u16string> texts;
    for (TFilterPaintRow& row : PaintRows()) {
        if (texts.size() < static_cast<std::size_t>(PageRows())) {
            texts.push_back(*row.Text);
        }
    }
    return texts;
}

// ---- Selection -------------------------------------------------------------------

void TFilterViewModel::SetCurrentRow(std::uint64_t Row, bool Extend) {
    const std::uint64_t count = Count();
    if (count == 0) {
        return;
    }
    fCaret = std::min(Row, count - 1);
    if (!Extend) {
        fAnchor = fCaret;
    }
    const auto page = static_cast<std::uint64_t>(PageRows());
    if (fCaret < fTop) {
        SetTop(fCaret);
    } else if (fCaret >= fTop + page) {
        SetTop(fCaret + 1 - page);
    }
    fHost.Redraw();
}

void TFilterViewModel::SelectAll() {
    const std::uint64_t count = Count();
    if (count == 0) {
        return;
    }
    fAnchor = 0;
    fCaret = count - 1;
    fHost.Redraw();
}

std::optional<TFilterLine> TFilterViewModel::CurrentLine() const {
    if (!fFilter || fCaret >= Count()) {
        return std::nullopt;
    }
    return fFilter->Line(fCaret);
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
    if (span > fCopyLimit) {
        throw tooLarge();
    }
    const std::uint64_t budget = fCopyLimit - span;
    // Each line's text is read into its own holder and appended; the
    // result's buffer is reserved for the lines before the last, and grows
    // (the old buffer wiped) past that.
    TWiped<std::u16string> text(std::in_place);
    text->reserve(static_cast<std::size_t>(span) + 4096 +
                  24 * static_cast<std::size_t>(last - first + 1));
    for (std::uint64_t row = first; row <= last; ++row) {
        const TFilterLine line = fFilter->Line(row);
        const TWiped<std::u16string> shown(
            LineText(line.Start, row == last ? budget + 1 : fCopyLimit + 1));
        if (row == last && shown->size() > budget) {
            throw tooLarge();
        }
        if (row != first) {
            text->push_back(u'\n');
        }
        const std::u16string number = Decimal(line.Number) + u": ";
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
        if (!text->empty()) {
            fHost.PutOnClipboard(*text);
        }
    });
}

// ---- Input -------------------------------------------------------------------

bool TFilterViewModel::Key(EFilterKey Key, bool Shift) {
    if (Key == EFilterKey::Escape) {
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
    fChanges.Guarded([&] { ActOnKey(Key, Shift); });
    return true;
}

void TFilterViewModel::ActOnKey(EFilterKey Key, bool Shift) {
    const auto page = static_cast<std::uint64_t>(std::max(1, PageRows() - 1));
    const std::uint64_t count = Count();
    switch (Key) {
    case EFilterKey::Enter:
        if (const std::optional<TFilterLine> line = CurrentLine()) {
            fHost.ChooseLine(line->Number);
        }
        break;
    case EFilterKey::Up:
        SetCurrentRow(fCaret > 0 ? fCaret - 1 : 0, Shift);
        break;
    case EFilterKey::Down:
        SetCurrentRow(fCaret + 1, Shift);
        break;
    case EFilterKey::PageUp:
        SetCurrentRow(fCaret > page ? fCaret - page : 0, Shift);
        break;
    case EFilterKey::PageDown:
        SetCurrentRow(fCaret + page, Shift);
        break;
    case EFilterKey::Home:
        SetCurrentRow(0, Shift);
        break;
    case EFilterKey::End:
        SetCurrentRow(count > 0 ? count - 1 : 0, Shift);
        break;
    case EFilterKey::Copy: {
        const TWiped<std::u16string> text = SelectedText();
        if (!text->empty()) {
            fHost.PutOnClipboard(*text);
        }
        break;
    }
    case EFilterKey::SelectAll:
        SelectAll();
        break;
    case EFilterKey::Escape:
        break;
    }
}

void TFilterViewModel::Press(int Y, bool Shift) {
    if (!fFilter) {
        return;
    }
    if (const std::uint64_t row = RowAt(Y); row < Count()) {
        SetCurrentRow(row, Shift);
    }
}

void TFilterViewModel::Drag(int Y) {
    if (!fFilter) {
        return;
    }
    std::uint64_t row = RowAt(Y);
    if (Y < fTopMargin && fTop > 0) {
        row = fTop - 1;
    }
    SetCurrentRow(row, true);
}

void TFilterViewModel::DoubleClick(int Y) {
    if (!fFilter) {
        return;
    }
    fChanges.Guarded([&] {
        if (const std::uint64_t row = RowAt(Y); row < Count()) {
            SetCurrentRow(row);
            fHost.ChooseLine(fFilter->Line(row).Number);
        }
    });
}

// ---- Background ------------------------------------------------------------------

void TFilterViewModel::Poll() {
    if (!fFilter) {
        return;
    }
    fChanges.Guarded([&] {
        if (fFilter->Error()) {
            ReportChanged();
            return;
        }
        if (++fPolls % kChangePolls == 0 && fDocument->ChangedOnDisk()) {
            ReportChanged();
            return;
        }
        if (fFind) {
            FindStep();
        } else if (fCount) {
            CountStep();
        }
        const std::uint64_t count = fFilter ? fFilter->Count() : 0;
        if (count != fShownCount) {
            // The caret stays where it is: keys, clicks and finds move it on
            // the rows found so far, also before this poll first sees them.
            fShownCount = count;
            SyncBar();
            fHost.Redraw();
        } else if (fFilter && fFilter->Finished() && !fFind) {
            fHost.Redraw();
        }
    });
}

void TFilterViewModel::ReportChanged() {
    if (fChangeReported || !fFilter) {
        return;
    }
    fChangeReported = true;
    Stop();
    fHost.LogChanged();
}

bool TFilterViewModel::RowMatches(const TTextMatcher& Matcher, std::uint64_t Row) const {
    const TWiped<std::u16string> text(LineText(fFilter->Line(Row).Start, TLogFilter::kMatchReach));
    return Matcher.Matches(*text);
}

void TFilterViewModel::Find(std::shared_ptr<const TTextMatcher> Matcher,
                            const std::u16string& Needle, bool Backward) {
    fWrapText.clear();
    fCount.reset();
    fMatchNumber.reset();
    const std::uint64_t count = Count();
    if (!fFilter || count == 0) {
        fHost.FindEnded(false, Needle);
        return;
    }
    TFindState find;
    find.Matcher = std::move(Matcher);
    find.Needle = Needle;
    find.Backward = Backward;
    find.From = std::min(fCaret, count - 1);
    find.Total = count;
    find.Next = Backward ? (find.From + count - 1) % count : (find.From + 1) % count;
    fFind = std::move(find);
    fChanges.Guarded([&] { FindStep(); });
    fHost.Redraw();
}

void TFilterViewModel::CancelFind() noexcept {
    fFind.reset();
    fCount.reset();
    fHost.Redraw();
}

void TFilterViewModel::FindStep() {
    const auto start = fClock();
    TFindState& find = *fFind;
    while (find.Looked < find.Total) {
        const bool found = RowMatches(*find.Matcher, find.Next);
        ++find.Looked;
        if (found) {
            EndFind(find.Next);
            return;
        }
        find.Next = find.Backward ? (find.Next + find.Total - 1) % find.Total
                                  : (find.Next + 1) % find.Total;
        if (fClock() - start >= kFindSlice) {
            fHost.Redraw();
            return;
        }
    }
    EndFind(std::nullopt);
}

void TFilterViewModel::EndFind(std::optional<std::uint64_t> Row) {
    TFindState find = std::move(*fFind);
    fFind.reset();
    if (Row) {
        // Past the last row it went on from the first, or the other way.
        if (!find.Backward && *Row <= find.From) {
            fWrapText = WrapText(false);
        } else if (find.Backward && *Row >= find.From) {
            fWrapText = WrapText(true);
        }
        SetCurrentRow(*Row);
        // The match is numbered among every row that matches, counted in
        // slices from the next polls on.
        fCount = TCountState{std::move(find.Matcher), *Row, 0, 0, 0, 0};
    }
    fHost.Redraw();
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
    fMatchNumber = {count.Before + 1, count.Total};
    fCount.reset();
    fHost.Redraw();
}

} // namespace vortelle

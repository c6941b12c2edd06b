#include "view/MainWindowModel.h"

#include "view/TextLevels.h"

#include "crypto/CryptBase.h"
#include "logcore/EntryLevels.h"
#include "logcore/EntryShape.h"
#include "logcore/FilterExpression.h"
#include "logcore/LineCursor.h"
#include "logcore/LogTextCheck.h"
#include "logcore/PassphraseProbe.h"
#include "logcore/RepeatedBlocks.h"
#include "logcore/TextCheck.h"
#include "sysutil/CodePage.h"
#include "sysutil/File.h"
#include "sysutil/Settings.h"
#include "view/ViewTexts.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vortelle {

namespace {

// The further pass phrase Name of the settings.
TWiped<ByteString> NamedPassphrase(const std::string& Name) {
    for (TNamedPassphrase& named : LoadNamedPassphrases()) {
        if (named.Name == Name) {
            return std::move(named.Passphrase);
        }
    }
    const std::optional<std::filesystem::path> file = SettingsFilePath();
    throw Exception("Settings file \"" + (file ? file->string() : std::string()) +
                    "\" does not set [Decryption] Passphrase." + Name);
}

// The name of the first further pass phrase of the settings that reads the
// sample of File as text, or nullopt. Settings that cannot be read name none:
// the log is shown all the same.
std::optional<std::string> OtherReadingAsText(const TFile& File) {
    std::vector<TNamedPassphrase> named;
    try {
        named = LoadNamedPassphrases();
    } catch (const Exception&) {
        return std::nullopt;
    }
    if (named.empty()) {
        return std::nullopt;
    }
    const TCipherSample sample = TCipherSample::Read(File);
    if (const TNamedPassphrase* found = FirstReadingAsText(sample, named, "SHA1")) {
        return found->Name;
    }
    return std::nullopt;
}

// The lines of Text, "\n" ending each but the last.
std::uint64_t LineCount(std::u16string_view Text) noexcept {
    return 1 + static_cast<std::uint64_t>(std::count(Text.begin(), Text.end(), u'\n'));
}

// Line Line of Text (from 1, clamped to its lines): from its start to its
// end before the "\n".
std::pair<std::size_t, std::size_t> LineRange(std::u16string_view Text,
                                              std::uint64_t Line) noexcept {
    std::size_t first = 0;
    for (std::uint64_t n = 1; n < Line; ++n) {
        const std::size_t next = Text.find(u'\n', first);
        if (next == std::u16string_view::npos) {
            break;
        }
        first = next + 1;
    }
    const std::size_t last = Text.find(u'\n', first);
    return {first, last == std::u16string_view::npos ? Text.size() : last};
}

// A TPaneHost that hands what a pane asks of its widget to the widget.
template <class THost> class TPaneForwarder : public THost {
public:
    explicit TPaneForwarder(TPaneHost& Pane) : fPane(Pane) {}
    void Redraw(bool Now) override { fPane.Redraw(Now); }
    void BarChanged() override { fPane.BarChanged(); }
    void PutOnClipboard(std::u16string_view Text) override { fPane.PutOnClipboard(Text); }
    void Post(std::function<void()> Step) override { fPane.Post(std::move(Step)); }
    void SetPolling(bool On) override { fPane.SetPolling(On); }

protected:
    // Runs Step, the window's answer to what a pane told; what it throws is
    // thrown again by a posted step, under the window's error guard, not
    // through the pane's own code.
    template <class F> void Answer(F&& Step) {
        try {
            Step();
        } catch (...) {
            fPane.Post([error = std::current_exception()] { std::rethrow_exception(error); });
        }
    }

    TPaneHost& fPane;
};

bool SameFind(const TFindWhat& A, const TFindWhat& B) noexcept {
    return A.Needle == B.Needle && A.MatchCase == B.MatchCase && A.WholeWord == B.WholeWord &&
           A.Regex == B.Regex;
}

} // namespace

std::shared_ptr<const TTextMatcher> MakeNeedleOnlyMatcher(const TFindWhat& What) {
    if (What.Regex) {
        throw Exception(Utf8FromUtf16(RegexUnavailableMessage()));
    }
    return MakeNeedleMatcher(What.Needle, What.MatchCase, What.WholeWord);
}

std::shared_ptr<const TFilterExpression> MakeFilterExpression(
    const TFindWhat& What,
    const std::function<std::shared_ptr<const TTextMatcher>(const TFindWhat&)>& Make) {
    TFilterTree tree;
    try {
        tree = ParseFilterExpression(What.Needle, What.Regex);
    } catch (const EFilterExpressionError& Error) {
        throw Exception(
            Utf8FromUtf16(FilterSyntaxMessage(What.Needle, Error.Syntax(), Error.Position())));
    }
    return std::make_shared<const TFilterExpression>(std::move(tree),
                                                     [&](std::u16string_view Term) {
                                                         TFindWhat term = What;
                                                         term.Needle = std::u16string(Term);
                                                         return Make(term);
                                                     });
}

// What the large view tells beside painting, routed to the window's model.
class TMainWindowModel::TLargeEvents final : public TPaneForwarder<TLargeViewHost> {
public:
    TLargeEvents(TMainWindowModel& Model, TPaneHost& Pane) : TPaneForwarder(Pane), fModel(Model) {}
    void FindEnded(bool Found, const std::u16string& Needle) override {
        Answer([&] { fModel.FindEnded(EPane::Large, Found, Needle); });
    }
    void IndexDone() override {
        Answer([&] { fModel.fHost.LinesChanged(); });
    }
    void RepeatedBlocksFound() override {
        Answer([&] { fModel.RepeatedBlocksFound(); });
    }
    void LogChanged(const std::string& FileName) override {
        fPane.Post([&model = fModel, FileName, shown = fModel.fLogsClosed] {
            // Both panes may see one change: the first report closes the log.
            if (shown == model.fLogsClosed) {
                model.LogChanged(FileName);
            }
        });
    }

private:
    TMainWindowModel& fModel;
};

// What the filtered view tells beside painting, routed to the window's model.
class TMainWindowModel::TFilterEvents final : public TPaneForwarder<TFilterViewHost> {
public:
    TFilterEvents(TMainWindowModel& Model, TPaneHost& Pane) : TPaneForwarder(Pane), fModel(Model) {}
    void FindEnded(bool Found, const std::u16string& Needle) override {
        Answer([&] { fModel.FindEnded(EPane::Filter, Found, Needle); });
    }
    void ChooseLine(std::uint64_t Number) override {
        Answer([&] { fModel.LeaveFilter(Number); });
    }
    void AskToLeave() override {
        Answer([&] { fModel.LeaveFilter(); });
    }
    void LogChanged() override {
        fPane.Post([&model = fModel, shown = fModel.fLogsClosed] {
            if (shown == model.fLogsClosed) {
                model.LogChanged(model.FileNameShown());
            }
        });
    }

private:
    TMainWindowModel& fModel;
};

TMainWindowModel::TMainWindowModel(TMainWindowHost& Host, TPaneHost& LargePane,
                                   TPaneHost& FilterPane, const TParagraphShaper& Shaper,
                                   TMatcherFactory MakeMatcher, TMemoLimits MemoLimits,
                                   std::size_t CacheSize)
    : fHost(Host), fLargeEvents(std::make_unique<TLargeEvents>(*this, LargePane)),
      fFilterEvents(std::make_unique<TFilterEvents>(*this, FilterPane)),
      fLarge(*fLargeEvents, Shaper, CacheSize), fFilter(*fFilterEvents, Shaper),
      fMakeMatcher(std::move(MakeMatcher)), fMemoLimits(MemoLimits) {}

TMainWindowModel::~TMainWindowModel() {
    fMemoCount.reset();
}

// ---- The log and its panes -------------------------------------------------------

void TMainWindowModel::ShowPane(EPane Pane) {
    for (const EPane each : {EPane::Memo, EPane::Large, EPane::Filter}) {
        if (each != Pane) {
            fHost.SetPaneShown(each, false);
        }
    }
    fHost.SetPaneShown(Pane, true);
    fHost.BadgesChanged();
    // Another log, or the same one shown another way: a Go to Line dialog
    // left open says its range.
    fHost.LinesChanged();
}

void TMainWindowModel::CloseLarge() noexcept {
    if (fLarge.IsOpen() || fPane == EPane::Large) {
        const bool focused = fHost.Focused(EPane::Large);
        fLarge.Close();
        fPane = EPane::Memo;
        ShowPane(EPane::Memo);
        if (focused) {
            fHost.Focus(EPane::Memo);
        }
    }
}

void TMainWindowModel::CloseFilter() noexcept {
    if (!fFilter.IsOpen() && fPane != EPane::Filter) {
        return;
    }
    fFilter.Stop();
    fPane = fLarge.IsOpen() ? EPane::Large : EPane::Memo;
    ShowPane(fPane);
}

void TMainWindowModel::CloseLog() noexcept {
    ++fLogsClosed;
    fHost.ForgetSelection();
    CloseFilter();
    fDocument.reset();
    CloseLarge();
    fTimelineTimes.reset();
    fTimelineTimesTried = false;
    fNotice.clear();
    fBlocksNotice.clear();
    fRulesNotice.clear();
    fTimeNotice.clear();
    fMemoForm = TTimeForm();
    fMemoTimes.reset();
    fMemoTimeBadge = false;
    fSuggested.reset();
    fHost.BadgesChanged();
}

void TMainWindowModel::Clear() noexcept {
    CloseLog();
    fHost.SetMemoText(u"");
}

void TMainWindowModel::Load(const std::filesystem::path& File, const std::string* PassphraseName) {
    try {
        // The memo keeps its text until the new one replaces it: a log shown
        // again unchanged keeps its place, but not its marks.
        CloseLog();
        fHost.MarkMemoLines(fHost.MemoMarks(), false);
        fFileName = File;
        // The settings are read in the order their errors have always come:
        // the code page, then (once the log is open) the pass phrase, read
        // once for this View and keyed once into the document's cipher.
        const int codePage = AnsiCodePage();
        auto file = std::make_unique<TFile>(File, TFileSharing::Exclusive);
        const TWiped<ByteString> passphrase = PassphraseName != nullptr
                                                  ? NamedPassphrase(*PassphraseName)
                                                  : TWiped<ByteString>(LoadDefaultPassphrase());
        auto document = std::make_shared<TLogDocument>(std::move(file), codePage, *passphrase);
        LoadHighlightRules();
        const bool looksLikeText = LogLooksLikeText(*document);
        // Only a log that gets the notice pays for trying the others.
        std::optional<std::string> other;
        if (!looksLikeText && PassphraseName == nullptr) {
            other = OtherReadingAsText(document->File());
        }
        if (std::optional<TWiped<std::u16string>> text = ReadMemoText(*document, fMemoLimits)) {
            // The document stays for a filter, which reads the file again.
            fDocument = std::move(document);
            // The memo's whole ciphertext is judged at once.
            ShowBlocksNotice(FindRepeatedBlocks(fDocument->File()), fDocument->Size());
            fHost.SetMemoText(**text);
            text.reset();
            LearnEntryShape(*fDocument, &fMemoForm);
            fHost.Focus(EPane::Memo);
        } else {
            // Too large for the memo: the large view reads only what it
            // shows and indexes the rest in the background.
            fHost.SetMemoText(u"");
            fPane = EPane::Large;
            ShowPane(EPane::Large);
            fDocument = document;
            fLarge.Open(std::move(document));
            fHost.Focus(EPane::Large);
        }
        if (other) {
            fSuggested = other;
            fNotice = ReadsWithNotice(Utf16FromUtf8(*other));
        } else if (!looksLikeText) {
            fNotice = NotTextNotice();
        } else if (PassphraseName != nullptr) {
            fNotice = DecryptedWithNotice(Utf16FromUtf8(*PassphraseName));
        }
        const TTimeForm& form = fLarge.IsOpen() ? fLarge.TimeForm() : fMemoForm;
        if (form.FormCount() > 0 && form.UnsaidDate()) {
            fTimeNotice = UnsaidDateNotice();
        } else if (form.FormCount() > 0 && form.UnsaidYear()) {
            fTimeNotice = UnsaidYearNotice(form.Year());
        }
        fHost.BadgesChanged();
    } catch (...) {
        fDocument.reset();
        CloseLarge();
        fHost.SetMemoText(u"");
        throw;
    }
}

void TMainWindowModel::ShowWithNamedPassphrase() {
    if (!fSuggested) {
        return;
    }
    const std::string name = *fSuggested;
    const std::filesystem::path file = fFileName;
    Load(file, &name);
}

std::u16string TMainWindowModel::Notice() const {
    // Every notice, one line each: the runs are a fact about the file, the
    // judgement of the text (and the pass phrase it names) still holds.
    std::u16string notice;
    for (const std::u16string* part : {&fNotice, &fBlocksNotice, &fRulesNotice, &fTimeNotice}) {
        if (!part->empty()) {
            notice += (notice.empty() ? u"" : u"\n") + *part;
        }
    }
    return notice;
}

void TMainWindowModel::LoadHighlightRules() {
    std::vector<THighlightRuleLine> lines = vortelle::LoadHighlightRuleLines();
    // Rules as they were are the same rules: the memo need not colour a log
    // shown again anew.
    if (lines == fRuleLines) {
        return;
    }
    std::vector<TRefusedRule> refused;
    fRules = std::make_shared<const THighlightRules>(lines, fMakeMatcher, refused);
    fRuleLines = std::move(lines);
    fLarge.SetHighlightRules(fRules);
    fFilter.SetHighlightRules(fRules);
    for (const TRefusedRule& rule : refused) {
        // Named once a run: a rule that is not used is not news with every
        // log shown after it.
        if (fNamedRules.insert(rule.Name + '=' + rule.Rule).second) {
            fRulesNotice += (fRulesNotice.empty() ? u"" : u"\n") + rule.Notice;
        }
    }
}

void TMainWindowModel::ShowBlocksNotice(const TRepeatedBlocks& Found, std::uint64_t LogSize) {
    if (Found.Empty()) {
        return;
    }
    fBlocksNotice = Utf16FromUtf8(RepeatedBlocksNotice(Found, LogSize));
    fHost.BadgesChanged();
}

void TMainWindowModel::RepeatedBlocksFound() {
    if (fLarge.IsOpen()) {
        ShowBlocksNotice(fLarge.RepeatedBlocks(), fLarge.Document()->Size());
    }
}

[[noreturn]] void TMainWindowModel::LogChanged(const std::string& FileName) {
    CloseLog();
    fHost.SetMemoText(u"");
    fPane = EPane::Memo;
    ShowPane(EPane::Memo);
    throw Exception(Utf8FromUtf16(ChangedMessage(Utf16FromUtf8(FileName))));
}

void TMainWindowModel::FindEnded(EPane Pane, bool Found, const std::u16string& Needle) {
    if (!Found) {
        fHost.SayNotFound(Needle);
        return;
    }
    const std::optional<std::pair<double, double>> span =
        Pane == EPane::Filter ? fFilter.CurrentRowSpan() : fLarge.CaretRowSpan();
    if (span) {
        fHost.KeepFindClear(Pane, span->first, span->second);
    }
}

std::string TMainWindowModel::FileNameShown() const {
    return DisplayName(fFileName);
}

// ---- Find --------------------------------------------------------------------------

void TMainWindowModel::Find(const TFindWhat& What, bool Backward) {
    fMemoTimeBadge = false;
    // A regular expression or a whole word is found by the log core's
    // matcher; a pattern it refuses ends here with its message.
    std::shared_ptr<const TTextMatcher> matcher;
    if (What.Regex || What.WholeWord) {
        matcher = fMakeMatcher(What);
    }
    if (fFilter.IsOpen()) {
        if (!matcher) {
            matcher = MakeNeedleMatcher(What.Needle, What.MatchCase, false);
        }
        fFilter.Find(std::move(matcher), What.Needle, Backward);
        return;
    }
    if (fLarge.IsOpen()) {
        fLarge.Find(What, Backward, matcher);
        return;
    }
    fMemoWrapText.clear();
    fMemoNumbering = false;
    fHost.BadgesChanged();
    if (What.Needle.empty()) {
        return;
    }
    if (!matcher) {
        matcher = MakeNeedleMatcher(What.Needle, What.MatchCase, false);
    }
    bool wrapped = false;
    if (!FindInMemo(*matcher, Backward, wrapped)) {
        fHost.SayNotFound(What.Needle);
        return;
    }
    fMemoWrapText = wrapped ? WrapText(Backward) : std::u16string();
    CountInMemo(What, std::move(matcher), fHost.MemoSelection().first);
    fHost.BadgesChanged();
}

void TMainWindowModel::JumpToLevel(bool Backward, ELevel Least) {
    fMemoTimeBadge = false;
    if (fFilter.IsOpen()) {
        fFilter.JumpToLevel(Backward, Least);
    } else if (fLarge.IsOpen()) {
        fLarge.JumpToLevel(Backward, Least);
    } else {
        JumpInMemo(Backward, Least);
    }
}

namespace {

// The lines of Text ("\n" breaks) as [start, end) unit ranges.
std::vector<std::pair<std::size_t, std::size_t>> MemoLines(std::u16string_view Text) {
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = Text.find(u'\n', start);
        if (end == std::u16string_view::npos) {
            lines.emplace_back(start, Text.size());
            return lines;
        }
        lines.emplace_back(start, end);
        start = end + 1;
    }
}

} // namespace

void TMainWindowModel::JumpInMemo(bool Backward, ELevel Least) {
    fMemoWrapText.clear();
    fMemoNumbering = false;
    const TWiped<std::u16string> shown = fHost.MemoText();
    const std::u16string_view text(*shown);
    const auto lines = MemoLines(text);
    // The heads at Least or above, in order, by the rule the memo's colours
    // follow.
    TTextLevels levels;
    levels.Learn(text);
    std::vector<std::pair<std::size_t, std::size_t>> heads;
    ELevel level = ELevel::None;
    for (const auto& [start, end] : lines) {
        bool started = false;
        level = levels.Next(text.substr(start, end - start), level, started);
        if (started && level >= Least) {
            heads.emplace_back(start, end);
        }
    }
    const auto [first, last] = fHost.MemoSelection();
    // Forward from the line the selection ends in, back from its start.
    const std::size_t lineOfLast = text.substr(0, last).rfind(u'\n');
    const std::size_t after = lineOfLast == std::u16string_view::npos ? 0 : lineOfLast + 1;
    const std::pair<std::size_t, std::size_t>* found = nullptr;
    bool wrapped = false;
    if (Backward) {
        for (auto it = heads.rbegin(); it != heads.rend() && !found; ++it) {
            found = it->first < first ? &*it : nullptr;
        }
        if (!found && !heads.empty()) {
            found = &heads.back();
            wrapped = true;
        }
    } else {
        for (auto it = heads.begin(); it != heads.end() && !found; ++it) {
            found = it->first > after ? &*it : nullptr;
        }
        if (!found && !heads.empty()) {
            found = &heads.front();
            wrapped = true;
        }
    }
    if (!found) {
        fMemoWrapText = NoLevelFoundText(Least);
    } else {
        fMemoWrapText = wrapped ? WrapText(Backward) : std::u16string();
        // At the top, with the rest of its entry below it.
        fHost.SelectInMemo(found->first, found->second, true);
    }
    fHost.BadgesChanged();
}

bool TMainWindowModel::FindInMemo(const TTextMatcher& Matcher, bool Backward, bool& Wrapped) {
    const TWiped<std::u16string> shown = fHost.MemoText();
    const std::u16string_view text(*shown);
    const auto [start, end] = fHost.MemoSelection();
    const TMatchWindow whole{0, text.size(), text.size()};
    std::optional<TTextSpan> match = Backward
                                         ? Matcher.FindLast(text, {0, start, start})
                                         : Matcher.FindFirst(text, {end, text.size(), text.size()});
    if (!match) {
        // On from the other end; the view stays where it is when nothing is
        // there.
        match = Backward ? Matcher.FindLast(text, whole) : Matcher.FindFirst(text, whole);
        if (!match) {
            return false;
        }
        Wrapped = true;
    }
    fHost.SelectInMemo(match->First, match->Last, false);
    return true;
}

void TMainWindowModel::CountInMemo(const TFindWhat& What,
                                   std::shared_ptr<const TTextMatcher> Matcher, std::size_t Match) {
    if (!fMemoCount || fMemoCount->Error() || !SameFind(What, fMemoCounted)) {
        fMemoCount.reset();
        auto text = std::make_shared<const TWiped<std::u16string>>(fHost.MemoText());
        TLogCount::TMatchSink sink;
        if (fMemoRuler != nullptr) {
            fMemoRuler->ClearMatches();
            sink = [Ticks = fMemoRuler->Ticks()](std::uint64_t At) {
                Ticks->Add(ETick::Match, At);
            };
        }
        fMemoCount = std::make_unique<TLogCount>(std::move(text), std::move(Matcher),
                                                 TLogCount::kTextChunkUnits, std::move(sink));
        fMemoCounted = What;
    }
    fMemoCount->Locate({0, static_cast<std::ptrdiff_t>(Match)});
    fMemoNumbering = true;
    fMemoCountRunning = true;
    fHost.SetMemoCounting(true);
}

void TMainWindowModel::PollMemoCount() {
    if (!fMemoCount || fMemoCount->Finished()) {
        fMemoCountRunning = false;
        fHost.SetMemoCounting(false);
    }
    fHost.BadgesChanged();
}

std::u16string TMainWindowModel::MemoBadge() const {
    if (fPane != EPane::Memo) {
        return {};
    }
    std::u16string number;
    if (fMemoCount && fMemoNumbering) {
        const std::optional<std::uint64_t> n = fMemoCount->Number();
        const std::optional<std::uint64_t> m = fMemoCount->Total();
        if (n && m) {
            number = MatchNumberText(*n, *m);
        }
    }
    // The caret line's time once nothing else is said.
    return JoinBadgeTexts(fMemoWrapText,
                          number.empty() && fMemoWrapText.empty() ? MemoTimeBadge() : number);
}

void TMainWindowModel::ForgetMemoFind() noexcept {
    fMemoCountRunning = false;
    fHost.SetMemoCounting(false);
    fMemoCount.reset();
    fMemoWrapText.clear();
    fMemoNumbering = false;
    fMemoTimeBadge = false;
    if (fMemoRuler != nullptr) {
        fMemoRuler->ClearMatches();
    }
}

void TMainWindowModel::MemoTextChanged() {
    ForgetMemoFind();
    fHost.BadgesChanged();
    fHost.LinesChanged();
}

// ---- Marks ---------------------------------------------------------------------------

std::pair<std::uint64_t, std::uint64_t>
TMainWindowModel::MemoSelectedLines(std::u16string_view Shown) const {
    const auto [first, last] = fHost.MemoSelection();
    const auto lineOf = [&](std::size_t At) {
        return static_cast<std::uint64_t>(std::count(
            Shown.begin(), Shown.begin() + static_cast<std::ptrdiff_t>(std::min(At, Shown.size())),
            u'\n'));
    };
    const std::uint64_t from = lineOf(first);
    std::uint64_t to = lineOf(last);
    // A selection that ends at a line's start ends with the line before.
    if (last > first && to > from && last <= Shown.size() && Shown[last - 1] == u'\n') {
        --to;
    }
    return {from, to};
}

void TMainWindowModel::ToggleMark() {
    if (fFilter.IsOpen()) {
        fFilter.ToggleMark();
        return;
    }
    if (fLarge.IsOpen()) {
        fLarge.ToggleMark();
        return;
    }
    const TWiped<std::u16string> shown = fHost.MemoText();
    const auto [from, to] = MemoSelectedLines(*shown);
    std::vector<std::uint64_t> lines;
    for (std::uint64_t line = from; line <= to; ++line) {
        lines.push_back(line);
    }
    TLineMarks marks;
    marks.Set(fHost.MemoMarks(), true);
    fHost.MarkMemoLines(lines, marks.Toggle(lines));
}

void TMainWindowModel::JumpToMark(bool Backward) {
    if (fFilter.IsOpen()) {
        fFilter.JumpToMark(Backward);
        return;
    }
    if (fLarge.IsOpen()) {
        fLarge.JumpToMark(Backward);
        return;
    }
    fMemoWrapText.clear();
    fMemoNumbering = false;
    const TWiped<std::u16string> shown = fHost.MemoText();
    const auto [from, to] = MemoSelectedLines(*shown);
    TLineMarks marks;
    marks.Set(fHost.MemoMarks(), true);
    bool wrapped = false;
    const std::optional<std::uint64_t> mark = marks.Next(Backward ? from : to, Backward, wrapped);
    if (!mark) {
        fMemoWrapText = NoMarkText();
    } else {
        fMemoWrapText = wrapped ? WrapText(Backward) : std::u16string();
        const auto [first, last] = LineRange(*shown, *mark + 1);
        fHost.SelectInMemo(first, last, true);
    }
    fHost.BadgesChanged();
}

void TMainWindowModel::CopyMarked() {
    if (fFilter.IsOpen()) {
        fFilter.CopyMarked();
        return;
    }
    if (fLarge.IsOpen()) {
        fLarge.CopyMarked();
        return;
    }
    fMemoWrapText.clear();
    fMemoNumbering = false;
    const std::vector<std::uint64_t> marks = fHost.MemoMarks();
    if (marks.empty()) {
        fMemoWrapText = NoMarkText();
    } else {
        const TWiped<std::u16string> shown = fHost.MemoText();
        const auto lines = MemoLines(*shown);
        const TWiped<std::u16string> text =
            MarkedLinesText(*shown, lines, marks, fLarge.CopyLimit());
        // The clipboard is the window's: the large view's widget puts it there.
        fLargeEvents->PutOnClipboard(*text);
    }
    fHost.BadgesChanged();
}

void TMainWindowModel::CancelFinds() noexcept {
    fLarge.CancelFind();
    fFilter.CancelFind();
}

// ---- Go to line ----------------------------------------------------------------------

TMainWindowModel::TLineRange TMainWindowModel::Lines() const {
    if (fLarge.IsOpen()) {
        // Until the index is complete, a log of n bytes has at most n + 1
        // lines.
        return {fLarge.LineCount(), fLarge.Document()->Size() + 1};
    }
    const TWiped<std::u16string> memo = fHost.MemoText();
    return {LineCount(*memo), 1};
}

std::optional<std::uint64_t> TMainWindowModel::LineEntered(std::u16string_view Entered,
                                                           const TLineRange& Range) noexcept {
    const std::uint64_t most = Range.Known.value_or(Range.Most);
    std::uint64_t line = 0;
    if (Entered.empty() || Entered.size() > 20) {
        return std::nullopt;
    }
    for (const char16_t unit : Entered) {
        const auto digit = static_cast<std::uint64_t>(unit - u'0');
        // Past Most (and so never past the 64 bits) is no line.
        if (unit < u'0' || unit > u'9' || most < digit || line > (most - digit) / 10) {
            return std::nullopt;
        }
        line = line * 10 + digit;
    }
    if (line < 1) {
        return std::nullopt;
    }
    return line;
}

void TMainWindowModel::GoToLine(std::uint64_t Line) {
    if (Filtered()) {
        LeaveFilter();
    }
    if (fLarge.IsOpen()) {
        fLarge.GoToLine(Line);
        fHost.Focus(EPane::Large);
        return;
    }
    const TWiped<std::u16string> memo = fHost.MemoText();
    const auto [first, last] = LineRange(*memo, Line);
    fHost.SelectInMemo(first, last, true);
    fHost.Focus(EPane::Memo);
}

std::optional<TTimeQuery> TMainWindowModel::TimeEntered(std::u16string_view Entered) noexcept {
    // Times are ASCII: anything else is no time.
    char text[64];
    if (Entered.size() >= sizeof text) {
        return std::nullopt;
    }
    std::size_t size = 0;
    for (const char16_t unit : Entered) {
        if (unit > 0x7F) {
            return std::nullopt;
        }
        text[size++] = static_cast<char>(unit);
    }
    return ParseTimeQuery(std::string_view(text, size));
}

bool TMainWindowModel::GoToEntered(std::u16string_view Entered) {
    if (const std::optional<std::uint64_t> line = LineEntered(Entered, Lines())) {
        GoToLine(*line);
        return true;
    }
    if (const std::optional<TTimeQuery> time = TimeEntered(Entered)) {
        GoToTime(*time);
        return true;
    }
    return false;
}

void TMainWindowModel::GoToTime(TLogTime Time) {
    TTimeQuery query;
    query.Value = Time;
    query.Precision = ETimePrecision::Fraction;
    query.FractionDigits = 6;
    query.HasDate = true;
    GoToTime(query);
}

const std::vector<TLineTime>& TMainWindowModel::MemoTimes() {
    if (fMemoTimes) {
        return *fMemoTimes;
    }
    fMemoTimes.emplace();
    if (!fDocument || fMemoForm.FormCount() == 0) {
        return *fMemoTimes;
    }
    // The log's text as it was decrypted, its lines counted as the memo
    // counts them (CR LF one break, a lone CR or LF one).
    const TPlainBytes plain = fDocument->ReadPlain(0, fDocument->Size());
    const std::uint8_t* data = plain.Data();
    const std::size_t size = plain.Size();
    TLineCursor lines(data, 0, size, size);
    TCursorLine line;
    TTimeWalk walk(fMemoForm);
    std::uint64_t index = 0;
    while (lines.Next(line)) {
        const std::size_t end = std::min(line.End, line.Start + kLevelBytes);
        if (const std::optional<std::int64_t> micros = walk.Next(std::string_view(
                reinterpret_cast<const char*>(data + line.Start), end - line.Start))) {
            fMemoTimes->push_back({index, *micros});
        }
        ++index;
    }
    return *fMemoTimes;
}

std::optional<std::int64_t> TMainWindowModel::MemoLineTime(std::uint64_t Line) const {
    if (!fMemoTimes) {
        return std::nullopt;
    }
    const auto found = std::lower_bound(
        fMemoTimes->begin(), fMemoTimes->end(), Line,
        [](const TLineTime& Time, std::uint64_t Value) { return Time.Start < Value; });
    if (found == fMemoTimes->end() || found->Start != Line) {
        return std::nullopt;
    }
    return found->Micros;
}

std::u16string TMainWindowModel::MemoTimeBadge() const {
    if (!fMemoTimeBadge) {
        return {};
    }
    const TWiped<std::u16string> memo = fHost.MemoText();
    const std::size_t caret = std::min(fHost.MemoSelection().second, memo->size());
    const auto line = static_cast<std::uint64_t>(
        std::count(memo->begin(), memo->begin() + static_cast<std::ptrdiff_t>(caret), u'\n'));
    const std::optional<std::int64_t> time = MemoLineTime(line);
    if (!time) {
        return {};
    }
    std::u16string fromMark;
    const std::vector<std::uint64_t> marks = fHost.MemoMarks();
    const auto above = std::lower_bound(marks.begin(), marks.end(), line);
    if (above != marks.begin()) {
        if (const std::optional<std::int64_t> marked = MemoLineTime(*(above - 1))) {
            fromMark = SpanText(*time - *marked);
        }
    }
    return LineTimeText(TimeText(*time, fMemoForm.UnsaidDate()), fromMark);
}

void TMainWindowModel::MemoCaretMoved() {
    if (fMemoTimeBadge && fPane == EPane::Memo) {
        // A time outside the log was said; the caret's line tells its own.
        fMemoWrapText.clear();
        fHost.BadgesChanged();
    }
}

void TMainWindowModel::GoToTime(const TTimeQuery& Query) {
    if (!fDocument) {
        return;
    }
    if (Filtered()) {
        LeaveFilter();
    }
    if (fLarge.IsOpen()) {
        fLarge.GoToTime(Query);
        fHost.Focus(EPane::Large);
        return;
    }
    ForgetMemoFind();
    const TTimeSeek seek = SeekTime(MemoTimes(), Query);
    fMemoTimeBadge = true;
    switch (seek.Outcome) {
    case TTimeSeek::EOutcome::Found: {
        const TWiped<std::u16string> memo = fHost.MemoText();
        const auto [first, last] = LineRange(*memo, seek.Head + 1);
        fHost.SelectInMemo(first, last, true);
        break;
    }
    case TTimeSeek::EOutcome::NoTimes:
        fMemoWrapText = NoTimesText();
        break;
    default:
        fMemoWrapText = TimeOutsideLogText(TimeText(seek.Times.Min, fMemoForm.UnsaidDate()),
                                           TimeText(seek.Times.Max, fMemoForm.UnsaidDate()));
        break;
    }
    fHost.Focus(EPane::Memo);
    fHost.BadgesChanged();
}

// ---- Filter --------------------------------------------------------------------------

void TMainWindowModel::Filter(const TFindWhat& What, bool Invert, bool MarkedOnly,
                              TFilterOptions Options) {
    if (!fDocument || (What.Needle.empty() && !MarkedOnly)) {
        return;
    }
    // A pattern the log core refuses ends here with its message, and the
    // filter shown before stays. Marked lines without a pattern: every line,
    // as the lines without a line break (none holds one).
    const bool everyLine = What.Needle.empty();
    std::shared_ptr<const TFilterExpression> expression =
        everyLine ? std::make_shared<const TFilterExpression>(MakeNeedleMatcher(u"\n", true, false))
                  : MakeFilterExpression(What, fMakeMatcher);
    const bool large = fLarge.IsOpen() && fLarge.Document() == fDocument.get();
    TFilterMarks marks;
    marks.Only = MarkedOnly;
    if (large) {
        marks.Marks = &fLarge.Marks();
    } else {
        // The memo's marks, by line: the filter reads the log as it was
        // decrypted, whose lines are the memo's while it is not edited.
        if (!Filtered()) {
            fMemoMarks.Clear();
            fMemoMarks.Set(fHost.MemoMarks(), true);
        }
        marks.Marks = &fMemoMarks;
        marks.ByNumber = true;
        marks.Changed = [this](std::span<const std::uint64_t> Keys, bool Marked) {
            fHost.MarkMemoLines(Keys, Marked);
        };
    }
    // What was shown waits, as it was, until the filter is left.
    fPane = EPane::Filter;
    ShowPane(EPane::Filter);
    // The large view's index knows the levels of the log it shows.
    fFilter.Start(fDocument, std::move(expression), everyLine || Invert,
                  MarkedOnly ? MarkedFilterLabel(What.Needle, Invert)
                             : FilterLabel(What.Needle, Invert),
                  large ? fLarge.Levels() : nullptr, std::move(marks), Options);
    fHost.Focus(EPane::Filter);
    fHost.BadgesChanged();
}

void TMainWindowModel::LeaveFilter(std::optional<std::uint64_t> Line) {
    const bool focused = fHost.Focused(EPane::Filter);
    CloseFilter();
    if (Line) {
        GoToLine(*Line);
    } else if (focused) {
        fHost.Focus(fPane);
    }
}

// ---- The timeline --------------------------------------------------------------------

const TTimeBuckets* TMainWindowModel::TimelineBuckets() {
    if (fLarge.IsOpen()) {
        return fLarge.TimeBuckets().get();
    }
    if (!fDocument) {
        return nullptr;
    }
    if (!fTimelineTimesTried) {
        fTimelineTimesTried = true;
        // As the filter does: the log as it was decrypted, not as edited.
        if (std::optional<TWiped<std::u16string>> text = ReadMemoText(*fDocument, fMemoLimits)) {
            fTimelineTimes = std::make_unique<TMemoTimes>(**text);
        }
    }
    return fTimelineTimes ? &fTimelineTimes->Buckets() : nullptr;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>>
TMainWindowModel::TimelineScreen(std::pair<std::uint64_t, std::uint64_t> MemoLines) {
    if (Filtered()) {
        return std::nullopt;
    }
    if (fLarge.IsOpen()) {
        return fLarge.ScreenBytes();
    }
    return MemoLines;
}

void TMainWindowModel::ShowTimelineTime(std::int64_t Micros) {
    // The first entry in file order at or after the bar's time, as the Go to
    // Line dialog goes to a time, with the badge's time after it.
    GoToTime(TLogTime{Micros, false});
}

} // namespace vortelle

/*
 * Drives the jobs over one open log as a small state machine on the caller's thread. Start begins
 * the index, and Poll moves things on: a finished index gives way to the level pass, and a
 * finished search lets a waiting count begin. Each job held by a unique_ptr counts as present
 * until it is reset, and the state queries read just that. Find, Count and the cancels change what
 * is present, then YieldLevels decides anew whether the level pass may run.
 */
#include "logcore/BackgroundWork.h"

#include "crypto/SecureWipe.h"
#include "logcore/EntryLevels.h"

#include <algorithm>
#include <string>

namespace vortelle {

TBackgroundWork::TBackgroundWork(THandlers Handlers) : fHandlers(std::move(Handlers)) {}

TBackgroundWork::~TBackgroundWork() {
    Stop();
}

void TBackgroundWork::Start(std::shared_ptr<const TLogDocument> Document,
                            std::shared_ptr<TOverviewTicks> Ticks) {
    // Stop also clears fTicks and fDocument, so it has to come before they are set. The arguments
    // hold references of their own, so starting again on the same document works.
    Stop();
    fDocument = std::move(Document);
    fTicks = std::move(Ticks);
    fIndexer = std::make_unique<TLogIndexer>(fDocument);
    fLines = fIndexer->Lines();
    // Painting tells the levels of the rows it shows by the shape until the
    // level pass has reached them.
    fTimeForm = TTimeForm();
    try {
        fShape = LearnEntryShape(*fDocument, &fTimeForm);
    } catch (const EReadError&) {
        // A file that shrank since it was opened: the index's reads meet it
        // too and report it.
    }
    fLevels = TLevelPass::NewRanges(*fDocument);
    // At least 1, so an empty log still gives the buckets a span that is not zero.
    fTimes = std::make_shared<TTimeBuckets>(std::max<std::uint64_t>(fDocument->Size(), 1));
    if (fTicks) {
        // The sink holds its own reference to the ticks and nothing of this object, since the
        // level pass calls it from its own work.
        fLevels->SetRecordSink([Ticks = fTicks](std::span<const TLevelRange> Found) {
            for (const TLevelRange& range : Found) {
                Ticks->Add(range.Level >= ELevel::Error ? ETick::Error : ETick::Warning,
                           range.Start);
            }
        });
    }
}

std::unique_ptr<TLogCount>
TBackgroundWork::NewCount(std::shared_ptr<const TTextMatcher> Matcher) const {
    if (!fTicks) {
        return std::make_unique<TLogCount>(fDocument, std::move(Matcher));
    }
    return std::make_unique<TLogCount>(
        fDocument, std::move(Matcher), TLogCount::kChunkBytes,
        [Ticks = fTicks](std::uint64_t At) { Ticks->Add(ETick::Match, At); });
}

void TBackgroundWork::YieldLevels() noexcept {
    if (fLevelPass) {
        // A finished count is still held, for MatchNumber, so its presence alone must not keep the
        // level pass paused.
        fLevelPass->Pause(fSearch || (fCount && !fCount->Finished()) || fCountWaiting);
    }
}

void TBackgroundWork::Stop() noexcept {
    // The jobs go before the tables and the document they work on. The handlers stay, so Start can
    // follow.
    fSearch.reset();
    fCount.reset();
    fCountWaiting.reset();
    fWrapped = false;
    fIndexer.reset();
    fLevelPass.reset();
    fLines.reset();
    fLevels.reset();
    fTimes.reset();
    fTicks.reset();
    fShape = TEntryShape();
    fDocument.reset();
    fParagraphCount = 0;
    fPolls = 0;
    fBlocks = TRepeatedBlocks();
    fBlockChanges = 0;
}

std::optional<std::uint64_t> TBackgroundWork::LineCount() const noexcept {
    return fLines ? fLines->LineCount() : std::nullopt;
}

std::optional<TLineSpan> TBackgroundWork::LocateLine(std::uint64_t Line) const {
    // fLines is set only while fDocument is, so testing it covers the dereference too.
    return fLines ? fLines->Locate(*fDocument, Line) : std::nullopt;
}

std::optional<std::vector<std::uint64_t>>
TBackgroundWork::LineNumbersAt(std::span<const std::uint64_t> Starts) const {
    return fLines ? fLines->LineNumbersAt(*fDocument, Starts) : std::nullopt;
}

void TBackgroundWork::Find(TFindRequest Request, bool WrapAround) {
    fSearch.reset();
    fWrapAround = WrapAround;
    fWrapping = false;
    fWrapped = false;
    fSearch = std::make_unique<TLogSearch>(fDocument, std::move(Request));
    YieldLevels();
}

void TBackgroundWork::Count(const TFindWhat& What, std::shared_ptr<const TTextMatcher> Matcher) {
    // fCounted names the count held or waiting. A count that failed does not match here, so asking
    // again restarts it, while repeating the same find keeps the total already reached.
    if (((fCount && !fCount->Error()) || fCountWaiting) && What.Needle == fCounted.Needle &&
        What.MatchCase == fCounted.MatchCase && What.WholeWord == fCounted.WholeWord &&
        What.Regex == fCounted.Regex) {
        return;
    }
    fCount.reset();
    fCountWaiting.reset();
    if (fTicks) {
        fTicks->Clear(ETick::Match);
    }
    fCounted = What;
    if (fSearch) {
        // Only the matcher is kept; Poll builds the count from it once the search has ended.
        fCountWaiting = std::move(Matcher);
        return;
    }
    fCount = NewCount(std::move(Matcher));
    YieldLevels();
}

void TBackgroundWork::NumberMatch(TTextPos First) {
    if (fCount) {
        fCount->Locate(First);
    }
}

bool TBackgroundWork::Counting() const noexcept {
    return (fCount && !fCount->Finished()) || fCountWaiting;
}

bool TBackgroundWork::CancelCount() noexcept {
    if (!fCount && !fCountWaiting) {
        return false;
    }
    fCount.reset();
    fCountWaiting.reset();
    // Matches of a count cut short would show some of them as if all.
    if (fTicks) {
        fTicks->Clear(ETick::Match);
    }
    YieldLevels();
    return true;
}

std::optional<TBackgroundWork::TMatchNumber> TBackgroundWork::MatchNumber() const {
    if (!fCount) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> number = fCount->Number();
    const std::optional<std::uint64_t> total = fCount->Total();
    if (!number || !total) {
        return std::nullopt;
    }
    return TMatchNumber{*number, *total};
}

bool TBackgroundWork::CancelFind() noexcept {
    if (!fSearch) {
        return false;
    }
    fSearch.reset();
    // A count that waited for the search is not wanted either.
    fCountWaiting.reset();
    YieldLevels();
    return true;
}

namespace {

// Progress as a whole percentage in decimal digits.
std::u16string Percent(double Progress) {
    // The cast cuts the fraction off, so 0.409 gives "40%" and 100% shows only when the progress
    // is complete.
    const std::string digits = std::to_string(static_cast<int>(Progress * 100));
    return std::u16string(digits.begin(), digits.end()) + u'%';
}

} // namespace

std::u16string TBackgroundWork::ProgressText() const {
    if (fSearch) {
        return u"Finding " + Percent(fSearch->Progress()) + u" (Esc cancels)";
    }
    if (fIndexer) {
        return u"Indexing " + Percent(fIndexer->Progress());
    }
    return {};
}

void TBackgroundWork::Poll() {
    if (!fDocument) {
        return;
    }
    // Taken before finished jobs are dropped below, so the poll that takes in the last result
    // still reports progress.
    const bool busy = fSearch || fIndexer || fLevelPass || fCount || fCountWaiting;
    // The runs the index reached, taken once more when it is done, since
    // its last chunks may end between the two looks.
    const auto takeBlocks = [this] {
        if (fIndexer->RepeatedBlocksChanges() == fBlockChanges) {
            return true;
        }
        // The change count is read before the runs. A run added between the two reads is then seen
        // as new at the next look; the other way round it could be missed.
        fBlockChanges = fIndexer->RepeatedBlocksChanges();
        fBlocks = fIndexer->RepeatedBlocks();
        if (fHandlers.BlocksRepeated) {
            fHandlers.BlocksRepeated();
        }
        // A handler may have stopped the work.
        return fDocument != nullptr;
    };
    if (fIndexer && !takeBlocks()) {
        return;
    }
    if (fIndexer && fIndexer->Finished()) {
        if (fIndexer->Error()) {
            fHandlers.FileChanged();
            return;
        }
        if (!takeBlocks()) {
            return;
        }
        fParagraphCount = fIndexer->ParagraphCount();
        // The line counts outlive the indexer through fLines.
        fIndexer.reset();
        fLevelPass = std::make_unique<TLevelPass>(
            fDocument, fShape, fLevels, TLevelPass::kChunkBytes,
            std::make_shared<TTimeRecorder>(fTimeForm, fTimes, TLevelPass::ChunkCount(*fDocument)));
    }
    if (fLevelPass && fLevelPass->Finished()) {
        if (fLevelPass->Error()) {
            fHandlers.FileChanged();
            return;
        }
        fLevelPass.reset();
    }
    if (fSearch && fSearch->Finished()) {
        // Moved out first, so the handler can start another search while this one's match and
        // needle stay alive.
        const std::unique_ptr<TLogSearch> search = std::move(fSearch);
        if (search->Error()) {
            fHandlers.FileChanged();
            return;
        }
        std::optional<TMatch> match = search->Match();
        if (!match && fWrapAround && !fWrapping) {
            // On from the other end, up to the paragraph the search began in.
            TFindRequest rest = search->Request();
            // Must be read before From is replaced. A forward search begun in the paragraph at
            // byte 5000 stops at 5000 the second time, starting from the default position.
            rest.StopAt = rest.From.Paragraph;
            if (rest.Backward) {
                const std::uint64_t last = fDocument->LastParagraphStart();
                TParagraph paragraph = fDocument->ReadParagraph(last);
                rest.From = {last, static_cast<std::ptrdiff_t>(paragraph.Text.size())};
                // Only the length was needed, so the decrypted text is wiped at once.
                SecureWipeContainer(paragraph.Text);
                rest.FromTail = 0;
                rest.FromEnd = fDocument->Size();
            } else {
                rest.From = {};
            }
            fWrapping = true;
            fSearch = std::make_unique<TLogSearch>(fDocument, std::move(rest));
        } else {
            // fWrapping allows a single second pass; when that finds nothing either, fWrapped
            // stays false.
            fWrapped = fWrapping && match.has_value();
            if (fCountWaiting) {
                // Started before SearchEnded is called, so the handler can pass the match to
                // NumberMatch, which does nothing without a count.
                fCount = NewCount(std::move(fCountWaiting));
                fCountWaiting.reset();
            }
            fHandlers.SearchEnded(match, search->Request().Needle);
        }
    }
    if (fCount && fCount->Error()) {
        fHandlers.FileChanged();
        return;
    }
    // Nothing else notices that a count has finished, so the pause is worked out again here, also
    // for a level pass created in this poll.
    YieldLevels();
    // The handler may have stopped the work (and shown a box meanwhile).
    if (++fPolls % kChangePolls == 0 && fDocument && fDocument->ChangedOnDisk()) {
        fHandlers.FileChanged();
        return;
    }
    if (busy) {
        fHandlers.Progressed();
    }
}

} // namespace vortelle

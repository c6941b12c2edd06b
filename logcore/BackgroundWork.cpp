#include "logcore/BackgroundWork.h"

#include <string>

namespace vortelle {

TBackgroundWork::TBackgroundWork(THandlers Handlers) : fHandlers(std::move(Handlers)) {}

TBackgroundWork::~TBackgroundWork() {
    Stop();
}

void TBackgroundWork::Start(std::shared_ptr<const TLogDocument> Document) {
    Stop();
    fDocument = std::move(Document);
    fIndexer = std::make_unique<TLogIndexer>(fDocument);
    fLines = fIndexer->Lines();
}

void TBackgroundWork::Stop() noexcept {
    fSearch.reset();
    fIndexer.reset();
    fLines.reset();
    fDocument.reset();
    fParagraphCount = 0;
    fPolls = 0;
}

std::optional<std::uint64_t> TBackgroundWork::LineCount() const noexcept {
    return fLines ? fLines->LineCount() : std::nullopt;
}

std::optional<TLineSpan> TBackgroundWork::LocateLine(std::uint64_t Line) const {
    return fLines ? fLines->Locate(*fDocument, Line) : std::nullopt;
}

void TBackgroundWork::Find(TFindRequest Request) {
    fSearch.reset();
    fSearch = std::make_unique<TLogSearch>(fDocument, std::move(Request));
}

bool TBackgroundWork::CancelFind() noexcept {
    if (!fSearch) {
        return false;
    }
    fSearch.reset();
    return true;
}

namespace {

// Progress as a whole percentage in decimal digits.
std::u16string Percent(double Progress) {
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
    const bool busy = fSearch || fIndexer;
    if (fIndexer && fIndexer->Finished()) {
        if (fIndexer->Error()) {
            fHandlers.FileChanged();
            return;
        }
        fParagraphCount = fIndexer->ParagraphCount();
        fIndexer.reset();
    }
    if (fSearch && fSearch->Finished()) {
        const std::unique_ptr<TLogSearch> search = std::move(fSearch);
        if (search->Error()) {
            fHandlers.FileChanged();
            return;
        }
        fHandlers.SearchEnded(search->Match(), search->Request().Needle);
    }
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

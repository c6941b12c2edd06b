/*
 * Runs one indexer and at most one search over a shared log document and hands their results to
 * callbacks. Start replaces the document and begins indexing, Find begins a search on it, and
 * Poll, which has to be called again and again, collects what has finished, looks for a change on
 * disk and reports through fHandlers. Start and the destructor both go through Stop, so old work
 * ends first.
 */
#include "app/BackgroundWork.h"

namespace vortelle {

TBackgroundWork::TBackgroundWork(THandlers Handlers) : fHandlers(std::move(Handlers)) {}

TBackgroundWork::~TBackgroundWork() {
    Stop();
}

void TBackgroundWork::Start(std::shared_ptr<const TLogDocument> Document) {
    Stop();
    fDocument = std::move(Document);
    fIndexer = std::make_unique<TLogIndexer>(fDocument);
}

void TBackgroundWork::Stop() noexcept {
    fSearch.reset();
    fIndexer.reset();
    fDocument.reset();
    fParagraphCount = 0;
    fPolls = 0;
}

void TBackgroundWork::Find(TFindRequest Request) {
    // The old search is gone before the new one is made, so two never exist at once.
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

QString TBackgroundWork::ProgressText() const {
    if (fSearch) {
        return QStringLiteral("Finding %1% (Esc cancels)")
            .arg(static_cast<int>(fSearch->Progress() * 100));
    }
    if (fIndexer) {
        return QStringLiteral("Indexing %1%").arg(static_cast<int>(fIndexer->Progress() * 100));
    }
    return {};
}

void TBackgroundWork::Poll() {
    if (!fDocument) {
        return;
    }
    // Taken before finished work is dropped, so the poll that ends it still reaches Progressed.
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
        // Moved out of fSearch first, so that SearchEnded may call Find or Stop while the match
        // and needle stay alive here.
        const std::unique_ptr<TLogSearch> search = std::move(fSearch);
        if (search->Error()) {
            fHandlers.FileChanged();
            return;
        }
        fHandlers.SearchEnded(search->Match(), QString::fromStdU16String(search->Request().Needle));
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

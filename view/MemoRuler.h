#pragma once

// The overview ruler of the memo: ticks over the units of the text it
// shows, where its lines at warning or above start (as the memo colours
// them) and where the memo's count finds the last find's matches. The memo's
// bar counts laid-out rows, so a unit's place on the ruler is the row that
// holds it, which only the memo's layout knows: the memo control is the
// ruler's host.

#include "logcore/LineLevel.h"
#include "logcore/OverviewTicks.h"
#include "view/OverviewRuler.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vortelle {

// What the memo's ruler asks of the memo control. Calls come on the
// window's thread.
class TMemoRulerHost {
public:
    virtual ~TMemoRulerHost() = default;
    // The memo's vertical bar.
    virtual TRulerBar MemoBar() const = 0;
    // The bar value the memo has with the row that holds unit Unit of its
    // text at the top.
    virtual double MemoRowOf(std::size_t Unit) const = 0;
    // Puts the memo's vertical bar at Value.
    virtual void ScrollMemoTo(int Value) = 0;
    // The start of the first line that starts in units [First, End) and
    // whose level is Kind's (an error or worse, a warning) or, for a mark's
    // tick, that is marked; First when none.
    virtual std::size_t MemoLineFrom(std::size_t First, std::size_t End, ETick Kind) const = 0;

protected:
    TMemoRulerHost() = default;
    TMemoRulerHost(const TMemoRulerHost&) = default;
    TMemoRulerHost& operator=(const TMemoRulerHost&) = default;
};

class TMemoRuler final : public TRulerModel {
public:
    // Host must outlive the ruler; Buckets: those of the ticks.
    explicit TMemoRuler(TMemoRulerHost& Host, std::size_t Buckets = TOverviewTicks::kBuckets);

    // The memo shows a text of Units units: every tick is forgotten when its
    // length changed, else those of the levels and marks (the lines are told
    // again).
    void TextShown(std::size_t Units);
    // The line that starts at unit Start has Level (the memo's level of its
    // entry); levels below warning leave no tick. Marked: the line is marked.
    void AddLine(std::size_t Start, ELevel Level, bool Marked = false) noexcept;
    // The matches' ticks, which a count of the memo's text fills from its
    // worker threads, and their end (a new find, an edit).
    std::shared_ptr<TOverviewTicks> Ticks() const noexcept { return fTicks; }
    void ClearMatches() noexcept { fTicks->Clear(ETick::Match); }

    TRulerPicture RulerPicture(double Width, double Height) override;
    void RulerPress(double X, double Y, double Height) override;
    void RulerDrag(double Y, double Height) override;

private:
    TMemoRulerHost& fHost;
    std::size_t fBuckets;
    std::shared_ptr<TOverviewTicks> fTicks;
    TRulerPointer fPointer;
};

} // namespace vortelle

#include "view/MemoRuler.h"

namespace vortelle {

TMemoRuler::TMemoRuler(TMemoRulerHost& Host, std::size_t Buckets)
    : fHost(Host), fBuckets(Buckets), fTicks(std::make_shared<TOverviewTicks>(1, Buckets)) {}

void TMemoRuler::TextShown(std::size_t Units) {
    if (Units != fTicks->Extent()) {
        // A count still running goes on filling the ticks it was given.
        fTicks = std::make_shared<TOverviewTicks>(Units, fBuckets);
        return;
    }
    fTicks->Clear(ETick::Error);
    fTicks->Clear(ETick::Warning);
    fTicks->Clear(ETick::Mark);
}

void TMemoRuler::AddLine(std::size_t Start, ELevel Level, bool Marked) noexcept {
    if (Marked) {
        fTicks->Add(ETick::Mark, Start);
    }
    if (Level >= ELevel::Error) {
        fTicks->Add(ETick::Error, Start);
    } else if (Level == ELevel::Warning) {
        fTicks->Add(ETick::Warning, Start);
    }
}

TRulerPicture TMemoRuler::RulerPicture(double Width, double Height) {
    return PaintRuler(*fTicks, fHost.MemoBar(), Width, Height, [this](std::uint64_t Unit) {
        return fHost.MemoRowOf(static_cast<std::size_t>(Unit));
    });
}

void TMemoRuler::RulerPress(double X, double Y, double Height) {
    const TRulerBar bar = fHost.MemoBar();
    const TRulerPicture picture = RulerPicture(kRulerWidth, Height);
    const TRulerPointer::TTarget target = fPointer.Press(picture, bar, Height, X, Y);
    if (!target.Tick) {
        fHost.ScrollMemoTo(target.Value);
        return;
    }
    const auto first = static_cast<std::size_t>(target.From);
    const auto end = static_cast<std::size_t>(target.Tick->EndUnit);
    // A match's tick goes to its stretch; the others to the first line of
    // their kind in it, which may lie a tick's height below the pointer.
    const std::size_t line = target.Tick->Kind != ETick::Match
                                 ? fHost.MemoLineFrom(first, end, target.Tick->Kind)
                                 : first;
    fHost.ScrollMemoTo(static_cast<int>(fHost.MemoRowOf(line)));
}

void TMemoRuler::RulerDrag(double Y, double Height) {
    if (const std::optional<int> value = fPointer.Drag(fHost.MemoBar(), Height, Y)) {
        fHost.ScrollMemoTo(*value);
    }
}

} // namespace vortelle

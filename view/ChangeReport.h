#pragma once

// How a view of a log reports that the log changed under it: a read error at
// any of its entry points (the file shrank) becomes one report once the
// event is over, posted to the window; a report posted for one log never
// reaches the log opened after it.

#include "sysutil/File.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace vortelle {

class TChangeReport {
public:
    // Post runs a step once the current event is over; Report tells the
    // change (at most once per log: the caller's rule).
    TChangeReport(std::function<void(std::function<void()>)> Post, std::function<void()> Report)
        : fPost(std::move(Post)), fReport(std::move(Report)) {}

    // A new log is shown: reports posted before are dropped.
    void NewLog() noexcept { ++fGeneration; }
    // Runs Step; a read error is reported after the event.
    template <class F> void Guarded(F&& Step) {
        try {
            Step();
        } catch (const EReadError&) {
            Later();
        }
    }
    // Reports the change of the log shown after the event.
    void Later() {
        fPost([this, generation = fGeneration] {
            if (generation == fGeneration) {
                fReport();
            }
        });
    }

private:
    std::function<void(std::function<void()>)> fPost;
    std::function<void()> fReport;
    std::uint64_t fGeneration = 0;
};

} // namespace vortelle

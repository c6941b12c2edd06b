/*
 * Answers the ruler from line starts and levels that Show lays down, with Top as the scroll state
 * that ScrollMemoTo moves and MemoBar reports. Show comes first and needs a level for each line,
 * since MemoLineFrom indexes both vectors alike.
 */
#pragma once

// A memo for the memo's ruler: its text's lines each one laid-out row, so
// the bar's value is the top line's index, and a page of Page rows.

#include "view/MemoRuler.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace vortelle::test {

class TFakeMemo final : public TMemoRulerHost {
public:
    static constexpr int kPage = 5;

    // Lines joined by "\n", each with its level.
    void Show(const std::vector<std::u16string>& Lines, const std::vector<ELevel>& Levels) {
        Starts.clear();
        LineLevels = Levels;
        std::size_t at = 0;
        for (const std::u16string& line : Lines) {
            Starts.push_back(at);
            // One more for the line break: "ab" and "c" start at 0 and 3.
            at += line.size() + 1;
        }
        // The last line has no break after it, so those two make 4 units.
        Units = at == 0 ? 0 : at - 1;
        Top = 0;
    }
    int Rows() const { return static_cast<int>(Starts.size()); }
    int LineOf(std::size_t Unit) const {
        return static_cast<int>(std::upper_bound(Starts.begin(), Starts.end(), Unit) -
                                Starts.begin()) -
               1;
    }

    TRulerBar MemoBar() const override { return {std::max(0, Rows() - kPage), kPage, Top}; }
    double MemoRowOf(std::size_t Unit) const override { return LineOf(Unit); }
    void ScrollMemoTo(int Value) override { Top = std::clamp(Value, 0, MemoBar().Maximum); }
    std::size_t MemoLineFrom(std::size_t First, std::size_t End, ETick Kind) const override {
        for (std::size_t line = 0; line < Starts.size(); ++line) {
            // Error takes in the levels above it, while Warning is matched exactly.
            const bool kind = Kind == ETick::Mark
                                  ? std::find(Marked.begin(), Marked.end(), line) != Marked.end()
                              : Kind == ETick::Error ? LineLevels[line] >= ELevel::Error
                                                     : LineLevels[line] == ELevel::Warning;
            if (Starts[line] >= First && Starts[line] < End && kind) {
                return Starts[line];
            }
        }
        // Also the answer when no such line starts in the range.
        return First;
    }

    std::vector<std::size_t> Starts;
    std::vector<ELevel> LineLevels;
    // Line indices, not units; Show leaves them.
    std::vector<std::size_t> Marked;
    std::size_t Units = 0;
    int Top = 0;
};

} // namespace vortelle::test

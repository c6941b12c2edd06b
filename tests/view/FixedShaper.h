#pragma once

// A shaper for the view layer's tests: every UTF-16 unit is one unit wide and
// every row one unit high; a paragraph wraps after the last blank that fits
// in the row, or where the row is full when none does (never between the
// halves of a surrogate pair).

#include "view/ParagraphShaper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

namespace vortelle::test {

class TFixedShaped final : public TShapedParagraph {
public:
    TFixedShaped(std::u16string_view Text, int Width) {
        const auto size = static_cast<std::ptrdiff_t>(Text.size());
        std::ptrdiff_t start = 0;
        do {
            fStarts.push_back(start);
            std::ptrdiff_t limit = std::min<std::ptrdiff_t>(size, start + Width);
            if (limit < size) {
                std::ptrdiff_t blank = limit;
                while (blank > start && Text[static_cast<std::size_t>(blank - 1)] != u' ') {
                    --blank;
                }
                if (blank > start) {
                    limit = blank;
                } else if (Text[static_cast<std::size_t>(limit)] >= 0xDC00 &&
                           Text[static_cast<std::size_t>(limit)] < 0xE000 && limit - 1 > start) {
                    --limit;
                }
            }
            fLimits.push_back(limit);
            start = limit;
        } while (start < size);
    }

    int Rows() const override { return static_cast<int>(fStarts.size()); }
    std::ptrdiff_t RowStart(int Row) const override {
        return fStarts[static_cast<std::size_t>(Row)];
    }
    std::ptrdiff_t RowLimit(int Row) const override {
        return fLimits[static_cast<std::size_t>(Row)];
    }
    double CaretX(int Row, std::ptrdiff_t Column) const override {
        return static_cast<double>(std::clamp(Column, RowStart(Row), RowLimit(Row)) -
                                   RowStart(Row));
    }
    std::ptrdiff_t ColumnAt(int Row, double X) const override {
        return std::clamp(RowStart(Row) + static_cast<std::ptrdiff_t>(std::lround(X)),
                          RowStart(Row), RowLimit(Row));
    }
    double RowY(int Row) const override { return Row; }
    double RowHeight(int /*Row*/) const override { return 1; }

private:
    std::vector<std::ptrdiff_t> fStarts;
    std::vector<std::ptrdiff_t> fLimits;
};

class TFixedShaper final : public TParagraphShaper {
public:
    std::unique_ptr<TShapedParagraph> Shape(std::u16string_view Text, double Width) const override {
        return std::make_unique<TFixedShaped>(Text, std::max(1, static_cast<int>(Width)));
    }
    double LineHeight() const override { return 1; }
};

} // namespace vortelle::test

#include "view/MemoMarkEdits.h"

#include <algorithm>

namespace vortelle {

TTextEdit EditBetween(std::u16string_view Before, std::u16string_view After,
                      std::optional<std::size_t> EditAt) noexcept {
    const std::size_t shorter = std::min(Before.size(), After.size());
    std::size_t first = 0;
    while (first < shorter && Before[first] == After[first]) {
        ++first;
    }
    // Where the text repeats around the edit, the shared start runs past the
    // place the user edited at.
    if (EditAt) {
        first = std::min(first, *EditAt);
    }
    std::size_t end = 0;
    while (end < shorter - first &&
           Before[Before.size() - 1 - end] == After[After.size() - 1 - end]) {
        ++end;
    }
    return {first, Before.size() - end, After.size() - end - first};
}

std::vector<std::uint64_t> MarksAfterEdit(std::u16string_view Before, std::u16string_view After,
                                          const TTextEdit& Edit,
                                          std::span<const std::uint64_t> Marks, char16_t Break) {
    const auto breaks = [Break](std::u16string_view Text, std::size_t From, std::size_t To) {
        return static_cast<std::uint64_t>(
            std::count(Text.begin() + static_cast<std::ptrdiff_t>(From),
                       Text.begin() + static_cast<std::ptrdiff_t>(To), Break));
    };
    const std::size_t a = Edit.First;
    const std::size_t b = Edit.Last;
    const std::size_t end = a + Edit.Inserted;
    // The line that holds the edit's start, and the lines its two texts hold.
    const std::uint64_t lineOfStart = breaks(Before, 0, a);
    const std::uint64_t removed = breaks(Before, a, b);
    const std::uint64_t added = breaks(After, a, end);
    std::vector<std::uint64_t> moved;
    moved.reserve(Marks.size());
    std::uint64_t line = 0;
    std::size_t start = 0;
    for (const std::uint64_t mark : Marks) {
        // The start of the marked line, walking on from the last one.
        while (line < mark && start < Before.size()) {
            const std::size_t next = Before.find(Break, start);
            if (next == std::u16string_view::npos) {
                start = Before.size() + 1;
                break;
            }
            start = next + 1;
            ++line;
        }
        if (line != mark || start > Before.size()) {
            // Past the text's last line: no line to keep a mark.
            break;
        }
        if (start < a) {
            moved.push_back(mark);
        } else if (start == a) {
            // An edit at the line's start keeps it unless it took its whole
            // text and its break.
            const std::size_t lineEnd = std::min(Before.find(Break, start), Before.size());
            if (b <= lineEnd) {
                moved.push_back(mark);
            }
        } else if (start > b) {
            moved.push_back(mark - removed + added);
        } else if (start == b) {
            // Its break before was deleted: the line is still a line of its
            // own when the text before it ends at a break.
            const bool own =
                end == 0 || (end > a ? After[end - 1] == Break
                                     : (a == 0 || Before[a - 1] == Break) && lineOfStart < mark);
            if (own) {
                moved.push_back(mark - removed + added);
            }
        }
        // A line whose start the edit deleted goes with its mark.
    }
    // Two lines kept at one place (none but an edit of nothing) keep one mark.
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    return moved;
}

} // namespace vortelle

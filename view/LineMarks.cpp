/*
 * Keeps marks in one sorted vector and builds the text of marked lines for copying. Toggle decides
 * the direction and leaves the change to Set, which rebuilds the vector in order; Marked and Next
 * use binary searches that rely on that order. Both MarkedLinesText functions gather their output
 * through AppendWiped and throw once the running total passes Limit.
 */
#include "view/LineMarks.h"

#include "crypto/CryptBase.h"
#include "view/ViewTexts.h"

#include <algorithm>

namespace vortelle {

namespace {

std::u16string Decimal(std::uint64_t Value) {
    const std::string digits = std::to_string(Value);
    return {digits.begin(), digits.end()};
}

Exception TooLarge(std::uint64_t Limit) {
    return Exception(Utf8FromUtf16(CopyLimitMessage(Limit)));
}

// Appends Part to Text, growing it into a new buffer (the old one wiped
// first) when it has no room left.
void AppendWiped(TWiped<std::u16string>& Text, std::u16string_view Part) {
    // Growing here keeps the string from reallocating by itself, which would free the old buffer
    // unwiped. Part must not point into Text, whose buffer is replaced before the append.
    if (Text->size() + Part.size() > Text->capacity()) {
        TWiped<std::u16string> grown(std::in_place);
        grown->reserve(2 * (Text->size() + Part.size()));
        grown->append(*Text);
        Text = std::move(grown);
    }
    Text->append(Part);
}

} // namespace

bool TLineMarks::Marked(std::uint64_t Key) const noexcept {
    return std::binary_search(fKeys.begin(), fKeys.end(), Key);
}

bool TLineMarks::Toggle(std::span<const std::uint64_t> Keys) {
    // One unmarked key is enough to mark them all: with 3 marked, toggling {3, 5} marks both, and
    // toggling again unmarks both. Empty Keys change nothing and return false.
    const bool mark =
        std::any_of(Keys.begin(), Keys.end(), [this](std::uint64_t Key) { return !Marked(Key); });
    Set(Keys, mark);
    return mark;
}

void TLineMarks::Set(std::span<const std::uint64_t> Keys, bool Marked) {
    if (Keys.empty()) {
        return;
    }
    // The set algorithms need both ranges sorted, so a sorted copy lets callers pass keys in any
    // order. fKeys is replaced only once merged is complete, so a failed allocation leaves the
    // marks as they were.
    std::vector<std::uint64_t> keys(Keys.begin(), Keys.end());
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint64_t> merged;
    merged.reserve(Marked ? fKeys.size() + keys.size() : fKeys.size());
    if (Marked) {
        std::set_union(fKeys.begin(), fKeys.end(), keys.begin(), keys.end(),
                       std::back_inserter(merged));
    } else {
        std::set_difference(fKeys.begin(), fKeys.end(), keys.begin(), keys.end(),
                            std::back_inserter(merged));
    }
    fKeys = std::move(merged);
}

std::optional<std::uint64_t> TLineMarks::Next(std::uint64_t Key, bool Backward,
                                              bool& Wrapped) const {
    Wrapped = false;
    if (fKeys.empty()) {
        return std::nullopt;
    }
    if (Backward) {
        // Key itself is passed over both ways: with marks {10, 20} and Key 20, backward gives 10,
        // and forward wraps to 10.
        const auto it = std::lower_bound(fKeys.begin(), fKeys.end(), Key);
        if (it != fKeys.begin()) {
            return *std::prev(it);
        }
        Wrapped = true;
        return fKeys.back();
    }
    const auto it = std::upper_bound(fKeys.begin(), fKeys.end(), Key);
    if (it != fKeys.end()) {
        return *it;
    }
    Wrapped = true;
    return fKeys.front();
}

TWiped<std::u16string> MarkedLinesText(const TLogDocument& Document,
                                       std::span<const TFilterLine> Lines, std::uint64_t Limit) {
    TWiped<std::u16string> text(std::in_place);
    std::uint64_t bytes = 0;
    for (const TFilterLine& line : Lines) {
        // Each line starts with its number, so the text is empty only before the first one, even
        // if that line has no text.
        if (!text->empty()) {
            AppendWiped(text, u"\n");
        }
        AppendWiped(text, Decimal(line.Number) + u": ");
        // The line's paragraphs, up to its break or the bytes left.
        for (std::uint64_t at = line.Start;;) {
            TParagraph paragraph = Document.ReadParagraph(at);
            const TWiped<std::u16string> shown(std::move(paragraph.Text));
            // Counts bytes of the log over all the lines together; the numbers and separators
            // added here are not counted.
            bytes += paragraph.Next - at;
            if (bytes > Limit) {
                throw TooLarge(Limit);
            }
            AppendWiped(text, *shown);
            if (paragraph.Last || paragraph.EndsWithBreak()) {
                break;
            }
            at = paragraph.Next;
        }
    }
    return text;
}

TWiped<std::u16string> MarkedLinesText(std::u16string_view Shown,
                                       std::span<const std::pair<std::size_t, std::size_t>> Lines,
                                       std::span<const std::uint64_t> Marked, std::uint64_t Limit) {
    TWiped<std::u16string> text(std::in_place);
    std::uint64_t units = 0;
    for (const std::uint64_t index : Marked) {
        // The indexes ascend, so those after this one are out of range too.
        if (index >= Lines.size()) {
            break;
        }
        const auto [start, end] = Lines[static_cast<std::size_t>(index)];
        // One unit more for the line's break: lines [0, 3) and [4, 9) count 4 + 6 = 10, which a
        // Limit of 10 still allows.
        units += end - start + 1;
        if (units > Limit) {
            throw TooLarge(Limit);
        }
        if (!text->empty()) {
            AppendWiped(text, u"\n");
        }
        AppendWiped(text, Decimal(index + 1) + u": ");
        AppendWiped(text, Shown.substr(start, end - start));
    }
    return text;
}

} // namespace vortelle

/*
 * Keeps one paragraph's text beside the layout made from it, and answers questions about its rows,
 * caret places and words in UTF-16 columns. The constructor lays the text out once and stores the
 * row count that the other methods clamp to; columns taken from the layout are clamped to the
 * text. The word methods read the text alone and go by the character classes defined first. The
 * layout is released before the text is wiped.
 */
#include "view/LaidParagraph.h"

#include "crypto/SecureWipe.h"

#include <algorithm>

namespace vortelle {

namespace {

bool IsLowSurrogate(char16_t Unit) noexcept {
    return Unit >= 0xDC00 && Unit < 0xE000;
}

enum class ECharClass { Blank, Word, Mark };

// Looks at one UTF-16 unit at a time. Both halves of a surrogate pair lie outside U+2000-U+2BFF
// and so count as Word, which keeps a pair inside one run.
ECharClass ClassOf(char16_t Unit) noexcept {
    if (Unit == u' ' || Unit == u'\t' || Unit == u'\u00A0' || Unit == u'\u3000') {
        return ECharClass::Blank;
    }
    if ((Unit >= u'0' && Unit <= u'9') || (Unit >= u'A' && Unit <= u'Z') ||
        (Unit >= u'a' && Unit <= u'z') || Unit == u'_') {
        return ECharClass::Word;
    }
    // Letters of other scripts are words; the punctuation, symbols and
    // pictures of control codes (the NUL mark) of U+2000-U+2BFF are not.
    if (Unit >= 0x80 && !(Unit >= 0x2000 && Unit < 0x2C00) && Unit != u'\uFFFD') {
        return ECharClass::Word;
    }
    return ECharClass::Mark;
}

} // namespace

TLaidParagraph::TLaidParagraph(TParagraph Paragraph, const TParagraphShaper& Shaper, double Width)
    : fParagraph(std::move(Paragraph)) {
    try {
        fShaped = Shaper.Shape(fParagraph.Text, Width);
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the text is wiped
        // here before the error goes on.
        SecureWipeContainer(fParagraph.Text);
        throw;
    }
    // At least one row, so that clamping to fRows - 1 has a valid range even when the layout
    // reports none.
    fRows = std::max(1, fShaped->Rows());
}

TLaidParagraph::~TLaidParagraph() {
    fShaped.reset();
    SecureWipeContainer(fParagraph.Text);
}

std::u16string TLaidParagraph::RowText(int Row) const {
    const std::ptrdiff_t start = RowStart(Row);
    const std::ptrdiff_t limit = std::clamp(fShaped->RowLimit(Row), start, Length());
    return fParagraph.Text.substr(static_cast<std::size_t>(start),
                                  static_cast<std::size_t>(limit - start));
}

// A binary search over the row starts. With starts 0, 10 and 20, column 10 tries row 1 and keeps
// it, then row 2 and drops it, and gives row 1.
int TLaidParagraph::RowOfColumn(std::ptrdiff_t Column) const {
    int first = 0;
    int last = fRows - 1;
    while (first < last) {
        // Rounded up: with two rows left, rounding down would pick first again and the loop would
        // never end.
        const int middle = first + (last - first + 1) / 2;
        if (fShaped->RowStart(middle) <= Column) {
            first = middle;
        } else {
            last = middle - 1;
        }
    }
    return first;
}

std::ptrdiff_t TLaidParagraph::RowStart(int Row) const {
    return std::clamp<std::ptrdiff_t>(fShaped->RowStart(std::clamp(Row, 0, fRows - 1)), 0,
                                      Length());
}

std::ptrdiff_t TLaidParagraph::RowEnd(int Row) const {
    Row = std::clamp(Row, 0, fRows - 1);
    const std::ptrdiff_t start = RowStart(Row);
    std::ptrdiff_t end = std::clamp(fShaped->RowLimit(Row), start, Length());
    // The last row keeps its trailing blank, as no wrap follows it. Only one blank is taken off: a
    // wrapped "ab  " ends at column 3.
    if (Row + 1 < fRows && end > start &&
        ClassOf(fParagraph.Text[static_cast<std::size_t>(end - 1)]) == ECharClass::Blank) {
        --end;
    }
    return end;
}

double TLaidParagraph::CaretX(int Row, std::ptrdiff_t Column) const {
    return fShaped->CaretX(std::clamp(Row, 0, fRows - 1), Column);
}

std::ptrdiff_t TLaidParagraph::ColumnAt(int Row, double X) const {
    Row = std::clamp(Row, 0, fRows - 1);
    // Held to RowEnd because the column where the next row starts would put the caret on that next
    // row.
    const std::ptrdiff_t column =
        std::clamp(fShaped->ColumnAt(Row, X), RowStart(Row), std::max(RowStart(Row), RowEnd(Row)));
    return WholeCharacter(column, false);
}

double TLaidParagraph::RowY(int Row) const {
    return fShaped->RowY(std::clamp(Row, 0, fRows - 1));
}

double TLaidParagraph::RowHeight(int Row) const {
    return fShaped->RowHeight(std::clamp(Row, 0, fRows - 1));
}

std::ptrdiff_t TLaidParagraph::WholeCharacter(std::ptrdiff_t Column, bool Forward) const {
    Column = std::clamp<std::ptrdiff_t>(Column, 0, Length());
    // Column 0 and the end are left alone, so the unit read exists and a step either way stays
    // within the text.
    if (Column > 0 && Column < Length() &&
        IsLowSurrogate(fParagraph.Text[static_cast<std::size_t>(Column)])) {
        Column += Forward ? 1 : -1;
    }
    return Column;
}

std::pair<std::ptrdiff_t, std::ptrdiff_t> TLaidParagraph::WordAt(std::ptrdiff_t Column) const {
    const std::u16string& text = fParagraph.Text;
    const std::ptrdiff_t length = Length();
    if (length == 0) {
        return {0, 0};
    }
    Column = std::clamp<std::ptrdiff_t>(Column, 0, length);
    const auto classAt = [&](std::ptrdiff_t At) {
        return ClassOf(text[static_cast<std::size_t>(At)]);
    };
    // At the end of a run the word before the caret is meant, unless a word
    // starts right at it.
    std::ptrdiff_t at = Column;
    // In "ab, cd" column 2 is the comma after a word, so the result is {0, 2}; column 3 follows a
    // mark and gives the blank, {3, 4}.
    if (at == length ||
        (at > 0 && classAt(at) != ECharClass::Word && classAt(at - 1) == ECharClass::Word)) {
        at = at - 1;
    }
    const ECharClass kind = classAt(at);
    std::ptrdiff_t first = at;
    std::ptrdiff_t last = at + 1;
    while (first > 0 && classAt(first - 1) == kind) {
        --first;
    }
    while (last < length && classAt(last) == kind) {
        ++last;
    }
    return {first, last};
}

std::ptrdiff_t TLaidParagraph::NextWordStart(std::ptrdiff_t Column) const {
    const std::ptrdiff_t length = Length();
    Column = std::clamp<std::ptrdiff_t>(Column, 0, length);
    if (Column == length) {
        return length;
    }
    const auto classAt = [&](std::ptrdiff_t At) {
        return ClassOf(fParagraph.Text[static_cast<std::size_t>(At)]);
    };
    // A run of marks is a stop of its own: in "ab, cd" column 0 goes to 2, the comma, and 2 goes
    // to 4, past the comma and the blank.
    const ECharClass kind = classAt(Column);
    if (kind != ECharClass::Blank) {
        while (Column < length && classAt(Column) == kind) {
            ++Column;
        }
    }
    while (Column < length && classAt(Column) == ECharClass::Blank) {
        ++Column;
    }
    return Column;
}

std::ptrdiff_t TLaidParagraph::PreviousWordStart(std::ptrdiff_t Column) const {
    Column = std::clamp<std::ptrdiff_t>(Column, 0, Length());
    const auto classAt = [&](std::ptrdiff_t At) {
        return ClassOf(fParagraph.Text[static_cast<std::size_t>(At)]);
    };
    // Blanks before the caret are passed first, then one run of a single class: in "ab, cd" column
    // 4 goes to 2, and 2 goes to 0.
    while (Column > 0 && classAt(Column - 1) == ECharClass::Blank) {
        --Column;
    }
    if (Column == 0) {
        return 0;
    }
    const ECharClass kind = classAt(Column - 1);
    while (Column > 0 && classAt(Column - 1) == kind) {
        --Column;
    }
    return Column;
}

} // namespace vortelle

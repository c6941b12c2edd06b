// The log core finds text without Qt; the memo finds it with Qt. Both must
// give the same matches: every code point folds as Qt folds it, and random
// texts of letters with tricky folds and surrogate pairs give the matches
// QString's indexOf and lastIndexOf give, forward and backward, with the case
// mattering or not, in short texts and in long ones (Qt searches those
// another way).

#include "logcore/TextFind.h"
#include "logcore/CaseFolding.h"

#include <QChar>
#include <QStringView>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vortelle {
namespace {

TEST(TextFindAgainstQt, EveryCodePointFoldsAsQtFoldsIt) {
    for (char32_t point = 0; point <= 0x10FFFF; ++point) {
        if (FoldCase(point) != QChar::toCaseFolded(point)) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(point) << " folds to "
                          << static_cast<unsigned>(FoldCase(point)) << ", in Qt to "
                          << static_cast<unsigned>(QChar::toCaseFolded(point));
        }
    }
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        if (FoldCase(static_cast<char16_t>(unit)) != QChar(unit).toCaseFolded().unicode()) {
            ADD_FAILURE() << "unit " << std::hex << static_cast<unsigned>(unit);
        }
    }
}

std::string Units(std::u16string_view Text) {
    std::string out;
    for (const char16_t unit : Text) {
        out += std::to_string(unit) + ' ';
    }
    return out;
}

TEST(TextFindAgainstQt, RandomTextsGiveQtsMatches) {
    // Letters whose folds meet (k, K, Kelvin sign; sigma in three forms; the
    // sharp s and its capital; dotted and dotless i), the halves of two
    // characters of two units that fold to each other, and filler.
    const std::u16string alphabet = u"aAkK\u212A\u03C3\u03A3\u03C2\u00DF\u1E9E\u0130iI\u0131"
                                    u"\U00010400\U00010428 x";
    std::vector<std::u16string> sameFold(alphabet.size());
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        for (const char16_t other : alphabet) {
            if (FoldCase(other) == FoldCase(alphabet[i])) {
                sameFold[i] += other;
            }
        }
    }
    std::mt19937 random(20260612);
    const auto pick = [&](std::size_t Count) { return static_cast<std::size_t>(random() % Count); };
    for (int round = 0; round < 30000; ++round) {
        // Long texts and needles of six units and more: Qt's other search.
        const bool longText = round % 10 == 0;
        std::u16string text(longText ? 500 + pick(200) : pick(40), u' ');
        for (char16_t& unit : text) {
            unit = alphabet[pick(alphabet.size())];
        }
        std::u16string needle;
        const std::size_t length = 1 + pick(longText ? 10 : 6);
        if (!text.empty() && pick(3) != 0) {
            // Taken from the text, each unit in any of its cases.
            const std::size_t start = pick(text.size());
            needle = text.substr(start, length);
            for (char16_t& unit : needle) {
                const std::u16string& others = sameFold[alphabet.find(unit)];
                unit = others[pick(others.size())];
            }
        } else {
            for (std::size_t i = 0; i < length; ++i) {
                needle += alphabet[pick(alphabet.size())];
            }
        }
        const QStringView qtText(text.data(), static_cast<qsizetype>(text.size()));
        const QStringView qtNeedle(needle.data(), static_cast<qsizetype>(needle.size()));
        const auto asQt = [](std::size_t At) {
            return At == std::u16string_view::npos ? qsizetype{-1} : static_cast<qsizetype>(At);
        };
        for (const bool matchCase : {false, true}) {
            const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
            const std::size_t from = pick(text.size() + 1);
            const auto qtFrom = static_cast<qsizetype>(from);
            if (asQt(FindText(text, needle, from, matchCase)) !=
                    qtText.indexOf(qtNeedle, qtFrom, cs) ||
                (!text.empty() && from < text.size() &&
                 asQt(FindLastText(text, needle, from, matchCase)) !=
                     qtText.lastIndexOf(qtNeedle, qtFrom, cs))) {
                ADD_FAILURE() << "text " << Units(text) << "\nneedle " << Units(needle) << "\nfrom "
                              << from << (matchCase ? ", case matters" : "");
                return;
            }
        }
    }
}

} // namespace
} // namespace vortelle

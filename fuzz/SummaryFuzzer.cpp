// The templates of messages and the table vortelle-cat --summary counts, on
// any bytes: a template never exceeds kTemplateBytes, and the table is the
// same whether the log comes in one piece on one thread or in pieces walked
// in parts on several, with parts whose tables fill up and a bound the log's
// table reaches. The first input byte picks the least level counted, the
// size of the pieces and the bounds.

#include "cli/SummaryPass.h"
#include "cli/SummaryText.h"
#include "logcore/LineBreaks.h"
#include "logcore/MessageTemplate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vortelle;

std::string Table(std::string_view Bytes, ELevel Least, std::size_t Piece, unsigned Threads,
                  std::size_t MaxTemplates, std::size_t PartTemplates) {
    TSummaryPass pass(Least, 64, Threads, 1, MaxTemplates, 64, PartTemplates);
    for (std::size_t i = 0; i < Bytes.size(); i += Piece) {
        pass.Feed({reinterpret_cast<const std::uint8_t*>(Bytes.data()) + i,
                   std::min(Piece, Bytes.size() - i)});
    }
    pass.Finish();
    std::vector<TTemplateRow> rows = pass.Table().Rows();
    SortRows(rows);
    std::string text = std::to_string(pass.Lines()) + "\n";
    for (const TTemplateRow& row : rows) {
        AppendSummaryRow(text, row, pass.UnsaidDate());
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) {
        return 0;
    }
    const ELevel least = static_cast<ELevel>(1 + Data[0] % 5);
    const std::size_t piece = 1 + (Data[0] >> 3) * 37;
    const std::size_t bound = 1 + (Data[0] >> 5);
    const std::string_view text(reinterpret_cast<const char*>(Data + 1), Size - 1);

    std::array<char, kTemplateBytes> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::size_t end = FindBreakByte(bytes, i, text.size());
        const std::string_view line = text.substr(i, end - i);
        if (MessageTemplate(line, FindLevelToken(line), out) > kTemplateBytes) {
            std::abort();
        }
        i = end + 1;
    }

    for (const std::size_t most : {std::size_t{10000}, bound}) {
        const std::string whole = Table(text, least, text.size() + 1, 1, most, 512);
        if (Table(text, least, piece, 1, most, 512) != whole ||
            Table(text, least, piece, 3, most, 2) != whole) {
            std::abort();
        }
    }
    return 0;
}

// The times of lines and the times users type, on any bytes: the form is
// learnt from the input's lines; a line's time depends on its first
// kLevelBytes bytes only and reads none beyond its end (each line is copied
// into a buffer of its own size); lines read in order through a memo of the
// last timestamp's head have the times (and hints) read without it; a
// user's time, when one, covers a span that starts at its value.

#include "logcore/LogTime.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vortelle;

std::vector<std::string_view> Lines(std::string_view Text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at <= Text.size()) {
        const std::size_t end = std::min(Text.find('\n', at), Text.size());
        lines.push_back(Text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Line's bytes in a buffer of exactly their size.
std::unique_ptr<char[]> Exact(std::string_view Line) {
    auto copy = std::make_unique<char[]>(Line.size() + (Line.empty() ? 1 : 0));
    std::memcpy(copy.get(), Line.data(), Line.size());
    return copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string_view text(reinterpret_cast<const char*>(Data), Size);
    const std::vector<std::string_view> lines = Lines(text);
    TTimeForm form(2024);
    form.Learn(lines);
    TDayCounter days;
    TTimeMemo memo;
    TTimeMemo hintedMemo;
    std::size_t hint = 0;
    std::size_t hintAlone = 0;
    for (const std::string_view line : lines) {
        const std::unique_ptr<char[]> exact = Exact(line);
        const std::string_view alone(exact.get(), line.size());
        const std::optional<TLogTime> time = form.TimeOf(alone);
        if (form.TimeOf(alone, memo) != time) {
            std::abort();
        }
        if (form.TimeOf(alone, hint, hintedMemo) != form.TimeOf(alone, hintAlone) ||
            hint != hintAlone) {
            std::abort();
        }
        if (time != form.TimeOf(alone.substr(0, kLevelBytes))) {
            std::abort();
        }
        if (line.size() >= kLevelBytes) {
            const std::string other = std::string(line.substr(0, kLevelBytes)) + "0:00Z+01:00 x";
            if (time != form.TimeOf(other)) {
                std::abort();
            }
        }
        if (time && form.UnsaidDate()) {
            if (time->Micros < 0 || time->Micros >= kMicrosPerDay + kMicrosPerSecond) {
                std::abort();
            }
            days.Next(*time);
        }
        if (const std::optional<TTimeQuery> query = ParseTimeQuery(alone)) {
            if (query->LastMicros() < query->FirstMicros()) {
                std::abort();
            }
            if (time) {
                const TTimeQuery onDay = OnLogDay(*query, *time);
                if (!onDay.HasDate || (!query->HasDate && onDay.LastMicros() < time->Micros)) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}

/*
 * Builds the summary table as text, appending to a string the caller owns. SummaryHeader gives the
 * first line and AppendSummaryRow adds one line per row, so its fields must stay in the header's
 * column order. Times pass through AppendLogTime, which splits a microsecond count into a day and
 * a time of day and turns the day into a date unless TimeOfDay is set. Nothing is kept between
 * calls.
 */
#include "cli/SummaryText.h"

#include "cli/EscapedText.h"

#include <array>
#include <charconv>

namespace vortelle {

namespace {

void AppendNumber(std::string& Out, std::uint64_t Value) {
    std::array<char, 24> digits;
    // Any 64-bit value fits in 24 characters, so the error code is not looked at.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), Value).ptr;
    Out.append(digits.data(), end);
}

// Appends Value in Width digits, zeros in front.
void AppendPadded(std::string& Out, std::int64_t Value, int Width) {
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), Value).ptr;
    // Width is a minimum: 7 in width 2 gives "07", while a five-digit year keeps all its digits.
    for (auto size = end - digits.data(); size < Width; ++size) {
        Out += '0';
    }
    Out.append(digits.data(), end);
}

// The floor of A / B for B > 0.
std::int64_t FloorDiv(std::int64_t A, std::int64_t B) noexcept {
    // Division in C++ truncates toward zero, so a negative A with a remainder needs one less: -1 /
    // 10 is 0, its floor -1.
    return A / B - (A % B != 0 && A < 0 ? 1 : 0);
}

// The civil date of Days after 1970-01-01 (the proleptic Gregorian calendar:
// 400 years are 146,097 days).
void CivilDate(std::int64_t Days, std::int64_t& Year, int& Month, int& Day) noexcept {
    // Counts from 0000-03-01, so that a leap day ends its year. Days 0 gives era 4, doe 135080,
    // yoe 369, doy 306 and mp 10: 1970-01-01.
    const std::int64_t z = Days + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    Year = yoe + era * 400 + (Month <= 2 ? 1 : 0);
}

void AppendTime(std::string& Out, const std::optional<TLogTime>& Time, bool TimeOfDay) {
    if (Time) {
        AppendLogTime(Out, *Time, TimeOfDay);
    } else {
        Out += '-';
    }
}

} // namespace

std::string_view SummaryHeader() noexcept {
    return "level\tcount\tfirst_line\tlast_line\tfirst_time\tlast_time\ttemplate\n";
}

void AppendLogTime(std::string& Out, TLogTime Time, bool TimeOfDay) {
    const std::int64_t days = FloorDiv(Time.Micros, kMicrosPerDay);
    // Floored days keep this in [0, kMicrosPerDay) even before 1970: -1 becomes 23:59:59.999999 on
    // 1969-12-31.
    const std::int64_t micros = Time.Micros - days * kMicrosPerDay;
    if (!TimeOfDay) {
        std::int64_t year = 0;
        int month = 0;
        int day = 0;
        CivilDate(days, year, month, day);
        AppendPadded(Out, year, 4);
        Out += '-';
        AppendPadded(Out, month, 2);
        Out += '-';
        AppendPadded(Out, day, 2);
        Out += 'T';
    }
    const std::int64_t seconds = micros / kMicrosPerSecond;
    AppendPadded(Out, seconds / 3600, 2);
    Out += ':';
    AppendPadded(Out, seconds / 60 % 60, 2);
    Out += ':';
    AppendPadded(Out, seconds % 60, 2);
    const std::int64_t fraction = micros % kMicrosPerSecond;
    if (fraction != 0) {
        Out += '.';
        // Whole milliseconds take three digits: 5000 gives ".005", 5001 gives ".005001".
        if (fraction % 1000 == 0) {
            AppendPadded(Out, fraction / 1000, 3);
        } else {
            AppendPadded(Out, fraction, 6);
        }
    }
}

void AppendSummaryRow(std::string& Out, const TTemplateRow& Row, bool TimeOfDay) {
    Out += LevelName(Row.Level);
    Out += '\t';
    AppendNumber(Out, Row.Count);
    Out += '\t';
    AppendNumber(Out, Row.FirstLine);
    Out += '\t';
    AppendNumber(Out, Row.LastLine);
    Out += '\t';
    AppendTime(Out, Row.FirstTime, TimeOfDay);
    Out += '\t';
    AppendTime(Out, Row.LastTime, TimeOfDay);
    Out += '\t';
    if (Row.Other) {
        Out += kOtherMessages;
    } else {
        AppendEscaped(Out, Row.Template);
    }
    Out += '\n';
}

} // namespace vortelle

#pragma once

// vortelle-cat --summary's output: a table of tab-separated text, one row a
// line after a header line: level, count, first line, last line, first time,
// last time, template. Lines count from 1; times are ISO 8601 as the log's
// clock wrote them (a zoned time in the local zone), "-" where the line has
// none; tabs and control characters in a template are C escapes, as in
// vortelle-cat's messages.

#include "logcore/LogTime.h"
#include "logcore/TemplateTable.h"

#include <string>
#include <string_view>

namespace vortelle {

// The template column of the rows that count the templates beyond the
// table's bound.
inline constexpr std::string_view kOtherMessages = "other messages";

// The header line, with its line break.
std::string_view SummaryHeader() noexcept;

// Appends Time in ISO 8601 ("2026-12-14T08:00:00", with ".123" or ".123456"
// when it has a fraction); the time of day alone ("08:00:00.123") when
// TimeOfDay.
void AppendLogTime(std::string& Out, TLogTime Time, bool TimeOfDay);

// Appends Row as a line of the table, with its line break. TimeOfDay: the
// log's times leave the date unsaid.
void AppendSummaryRow(std::string& Out, const TTemplateRow& Row, bool TimeOfDay);

} // namespace vortelle

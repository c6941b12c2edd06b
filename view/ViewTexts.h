#pragma once

// Every text a view of a log shows its user, written once for both windows:
// the badges over the text, and the messages of its error boxes. UTF-16, as
// the windows show text; each front-end converts to its own string type.

#include "logcore/FilterExpression.h"
#include "logcore/FilterGroups.h"
#include "logcore/LineLevel.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vortelle {

// What a find that went on past the log's end (past its start, Backward)
// says.
std::u16string WrapText(bool Backward);
// What a jump to the next entry at Least or above says when the log has
// none: "No error found", "No warning found".
std::u16string NoLevelFoundText(ELevel Least);
// What a jump to the next marked line, or a copy of the marked lines,
// says when no line is marked: "No marked line".
std::u16string NoMarkText();
// What a go to a time says when no entry is at or after the time, or the
// whole time is before the log's first: "The log runs from Begins to Ends"
// (the times as TimeText shows them); and when no line has a time.
std::u16string TimeOutsideLogText(std::u16string_view Begins, std::u16string_view Ends);
std::u16string NoTimesText();
// The badge's time of the caret's line after a go to a time: its time, and
// the time from the nearest marked line above it when there is one
// ("2026-12-14 14:32:05.120, +00:03:12.405 from the mark").
std::u16string LineTimeText(std::u16string_view Time, std::u16string_view FromMark);
// The notice over a log whose timestamps leave the date unsaid (days counted
// over midnight from its first line) or the year (Year assumed).
std::u16string UnsaidDateNotice();
std::u16string UnsaidYearNotice(int Year);
// "Match 3 of 120".
std::u16string MatchNumberText(std::uint64_t Number, std::uint64_t Total);
// The texts of one badge, in order, the empty ones left out, joined by ". ".
std::u16string JoinBadgeTexts(std::u16string_view First, std::u16string_view Second);
// What the progress badge adds while a go to line waits for the index.
std::u16string EscCancelsText();
// The message of the error box when a selection of more than Limit bytes of
// the log is copied: in MiB from 1 MiB on, else in bytes.
std::u16string CopyLimitMessage(std::uint64_t Limit);

// The notice over a log whose decrypted bytes are not text; over such a log
// when the further pass phrase Name of the settings reads it as text; and
// over a log shown with that pass phrase (F5).
std::u16string NotTextNotice();
std::u16string ReadsWithNotice(std::u16string_view Name);
std::u16string DecryptedWithNotice(std::u16string_view Name);
// The message box that says a find found nothing.
std::u16string NotFoundMessage(std::u16string_view Needle);
// The error box shown when the log changes on disk while it is shown.
std::u16string ChangedMessage(std::u16string_view FileName);
// The filter's name in its badge: the text, "not " before it when the
// filter keeps the lines without a match.
std::u16string FilterLabel(std::u16string_view Needle, bool Invert);
// What the filter's badge counts: "57 lines"; with whole entries "12
// entries, 57 lines"; with context only "12 matching lines, 57 lines" (Kept
// lines or entries kept, Lines the rows that are lines).
std::u16string FilterCountText(const TFilterOptions& Options, std::uint64_t Kept,
                               std::uint64_t Lines);
// The name of a filter that keeps marked lines only: "marked lines", with
// "with " and the label above when it has a pattern.
std::u16string MarkedFilterLabel(std::u16string_view Needle, bool Invert);
// The message of the error box when the lines of a selection of more than
// Limit bytes of the log are marked.
std::u16string MarkLimitMessage(std::uint64_t Limit);

// The message of the error box when the filter's Text is no expression:
// Syntax at Position (from 1), "Invalid filter "a AND" at position 6: a
// term is missing".
std::u16string FilterSyntaxMessage(std::u16string_view Text, EFilterSyntax Syntax,
                                   std::size_t Position);
// The message of a find or a filter asking for a regular expression in a
// build that has none.
std::u16string RegexUnavailableMessage();
// The Go to Line dialog's label: with the range once the lines are known.
std::u16string GoToLineLabel(const std::optional<std::uint64_t>& Lines);

// The notice line of a highlight rule of the settings that is not used, and
// why: "Highlight rule "Payment" not used: unknown colour "pinkish"".
std::u16string RuleNotUsedNotice(std::u16string_view Name, std::u16string_view Why);
// The reasons a rule is not used: its first word is no colour; a later word
// is none of the rule's words; two words of one kind (two colours, "line"
// and "match"); no colour before the ":"; no ":"; nothing after it.
std::u16string UnknownColourText(std::u16string_view Word);
std::u16string UnknownRuleWordText(std::u16string_view Word);
std::u16string ConflictingRuleWordsText(std::u16string_view First, std::u16string_view Second);
std::u16string NoRuleColourText();
std::u16string NoRuleColonText();
std::u16string NoRulePatternText();

// Message as the error box shows it: a "." is appended when its last
// character is coded above "."; an empty message, or one ending in "." or a
// character coded below it, is kept as it is.
std::u16string ErrorBoxText(std::u16string Message);
// The user's message for an error: what() read as UTF-8, "Out of memory" for
// std::bad_alloc, "Unknown error" for what is no std::exception.
std::u16string ErrorMessage(const std::exception_ptr& Error);

// Text from UTF-8 (names of files, messages of errors). A byte that belongs
// to no valid sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view Source);
// UTF-8 from text; a lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view Source);

} // namespace vortelle

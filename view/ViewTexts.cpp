/*
 * Builds the wording the viewer shows its user, and converts that text between UTF-8 and UTF-16.
 * The functions keep no state: each builds a new string from its arguments, so they can be called
 * in any order. Numbers go through Decimal and filter names through FilterLabel, so that the
 * messages write them alike. An error takes a longer path: ErrorMessage finds its type by throwing
 * it again, and reads what() through Utf16FromUtf8.
 */
#include "view/ViewTexts.h"

#include <new>

namespace vortelle {

namespace {

// Takes the digits from the lowest up and puts each in front of those before it: 57 gives "7",
// then "57". The loop tests at its end, so that 0 still gives "0" and not an empty string.
std::u16string Decimal(std::uint64_t Value) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + Value % 10));
        Value /= 10;
    } while (Value != 0);
    return digits;
}

} // namespace

std::u16string WrapText(bool Backward) {
    return Backward ? u"Passed the start; continued from the end"
                    : u"Passed the end; continued from the start";
}

// Only two wordings exist: a level below ELevel::Error gets the warning text.
std::u16string NoLevelFoundText(ELevel Least) {
    return Least >= ELevel::Error ? u"No error found" : u"No warning found";
}

std::u16string TimeOutsideLogText(std::u16string_view Begins, std::u16string_view Ends) {
    return u"No entry at that time: the log runs from " + std::u16string(Begins) + u" to " +
           std::u16string(Ends);
}

std::u16string NoTimesText() {
    return u"No line of the log has a time";
}

std::u16string LineTimeText(std::u16string_view Time, std::u16string_view FromMark) {
    std::u16string text(Time);
    if (!FromMark.empty()) {
        text += u", " + std::u16string(FromMark) + u" from the mark";
    }
    return text;
}

std::u16string UnsaidDateNotice() {
    return u"The log's times have no date: days are counted over midnight from its first line";
}

// Year must not be negative, since Decimal takes an unsigned value.
std::u16string UnsaidYearNotice(int Year) {
    return u"The log's times have no year: " + Decimal(static_cast<std::uint64_t>(Year)) +
           u" is assumed";
}

std::u16string NoMarkText() {
    return u"No marked line";
}

std::u16string MatchNumberText(std::uint64_t Number, std::uint64_t Total) {
    return u"Match " + Decimal(Number) + u" of " + Decimal(Total);
}

// WholeEntries is asked first, so it decides the wording even when ContextLines is set as well.
// With neither option Kept is not used and only Lines is shown.
std::u16string FilterCountText(const TFilterOptions& Options, std::uint64_t Kept,
                               std::uint64_t Lines) {
    // Picks the singular for exactly 1, so 0 takes the plural: "0 lines", "1 line", "2 lines".
    const auto counted = [](std::uint64_t Count, std::u16string_view One,
                            std::u16string_view Many) {
        return Decimal(Count) + u" " + std::u16string(Count == 1 ? One : Many);
    };
    std::u16string text = counted(Lines, u"line", u"lines");
    if (Options.WholeEntries) {
        return counted(Kept, u"entry", u"entries") + u", " + text;
    }
    if (Options.ContextLines > 0) {
        return counted(Kept, u"matching line", u"matching lines") + u", " + text;
    }
    return text;
}

std::u16string JoinBadgeTexts(std::u16string_view First, std::u16string_view Second) {
    std::u16string joined(First);
    // The separator needs text on both sides; with one side empty the other comes out unchanged.
    if (!First.empty() && !Second.empty()) {
        joined += u". ";
    }
    joined += Second;
    return joined;
}

std::u16string EscCancelsText() {
    return u" (Esc cancels)";
}

std::u16string CopyLimitMessage(std::uint64_t Limit) {
    // The shift rounds down to whole MiB: 1048575 is shown as "1048575 bytes", 1048576 as "1 MiB"
    // and 1572864 also as "1 MiB".
    const bool mebibytes = Limit >= (std::uint64_t{1} << 20);
    return u"The selection is too large to copy: at most " +
           (mebibytes ? Decimal(Limit >> 20) + u" MiB" : Decimal(Limit) + u" bytes") +
           u" of the log can be copied at a time";
}

std::u16string NotTextNotice() {
    return u"This does not look like text. The log may be encrypted with another pass phrase, or "
           u"not be an encrypted log.";
}

std::u16string ReadsWithNotice(std::u16string_view Name) {
    return u"This log reads with the pass phrase \"" + std::u16string(Name) +
           u"\". Press F5 to show it so.";
}

std::u16string DecryptedWithNotice(std::u16string_view Name) {
    return u"Decrypted with the pass phrase \"" + std::u16string(Name) + u"\"";
}

std::u16string NotFoundMessage(std::u16string_view Needle) {
    return u"Cannot find \"" + std::u16string(Needle) + u"\"";
}

std::u16string ChangedMessage(std::u16string_view FileName) {
    return u"File \"" + std::u16string(FileName) + u"\" was changed or replaced while it was shown";
}

std::u16string FilterLabel(std::u16string_view Needle, bool Invert) {
    return (Invert ? u"not " : u"") + std::u16string(Needle);
}

// Without a needle Invert has no effect on the label.
std::u16string MarkedFilterLabel(std::u16string_view Needle, bool Invert) {
    return Needle.empty() ? u"marked lines" : u"marked lines with " + FilterLabel(Needle, Invert);
}

std::u16string MarkLimitMessage(std::uint64_t Limit) {
    const bool mebibytes = Limit >= (std::uint64_t{1} << 20);
    return u"The selection is too large to mark: the lines of at most " +
           (mebibytes ? Decimal(Limit >> 20) + u" MiB" : Decimal(Limit) + u" bytes") +
           u" of the log can be marked at a time";
}

std::u16string FilterSyntaxMessage(std::u16string_view Text, EFilterSyntax Syntax,
                                   std::size_t Position) {
    std::u16string why;
    // There is no default case, so a new EFilterSyntax value needs its own case here; without one
    // the message would end after the colon with no reason.
    switch (Syntax) {
    case EFilterSyntax::TermExpected:
        why = u"a term is missing";
        break;
    case EFilterSyntax::OperatorExpected:
        why = u"AND or OR is missing before it";
        break;
    case EFilterSyntax::CloseExpected:
        why = u"the \"(\" is not closed";
        break;
    case EFilterSyntax::UnexpectedClose:
        why = u"the \")\" closes nothing";
        break;
    case EFilterSyntax::UnclosedQuote:
        why = u"the quote is not closed";
        break;
    case EFilterSyntax::EmptyQuote:
        why = u"the quotes hold nothing";
        break;
    case EFilterSyntax::TooManyTerms:
        why = u"more than " + Decimal(kMaxFilterTerms) + u" different terms";
        break;
    case EFilterSyntax::TooDeep:
        why = u"parentheses nested more than " + Decimal(kMaxFilterDepth) + u" deep";
        break;
    }
    return u"Invalid filter \"" + std::u16string(Text) + u"\" at position " + Decimal(Position) +
           u": " + why;
}

std::u16string RegexUnavailableMessage() {
    return u"Regular expressions are not available in this build";
}

std::u16string RuleNotUsedNotice(std::u16string_view Name, std::u16string_view Why) {
    return u"Highlight rule \"" + std::u16string(Name) + u"\" not used: " + std::u16string(Why);
}

std::u16string UnknownColourText(std::u16string_view Word) {
    return u"unknown colour \"" + std::u16string(Word) + u"\"";
}

std::u16string UnknownRuleWordText(std::u16string_view Word) {
    return u"unknown word \"" + std::u16string(Word) + u"\"";
}

std::u16string ConflictingRuleWordsText(std::u16string_view First, std::u16string_view Second) {
    return u"\"" + std::u16string(First) + u"\" and \"" + std::u16string(Second) + u"\" both given";
}

std::u16string NoRuleColourText() {
    return u"no colour";
}

std::u16string NoRuleColonText() {
    return u"no \":\" before its pattern";
}

std::u16string NoRulePatternText() {
    return u"no pattern";
}

std::u16string GoToLineLabel(const std::optional<std::uint64_t>& Lines) {
    // The "&" marks the letter after it as the label's keyboard shortcut, so both wordings keep it
    // before the same letter.
    return Lines ? u"&Line number (1 to " + Decimal(*Lines) + u") or time:"
                 : u"&Line number or time:";
}

std::u16string ErrorBoxText(std::u16string Message) {
    if (!Message.empty() && Message.back() > u'.') {
        Message += u'.';
    }
    return Message;
}

// Throwing the error again lets the catch clauses sort it by type. Error must hold an exception,
// as std::rethrow_exception has no defined behaviour for a null pointer. The std::bad_alloc clause
// has to stay before the std::exception one, its base class, or it would not be reached.
std::u16string ErrorMessage(const std::exception_ptr& Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const std::bad_alloc&) {
        return u"Out of memory";
    } catch (const std::exception& e) {
        return Utf16FromUtf8(e.what());
    } catch (...) {
        return u"Unknown error";
    }
}

std::u16string Utf16FromUtf8(std::string_view Source) {
    std::u16string out;
    // One unit a byte is enough: a sequence of 2 or 3 bytes gives one unit, one of 4 bytes gives
    // two, and a bad byte gives one.
    out.reserve(Source.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t At) { return static_cast<unsigned char>(Source[At]); };
    while (i < Source.size()) {
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        char32_t code = 0;
        // The smallest code that needs this many bytes. It rejects overlong forms: C0 AF decodes
        // to 0x2F, which is below 0x80.
        char32_t least = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        }
        // The length stays 0 for a byte that cannot start a sequence, such as a stray 80 or FF.
        // The test against the size keeps the loop below from reading past a sequence cut off at
        // the end.
        bool valid = length != 0 && i + length <= Source.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (byte(i + k) & 0xC0) == 0x80;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        // Surrogate codes and values above 0x10FFFF are no characters, even when their bytes are
        // well formed.
        valid = valid && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code < 0xE000);
        if (!valid) {
            out.push_back(u'\uFFFD');
            // Only the lead byte is skipped, so that the bytes after it are read afresh: E2 82 41
            // gives U+FFFD twice and then "A", and the letter is not lost.
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper bits give 0xD83D and its lower ten bits
            // 0xDE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view Source) {
    std::string out;
    // A first guess that fits ASCII; other text makes the string grow.
    out.reserve(Source.size());
    for (std::size_t i = 0; i < Source.size(); ++i) {
        char32_t code = Source[i];
        // A high surrogate counts as a pair only with a low one right after it; the size is tested
        // first, so a high surrogate at the very end is not read past.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < Source.size() && Source[i + 1] >= 0xDC00 &&
            Source[i + 1] < 0xE000) {
            // Reverses the split in Utf16FromUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra step of i passes over the low half, which would otherwise be
            // taken for a lone surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (Source[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            // Six bits go to each following byte and the rest to the lead: 0x1F600 becomes F0 9F
            // 98 80.
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

} // namespace vortelle

#pragma once

// The template of a log message: the message part of a head line (what
// follows its timestamp, level and thread fields) with the parts that vary
// from one occurrence to the next masked, so that the thousands of lines one
// message writes share one template. Masked: every run of digits wherever it
// stands ("WH-<n>", "srv-<n>"), hexadecimal values ("0x..." and runs of 8 or
// more hex digits with letters and digits among them: "<hex>"; a longer
// number of digits alone stays "<n>"), GUIDs ("<id>"), IPv4 and IPv6 addresses with
// their port ("<ip>"), quoted values ("<\"...\">") and file paths
// ("<path>"). Words of letters stay, so two messages that differ in a word
// have two templates.

#include "logcore/LineLevel.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace vortelle {

// The most bytes of a template: a longer one is cut after a whole part and
// ends in "...".
inline constexpr std::size_t kTemplateBytes = 256;
// How much of a line its message is taken from.
inline constexpr std::size_t kMessageLineBytes = 1024;

// Where the message of Line starts, given its level token Token (as
// FindLevelToken gives it for Line, Level not None): after the token's field
// and the separators, stamps and one thread group ("[main]") after it; in a
// JSON line the value of its "message", "msg" or "@m"/"@mt" key, in a logfmt
// line that of "msg=" or "message="; in a syslog line after the tag's ": ".
// The message runs to the end of what is returned. Allocates nothing.
std::string_view MessageOf(std::string_view Line, TLevelToken Token) noexcept;

// Writes the template of Message into Out and gives its size (at most
// kTemplateBytes). Allocates nothing; thread-safe.
std::size_t MaskMessage(std::string_view Message, std::span<char, kTemplateBytes> Out) noexcept;

// MaskMessage(MessageOf(Line, Token), Out), from the first kMessageLineBytes
// bytes of Line.
std::size_t MessageTemplate(std::string_view Line, TLevelToken Token,
                            std::span<char, kTemplateBytes> Out) noexcept;

} // namespace vortelle

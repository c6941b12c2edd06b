#pragma once

// The level (severity) a log line's own level token gives: the token the
// logging framework writes among the fields before the message (after a
// timestamp, a thread, a pid...), never a word of the message itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vortelle {

// Ordered: a level compares greater than every less severe one. Debug covers
// trace and verbose, Fatal covers critical, emergency and alert.
enum class ELevel : std::uint8_t { None, Debug, Info, Warning, Error, Fatal };

// LineLevel and FindLevelToken read no byte beyond the first kLevelBytes of
// a line, and a line of kLevelBytes bytes or more gets the level its first
// kLevelBytes bytes get: a caller that streams a long line may decide it
// from that much of it.
inline constexpr std::size_t kLevelBytes = 512;

struct TLevelToken {
    ELevel Level = ELevel::None;
    // Where the field holding the token starts in the line (a bracketed
    // group's '[', a JSON key's quote); 0 when the line starts with it.
    std::size_t Offset = 0;
};

// The level of Line (one line's bytes without its break, 8-bit text) and
// where its token is. Thread-safe, allocates nothing.
TLevelToken FindLevelToken(std::string_view Line) noexcept;

// The same, and Reach: how much of Line the token was decided from. Any line
// whose first Reach bytes equal Line's, with any digit in place of a digit,
// gets the same token; Reach is 0 when no such bound holds (the decision hung
// on where the line ends, on a digit's value or on a JSON object).
TLevelToken FindLevelToken(std::string_view Line, std::size_t& Reach) noexcept;

// The level of Line: FindLevelToken(Line).Level.
ELevel LineLevel(std::string_view Line) noexcept;

// The level's lower-case name ("error", ...; "" for None).
std::string_view LevelName(ELevel Level) noexcept;

} // namespace vortelle

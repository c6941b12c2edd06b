#pragma once

// A literal needle found in the raw decrypted bytes of a log in a single-byte
// code page, with the matches FindText gives in the shown text: each byte is
// one character there, so the needle becomes, unit by unit, the set of bytes
// shown as that unit (case-folded when the case does not matter). The unit
// with the fewest such bytes is looked for first, with SSE2 where the build
// has it. The background search of a plain needle and the needle matcher's
// TByteMatcher both find through it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vortelle {

class TCodePage;

// What each byte of the single-byte code page CodePage shows as in the text:
// its character, the NUL sign for NUL, and "\n" for CR and LF.
std::array<char16_t, 256> ShownBytes(const TCodePage& CodePage);

// The bytes that show as word characters (IsWordCharacter), of Shown.
std::array<bool, 256> WordBytes(const std::array<char16_t, 256>& Shown);

class TByteNeedle {
public:
    // The needle Needle (not empty) in bytes shown as Shown (ShownBytes).
    TByteNeedle(std::u16string_view Needle, bool MatchCase, const std::array<char16_t, 256>& Shown);

    // Its length in bytes.
    std::size_t Size() const noexcept { return fAccept.size(); }

    // The first start in [Low, High) of Bytes where the needle matches and
    // ends at or before Limit, or the last such start when Last is set; none
    // when there is none. A match never holds CR or LF.
    std::optional<std::size_t> Find(std::span<const std::uint8_t> Bytes, std::size_t Low,
                                    std::size_t High, std::size_t Limit, bool Last) const;

private:
    std::vector<std::array<bool, 256>> fAccept;
    std::size_t fAnchor = 0;
    std::vector<std::uint8_t> fAnchorBytes;
};

} // namespace vortelle

#pragma once

// The text rules of a multi-line edit control, which holds every line break
// as CR LF where the memo's text has one "\n": the text converted either way,
// and positions (UTF-16 units) carried across. A rich edit control holds a
// line break as one CR, one position as in the memo's text: its text is
// converted unit for unit, so a position in one is the same position in the
// other. Standard library only.

#include "crypto/SecureWipe.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vortelle {

// Shown as the edit control holds it: every "\n" as CR LF, a lone CR kept.
// The result is wiped when it goes. Throws std::bad_alloc.
TWiped<std::u16string> WithCrLf(std::u16string_view Shown);

// The edit control's Text as the memo's: every CR LF as "\n", a lone CR or LF
// kept. The result is wiped when it goes. Throws std::bad_alloc.
TWiped<std::u16string> WithoutCrLf(std::u16string_view Text);

// The place in the edit control's Text of Position in the memo's text (each
// CR LF of Text counted as one unit there); past the end, the end of Text.
std::size_t EditPosition(std::u16string_view Text, std::size_t Position) noexcept;

// The place in the memo's text of Position in the edit control's Text; a
// position between CR and LF is the break's; past the end, the end.
std::size_t MemoPosition(std::u16string_view Text, std::size_t Position) noexcept;

// Shown as a rich edit control holds it: every "\n" as one CR, each unit at
// its own position. The result is wiped when it goes. Throws std::bad_alloc.
TWiped<std::u16string> ForRichEdit(std::u16string_view Shown);

// A rich edit control's Text as the memo's: every CR as "\n", each unit at
// its own position. The result is wiped when it goes. Throws std::bad_alloc.
TWiped<std::u16string> FromRichEdit(std::u16string_view Text);

// Lines as one text of the edit control's kind: joined by CR LF, none after
// the last. Throws std::bad_alloc.
std::u16string JoinedByCrLf(std::span<const std::u16string> Lines);

} // namespace vortelle

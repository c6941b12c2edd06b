#pragma once

// Whether an open log decrypts to text, judged from the sample places of
// logcore/TextCheck.h: a wrong pass phrase or a file that is not an encrypted
// log decrypts to bytes that look random.

namespace vortelle {

class TLogDocument;

// Decrypts the log's sample places (its head and a few pieces further in,
// about 128 KiB whatever its size) and judges them. Throws the document's
// read errors.
bool LogLooksLikeText(const TLogDocument& Document);

} // namespace vortelle

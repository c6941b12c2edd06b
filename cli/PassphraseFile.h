#pragma once

// The pass phrase file of vortelle-cat's --passphrase-file: a file, or a pipe,
// that holds the pass phrase so it never has to be given on a command line.

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"

#include <cstddef>
#include <string>

namespace vortelle {

// A pass phrase file whose pass phrase (the file less its trailing line
// break) is longer than this is not a pass phrase file.
inline constexpr std::size_t kMaxPassphraseFileSize = 64 * 1024;

// The bytes of the file Name ("-" is standard input) less one trailing line
// break, "\n" or "\r\n". Opened as a log input is (see TInput), and throws
// what TInput throws; throws Exception when what is left is longer than
// kMaxPassphraseFileSize (reading stops as soon as that is certain) or
// empty, since an empty pass phrase would silently select the configured one.
TWiped<ByteString> ReadPassphraseFile(const std::string& Name);

} // namespace vortelle

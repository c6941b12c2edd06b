#pragma once

// vortelle-cat's command line: the options it takes, their errors, and the
// texts of --help and --version.

#include "crypto/CryptBase.h"
#include "logcore/LineLevel.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle {

inline constexpr const char* kProgramName = "vortelle-cat";

// The command line is wrong; the message names the argument at fault.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

struct TOptions {
    std::optional<std::string> PassphraseFile;
    // The name of a further pass phrase of the settings ([Decryption]
    // Passphrase.<Name>) to use instead of DefaultPassphrase.
    std::optional<std::string> PassphraseName;
    // SHA1, MD5 or none.
    std::string HashName = "SHA1";
    bool Utf8 = false;
    // Only the entries at this level or above are written (--level); with
    // --summary, the levels the summary counts.
    std::optional<ELevel> Level;
    // Writes the table of the messages' templates instead of the text
    // (--summary).
    bool Summary = false;
    // Only the entries whose time lies from Since to Until are written
    // (--since, --until), as typed: ParseTimeQuery reads them.
    std::optional<std::string> Since;
    std::optional<std::string> Until;
    bool Help = false;
    bool Version = false;
    // In the order given; "-" is standard input, and so is no name at all.
    std::vector<std::string> Files;

    bool operator==(const TOptions&) const = default;
};

// Parses the arguments that follow the program name. Options and file names
// may mix; after "--" every argument is a file name. Throws EUsage for an
// unknown option, a missing value, a --hash or --level it does not know, a
// --since or --until that is no time, a dated --since after a dated --until,
// --passphrase-name together with --passphrase-file, or "--passphrase-file -"
// while a log is read from standard input as well.
TOptions ParseOptions(std::span<const std::string> Arguments);

// The usage error for a --passphrase-name the settings do not set.
EUsage UnknownPassphraseName(const std::string& Name);

// What --help writes to standard output.
std::string_view HelpText() noexcept;

// The line --version writes for the file version of the running program; any
// character beyond ASCII shows as '?'.
std::string VersionLine(const Text& FileVersion);

// The line written to standard error after the message of a usage error.
std::string UsageErrorHint();

} // namespace vortelle

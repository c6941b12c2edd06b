/*
 * Turns the command line into one TOptions value, or throws EUsage with a message for the user; it
 * opens no log and prints nothing. ParseOptions goes through the arguments once from left to right
 * and checks each value as it is read. Rules that involve two options wait until the loop is over,
 * so that they hold whatever order the options came in. The remaining functions build the texts
 * for help, version and usage errors and return them to the caller.
 */
#include "cli/Options.h"

#include "logcore/LogTime.h"

#include <algorithm>

namespace vortelle {

namespace {

// The option names and accepted values are written out here by hand as well as in ParseOptions and
// its error messages, so a change to one needs the same change in the others.
constexpr std::string_view kHelp =
    "Usage: vortelle-cat [OPTION]... [FILE]...\n"
    "Decrypt Vortelle encrypted logs and write the plain text to standard output.\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  --passphrase-file FILE  read the pass phrase from FILE (its bytes, less one\n"
    "                          trailing line break) instead of using the configured\n"
    "                          DefaultPassphrase; - is standard input, when no log\n"
    "                          is read from there\n"
    "  --passphrase-name NAME  use the pass phrase the settings name NAME\n"
    "                          ([Decryption] Passphrase.NAME) instead of\n"
    "                          DefaultPassphrase\n"
    "  --hash SHA1|MD5|none    how the key is derived from the pass phrase\n"
    "                          (default SHA1; none uses the pass phrase bytes)\n"
    "  --level LEVEL           write only the entries at LEVEL or above (fatal,\n"
    "                          error, warning, info or debug), each whole with its\n"
    "                          continuation lines; lines with no level are left out\n"
    "  --summary               write, instead of the text, a table of the messages\n"
    "                          grouped by template (numbers, addresses, ids, quoted\n"
    "                          values and paths masked): level, count, first and\n"
    "                          last line, first and last time, template, tab-\n"
    "                          separated after a header line, most frequent first;\n"
    "                          errors and warnings, or --level LEVEL and above\n"
    "  --since TIME            write only the entries whose time is TIME or later,\n"
    "                          each whole with its continuation lines; lines\n"
    "                          before the log's first timestamp are left out\n"
    "  --until TIME            write only the entries whose time is TIME or earlier\n"
    "                          (inclusive at the precision given: 14:32 includes\n"
    "                          14:32:59.999); TIME is 14:32, 14:32:05, 14:32:05.120,\n"
    "                          2026-12-14 or 2026-12-14 14:32[:05[.120]] (or with\n"
    "                          T), a zone (Z, +01:00) after a date and time; a time\n"
    "                          of day alone is on the log's first day\n"
    "  --utf8                  convert the text from the viewer's code page to UTF-8\n"
    "                          (default: write the plain bytes unchanged)\n"
    "  -h, --help              show this help and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "Exit status: 0 if every file was decrypted, 1 if any failed, 2 for a usage error.\n";

// The name must equal what LevelName gives, character for character. A new level has to be added
// both to this list and to the names in the message.
ELevel ParseLevel(const std::string& Name) {
    for (const ELevel level :
         {ELevel::Fatal, ELevel::Error, ELevel::Warning, ELevel::Info, ELevel::Debug}) {
        if (Name == LevelName(level)) {
            return level;
        }
    }
    throw EUsage("invalid value '" + Name +
                 "' for --level (use fatal, error, warning, info or debug)");
}

// Option serves only to name the option in the error message.
TTimeQuery ParseTime(const std::string& Option, const std::string& Text) {
    const std::optional<TTimeQuery> query = ParseTimeQuery(Text);
    if (!query) {
        throw EUsage("invalid value '" + Text + "' for " + Option +
                     " (use a time such as 14:32, 14:32:05.120, 2026-12-14 or "
                     "2026-12-14 14:32:05)");
    }
    return *query;
}

} // namespace

TOptions ParseOptions(std::span<const std::string> Arguments) {
    TOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < Arguments.size(); ++i) {
        const std::string& arg = Arguments[i];
        // Only a dash at position 0 marks an option, so an empty argument is taken as a file name.
        // After "--" even "--utf8" is one.
        if (optionsEnded || arg == "-" || arg.rfind("-", 0) != 0) {
            options.Files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Options that take a value accept it as "--name value" or "--name=value".
        const auto value = [&](const std::string& Name) -> std::optional<std::string> {
            // Taking the value moves i on, so the loop does not see it again. The next argument is
            // taken whatever it looks like: "--level --utf8" gives the level "--utf8", which
            // ParseLevel rejects.
            if (arg == Name) {
                if (i + 1 >= Arguments.size()) {
                    throw EUsage("option '" + Name + "' needs a value");
                }
                return Arguments[++i];
            }
            // "--level=info" gives "info", the text from position 8 on. "--level=" gives an empty
            // value, which still counts as given, unlike nullopt, which lets the chain below try
            // the next option.
            if (arg.rfind(Name + "=", 0) == 0) {
                return arg.substr(Name.size() + 1);
            }
            return std::nullopt;
        };
        // Parsing goes on after help or version, so a wrong argument still throws beside them. An
        // option given twice keeps its last value.
        if (arg == "-h" || arg == "--help") {
            options.Help = true;
        } else if (arg == "--version") {
            options.Version = true;
        } else if (arg == "--summary") {
            options.Summary = true;
        } else if (arg == "--utf8") {
            options.Utf8 = true;
        } else if (const auto file = value("--passphrase-file")) {
            options.PassphraseFile = *file;
        } else if (const auto name = value("--passphrase-name")) {
            options.PassphraseName = *name;
        } else if (const auto hash = value("--hash")) {
            if (*hash != "SHA1" && *hash != "MD5" && *hash != "none") {
                throw EUsage("invalid value '" + *hash + "' for --hash (use SHA1, MD5 or none)");
            }
            // DecryptData uses the pass phrase raw for any name but MD5 and SHA1.
            options.HashName = *hash;
        } else if (const auto level = value("--level")) {
            options.Level = ParseLevel(*level);
        } else if (const auto since = value("--since")) {
            // The parsed result is dropped: this call only rejects bad text at once, and the text
            // itself is what the options keep.
            ParseTime("--since", *since);
            options.Since = *since;
        } else if (const auto until = value("--until")) {
            ParseTime("--until", *until);
            options.Until = *until;
        } else {
            throw EUsage("unknown option '" + arg + "'");
        }
    }
    if (options.PassphraseFile && options.PassphraseName) {
        throw EUsage("options '--passphrase-file' and '--passphrase-name' exclude each other");
    }
    // The summary is of the whole log: bounds would be left unused.
    if (options.Summary && (options.Since || options.Until)) {
        throw EUsage("option '--summary' excludes '--since' and '--until'");
    }
    if (options.Since && options.Until) {
        const TTimeQuery since = ParseTime("--since", *options.Since);
        const TTimeQuery until = ParseTime("--until", *options.Until);
        // Bounds are compared only when both have a date, since a time of day alone depends on the
        // log's first day. The start of one is held against the end of the other, so since
        // 2026-12-14 14:32:05 with until 2026-12-14 14:32 passes, as that minute runs to its end.
        if (since.HasDate && until.HasDate && since.FirstMicros() > until.LastMicros()) {
            throw EUsage("--since '" + *options.Since + "' is after --until '" + *options.Until +
                         "'");
        }
    }
    // Must come before the check below, so that a standard input that is only implied is found
    // there too.
    if (options.Files.empty()) {
        options.Files.emplace_back("-");
    }
    // Both would read standard input: the pass phrase all of it, the log
    // nothing.
    if (options.PassphraseFile == "-" &&
        std::find(options.Files.begin(), options.Files.end(), "-") != options.Files.end()) {
        throw EUsage("'--passphrase-file -' reads the pass phrase from standard input, so the log "
                     "cannot be read from there too (name it as FILE)");
    }
    return options;
}

// Returns the error for the caller to throw, since ParseOptions accepts any name without looking
// at the settings.
EUsage UnknownPassphraseName(const std::string& Name) {
    return EUsage("invalid value '" + Name +
                  "' for --passphrase-name (the settings set no [Decryption] Passphrase." + Name +
                  ")");
}

// The view is of a constant, so it stays valid for the whole run.
std::string_view HelpText() noexcept {
    return kHelp;
}

// Each UTF-16 unit outside ASCII becomes one '?', so a character stored as a surrogate pair gives
// two.
std::string VersionLine(const Text& FileVersion) {
    std::string line = std::string(kProgramName) + " ";
    for (const char16_t c : FileVersion) {
        line += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return line + "\n";
}

// Has no line break at its end, unlike VersionLine.
std::string UsageErrorHint() {
    return std::string("Try '") + kProgramName + " --help' for more information.";
}

} // namespace vortelle

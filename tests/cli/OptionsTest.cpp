// vortelle-cat's command line, parsed in the process: each argument list
// gives its options or its exact usage error.

#include "cli/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vortelle {
namespace {

// Expected options that differ from a default TOptions in the file list alone. The case that gives
// --hash MD5 and then --hash=SHA1 expects just this, so it checks both that the last value wins
// and that SHA1 is the default.
TOptions WithFiles(std::vector<std::string> Files) {
    TOptions options;
    options.Files = std::move(Files);
    return options;
}

// Files defaults to "-", the list the parser is expected to give when no file is named. Change is
// a plain function pointer, so the lambdas passed in cannot capture anything.
TOptions Make(void (*Change)(TOptions&), std::vector<std::string> Files = {"-"}) {
    TOptions options = WithFiles(std::move(Files));
    Change(options);
    return options;
}

// Used in failure messages only; the comparison itself is TOptions' own. A field that is compared
// but not printed here would make a failure show two identical texts, so extend this together with
// TOptions. An option that is not set reads "(none)", while one set to an empty value prints
// nothing after its "=".
std::string Describe(const TOptions& Options) {
    std::string text =
        "passphrase-file=" + Options.PassphraseFile.value_or("(none)") +
        " passphrase-name=" + Options.PassphraseName.value_or("(none)") +
        " hash=" + Options.HashName + " utf8=" + std::to_string(Options.Utf8) +
        " level=" + (Options.Level ? std::string(LevelName(*Options.Level)) : "(none)") +
        " summary=" + std::to_string(Options.Summary) + " since=" + Options.Since.value_or("(none)") +
        " until=" + Options.Until.value_or("(none)") + " help=" + std::to_string(Options.Help) +
        " version=" + std::to_string(Options.Version) + " files:";
    for (const auto& file : Options.Files) {
        // The brackets keep names with blanks apart: one file "a b" prints as [a b], two files as
        // [a] [b].
        text += " [" + file + "]";
    }
    return text;
}

// Whole TOptions are compared, so each case also checks that the options it does not mention keep
// their defaults.
TEST(OptionsTest, ArgumentListsGiveTheirOptions) {
    struct TCase {
        // The arguments without the program's name; an empty list is valid and means standard
        // input.
        std::vector<std::string> Args;
        TOptions Expected;
    };
    // File names keep their order and their duplicates. A value starts after the first "=", so
    // "--passphrase-file=p=q" gives "p=q", and "--passphrase-file=" gives an empty value, which is
    // not the same as no value.
    const TCase cases[] = {
        {{}, WithFiles({"-"})},
        {{"-"}, WithFiles({"-"})},
        {{"b.log", "a.log", "b.log"}, WithFiles({"b.log", "a.log", "b.log"})},
        {{"a.log", "--utf8", "b.log"},
         Make([](TOptions& o) { o.Utf8 = true; }, {"a.log", "b.log"})},
        {{"--passphrase-file", "p", "x.log"},
         Make([](TOptions& o) { o.PassphraseFile = "p"; }, {"x.log"})},
        {{"--passphrase-file=p=q"}, Make([](TOptions& o) { o.PassphraseFile = "p=q"; })},
        {{"--passphrase-file="}, Make([](TOptions& o) { o.PassphraseFile = ""; })},
        // The argument after an option that takes a value is its value, whatever it looks like.
        {{"--passphrase-file", "--utf8"}, Make([](TOptions& o) { o.PassphraseFile = "--utf8"; })},
        {{"--passphrase-file", "a", "--passphrase-file", "b"},
         Make([](TOptions& o) { o.PassphraseFile = "b"; })},
        {{"--passphrase-name", "Site B", "x.log"},
         Make([](TOptions& o) { o.PassphraseName = "Site B"; }, {"x.log"})},
        {{"--passphrase-name=--utf8", "--passphrase-name", "b"},
         Make([](TOptions& o) { o.PassphraseName = "b"; })},
        {{"--hash", "MD5"}, Make([](TOptions& o) { o.HashName = "MD5"; })},
        {{"--hash=none"}, Make([](TOptions& o) { o.HashName = "none"; })},
        {{"--hash", "MD5", "--hash=SHA1"}, WithFiles({"-"})},
        {{"--level", "error", "x.log"},
         Make([](TOptions& o) { o.Level = ELevel::Error; }, {"x.log"})},
        {{"--level=warning"}, Make([](TOptions& o) { o.Level = ELevel::Warning; })},
        {{"--level", "fatal", "--level=debug"}, Make([](TOptions& o) { o.Level = ELevel::Debug; })},
        {{"--level", "info"}, Make([](TOptions& o) { o.Level = ELevel::Info; })},
        {{"--summary", "a.log", "--level", "info"},
         Make(
             [](TOptions& o) {
                 // --summary takes no value, so "a.log" after it is a file, and the options that
                 // follow a file are still parsed. --level may go with --summary; --since and
                 // --until may not, as the usage error cases show.
                 o.Summary = true;
                 o.Level = ELevel::Info;
             },
             {"a.log"})},
        {{"--since", "14:32", "x.log"}, Make([](TOptions& o) { o.Since = "14:32"; }, {"x.log"})},
        {{"--until=2026-12-14 14:32:05.120"},
         Make([](TOptions& o) { o.Until = "2026-12-14 14:32:05.120"; })},
        {{"--since", "2026-12-14", "--until", "2026-12-14", "--level", "error"},
         Make([](TOptions& o) {
             // Equal bounds are accepted: only a --since later than --until is an error.
             o.Since = o.Until = "2026-12-14";
             o.Level = ELevel::Error;
         })},
        {{"--since=23:00", "--until=01:00"}, Make([](TOptions& o) {
             // Times without a date may run backwards, here from 23:00 to 01:00. A check that
             // ordered them as times of one day would refuse this list.
             o.Since = "23:00";
             o.Until = "01:00";
         })},
        {{"-h"}, Make([](TOptions& o) { o.Help = true; })},
        {{"--help", "--version"}, Make([](TOptions& o) { o.Help = o.Version = true; })},
        {{"--version", "x.log"}, Make([](TOptions& o) { o.Version = true; }, {"x.log"})},
        // After "--" every argument is a file name, a second "--" too.
        {{"--", "--help", "-", "--", "-x"}, WithFiles({"--help", "-", "--", "-x"})},
        {{"a.log", "--", "--utf8"}, WithFiles({"a.log", "--utf8"})},
        {{"\xff\xfe.log"}, WithFiles({"\xff\xfe.log"})},
        // The pass phrase from standard input, the log from a file.
        {{"--passphrase-file", "-", "x.log"},
         Make([](TOptions& o) { o.PassphraseFile = "-"; }, {"x.log"})},
        {{"--passphrase-file=-", "--", "-x"},
         Make([](TOptions& o) { o.PassphraseFile = "-"; }, {"-x"})},
    };
    for (const auto& c : cases) {
        // Built from every argument, since the first case has none and front() could not be called
        // on it.
        std::string trace;
        for (const auto& arg : c.Args) {
            trace += "[" + arg + "] ";
        }
        SCOPED_TRACE(trace);
        // An EUsage thrown here is not caught in this test, so it ends the loop and the cases
        // after it do not run.
        const TOptions parsed = ParseOptions(c.Args);
        EXPECT_EQ(parsed, c.Expected)
            << "got " << Describe(parsed) << "\nwanted " << Describe(c.Expected);
    }
}

TEST(OptionsTest, WrongArgumentListsGiveTheirExactUsageError) {
    // Also expected when no file is named: the list is then the default "-", which collides with
    // the pass phrase's "-". The log's "-" may stand before or after the option, so this can be
    // decided only once all the arguments are read.
    const std::string kBothFromStandardInput =
        "'--passphrase-file -' reads the pass phrase from standard input, so the log cannot be "
        "read from there too (name it as FILE)";
    struct TCase {
        std::vector<std::string> Args;
        std::string Error;
    };
    // Values and names must match exactly, case included: "sha1" and "ERROR" are refused. A flag
    // given a value is reported as an unknown option, with the whole argument quoted. For options
    // that exclude each other the message has a fixed order, whichever came first on the line.
    const TCase cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"---"}, "unknown option '---'"},
        {{"--utf8=yes"}, "unknown option '--utf8=yes'"},
        {{"--help=1"}, "unknown option '--help=1'"},
        {{"--passphrase-filex"}, "unknown option '--passphrase-filex'"},
        {{"--passphrase-file"}, "option '--passphrase-file' needs a value"},
        {{"--passphrase-name"}, "option '--passphrase-name' needs a value"},
        {{"--passphrase-name=A", "--passphrase-file", "p"},
         "options '--passphrase-file' and '--passphrase-name' exclude each other"},
        {{"--summary", "--since", "14:30"}, "option '--summary' excludes '--since' and '--until'"},
        {{"--until=14:30", "--summary"}, "option '--summary' excludes '--since' and '--until'"},
        {{"a.log", "--hash"}, "option '--hash' needs a value"},
        {{"--hash", "sha1"}, "invalid value 'sha1' for --hash (use SHA1, MD5 or none)"},
        {{"--hash="}, "invalid value '' for --hash (use SHA1, MD5 or none)"},
        {{"--hash", "raw"}, "invalid value 'raw' for --hash (use SHA1, MD5 or none)"},
        {{"--level"}, "option '--level' needs a value"},
        {{"--level", "ERROR"},
         "invalid value 'ERROR' for --level (use fatal, error, warning, info or debug)"},
        {{"--level=warn"},
         "invalid value 'warn' for --level (use fatal, error, warning, info or debug)"},
        {{"--level="}, "invalid value '' for --level (use fatal, error, warning, info or debug)"},
        {{"--levels=error"}, "unknown option '--levels=error'"},
        {{"--since"}, "option '--since' needs a value"},
        {{"--until"}, "option '--until' needs a value"},
        {{"--since", "yesterday"},
         "invalid value 'yesterday' for --since (use a time such as 14:32, 14:32:05.120, "
         "2026-12-14 or 2026-12-14 14:32:05)"},
        {{"--until=25:00"},
         "invalid value '25:00' for --until (use a time such as 14:32, 14:32:05.120, "
         "2026-12-14 or 2026-12-14 14:32:05)"},
        {{"--since", "14:32+01:00"},
         "invalid value '14:32+01:00' for --since (use a time such as 14:32, 14:32:05.120, "
         "2026-12-14 or 2026-12-14 14:32:05)"},
        {{"--since="},
         "invalid value '' for --since (use a time such as 14:32, 14:32:05.120, 2026-12-14 or "
         "2026-12-14 14:32:05)"},
        {{"--since", "2026-12-15", "--until", "2026-12-14 23:59"},
         "--since '2026-12-15' is after --until '2026-12-14 23:59'"},
        // The whole line is checked before --help is acted on.
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
        {{"--bogus", "--", "--other"}, "unknown option '--bogus'"},
        // The pass phrase and a log both from standard input.
        {{"--passphrase-file", "-"}, kBothFromStandardInput},
        {{"--passphrase-file=-", "a.log", "-"}, kBothFromStandardInput},
        {{"-", "--passphrase-file", "-", "--help"}, kBothFromStandardInput},
    };
    for (const auto& c : cases) {
        // Needs at least one argument in every case, because front() of an empty vector is
        // undefined.
        SCOPED_TRACE(c.Args.front());
        try {
            const TOptions parsed = ParseOptions(c.Args);
            // Reached only when the list was accepted. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "parsed as " << Describe(parsed);
        } catch (const EUsage& e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
    }
}

TEST(OptionsTest, HelpVersionAndHintTexts) {
    // Only a view is held, so the text must outlive the call that returns it.
    const std::string_view help = HelpText();
    // The + 1 takes in the line feed. Without any line feed, npos + 1 wraps to 0 and the empty
    // text fails the comparison.
    EXPECT_EQ(help.substr(0, help.find('\n') + 1), "Usage: vortelle-cat [OPTION]... [FILE]...\n");
    EXPECT_TRUE(help.ends_with(
        "\nExit status: 0 if every file was decrypted, 1 if any failed, 2 for a usage error.\n"));
    for (const char* option :
         {"--passphrase-file FILE", "--passphrase-name NAME", "--hash SHA1|MD5|none",
          "--level LEVEL", "--summary", "--since TIME", "--until TIME", "--utf8", "-h, --help",
          "--version"}) {
        // The line feed, two blanks and the blank behind it demand an entry of its own: a mention
        // inside another option's description, or a longer name, does not count.
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string_view::npos) << option;
    }

    EXPECT_EQ(VersionLine(u"1.0.2.1"), "vortelle-cat 1.0.2.1\n");
    // Each character outside ASCII becomes one "?", not one for each of its UTF-8 bytes.
    EXPECT_EQ(VersionLine(u"1.\u00e9.\u20ac"), "vortelle-cat 1.?.?\n");
    // Unlike the version line, the hint has no line feed at its end; a caller that prints it as a
    // line must add one.
    EXPECT_EQ(UsageErrorHint(), "Try 'vortelle-cat --help' for more information.");
}

} // namespace
} // namespace vortelle

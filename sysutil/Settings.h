#pragma once

// The settings file vortelle.conf: the pass phrase logs are decrypted with
// and the code page decrypted text is shown in.
//
//   [Decryption]
//   DefaultPassphrase=<pass phrase>
//   Passphrase.<Name>=<pass phrase>     (any number of these)
//   [Display]
//   CodePage=<Windows code page number>
//   [Highlight]
//   Rule.<Name>=<rule>                  (any number of these)
//
// The format is the project's own: a line "key=value" gives the value
// verbatim, every byte after the first "=" up to the end of the line, without
// the blanks (spaces and tabs) around it. A line ends at LF, CR LF or a lone
// CR, as files from any system end their lines. Unlike QSettings' IniFormat, no quotes or
// backslashes are interpreted, commas do not make a list and bytes that are not UTF-8 are kept, so
// any pass phrase that fits on one line comes through intact. Lines starting with ";" or "#" are
// comments; a later line for a key replaces an earlier one. The file is read afresh on every call
// and every buffer that held it is wiped (QSettings would keep the pass phrase in a process-wide
// cache).

#include "crypto/CryptBase.h"

#include "crypto/SecureWipe.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vortelle {

// The places searched for the settings file, in order; the first one that
// exists is the settings file:
//   1. vortelle.conf beside the running executable;
//   2. $XDG_CONFIG_HOME/vortelle/vortelle.conf (default ~/.config/vortelle/);
//   3. vortelle/vortelle.conf in the system configuration folder of the
//      install prefix (/etc/vortelle/vortelle.conf for a system install).
// On Windows 2. and 3. are %APPDATA%\Vortelle\vortelle.conf and
// %PROGRAMDATA%\Vortelle\vortelle.conf (each left out when unset).
std::vector<std::filesystem::path> SettingsSearchPaths();

// The settings file in use: the first of SettingsSearchPaths() where anything
// exists (a file, a folder, a link even when it leads nowhere, or a place the
// system refuses to look into), or nullopt when there is nothing at any.
std::optional<std::filesystem::path> SettingsFilePath();

// The bytes of [Decryption] DefaultPassphrase. Throws Exception when there is
// no settings file (naming the places searched), when it cannot be read
// ("Cannot read settings file "<path>". <reason>", also for a folder or a
// broken link in its place), or
// when it sets no or an empty value (naming the file and the key). The pass
// phrase itself is never part of a message.
ByteString LoadDefaultPassphrase();

// A further pass phrase of [Decryption], set as "Passphrase.<Name>=...".
struct TNamedPassphrase {
    std::string Name;
    TWiped<ByteString> Passphrase;
};

// The further pass phrases of [Decryption], in the order of the file: the
// logs of other deployments, tried when the default one does not give text.
// Their values follow the rules of DefaultPassphrase. The name is what
// follows "Passphrase." up to the blanks before "="; names are
// case-sensitive, like every key. A name set twice keeps the place of its
// first line and the value of its last (a later line replaces an earlier
// one, as for every key); a line with an empty name or an empty value sets
// no pass phrase. None when there is no settings file;
// throws Exception when it cannot be read.
std::vector<TNamedPassphrase> LoadNamedPassphrases();

// A highlight rule of [Highlight], set as "Rule.<Name>=<rule>": the text
// of the rule as the file gives it (the view layer reads it).
struct THighlightRuleLine {
    std::string Name;
    std::string Rule;
    friend bool operator==(const THighlightRuleLine&, const THighlightRuleLine&) = default;
};

// The highlight rules of [Highlight], in the order of the file, named and
// kept as the further pass phrases are: a name set twice keeps the place of
// its first line and the rule of its last; a line with an empty name or an
// empty rule sets none. None when there is no settings file; throws
// Exception when it cannot be read.
std::vector<THighlightRuleLine> LoadHighlightRuleLines();

// [Display] CodePage, or nullopt when there is no settings file or it does not
// set one. Throws Exception, naming the file, the key and the value, when the
// value is not a positive whole number, or when the file cannot be read.
std::optional<int> ConfiguredCodePage();

// Makes DefaultPassphrase() read the settings file (LoadDefaultPassphrase) on
// each use, so that a program that is given its pass phrase otherwise never
// needs the file.
void InstallDefaultPassphraseSource();

namespace testing_seam {
// Replaces the places searched by SettingsSearchPaths (and so by everything
// above) with Paths, until cleared.
void SetSettingsSearchPaths(std::vector<std::filesystem::path> Paths);
void ClearSettingsSearchPaths();
} // namespace testing_seam

} // namespace vortelle

#include "sysutil/Settings.h"

#include "crypto/Encryption.h"
#include "crypto/SecureWipe.h"
#include "sysutil/File.h"
#include "sysutil/SystemUtils.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <cwchar>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#ifndef VORTELLE_SYSCONFDIR
#define VORTELLE_SYSCONFDIR "/etc"
#endif

namespace vortelle {

namespace {

constexpr const char* FileName = "vortelle.conf";
// A settings file is a few lines; anything far larger is not one.
constexpr std::uintmax_t MaxFileSize = 1 << 20;
constexpr const char* PassphraseKey = "Decryption/DefaultPassphrase";
constexpr const char* PassphraseKeyText = "[Decryption] DefaultPassphrase";
constexpr std::string_view NamedPassphrasePrefix = "Decryption/Passphrase.";
constexpr std::string_view HighlightRulePrefix = "Highlight/Rule.";
constexpr const char* CodePageKey = "Display/CodePage";
constexpr const char* CodePageKeyText = "[Display] CodePage";
constexpr const char* NotRegularFile = "Not a regular file";
constexpr const char* BrokenLink = "Broken symbolic link (its target does not exist)";
constexpr const char* TooLarge = "File too large";

std::mutex SearchPathsLock;
std::optional<std::vector<std::filesystem::path>> SearchPathsOverride;

bool IsBlank(char C) {
    return C == ' ' || C == '\t';
}

bool IsLineBreak(char C) {
    return C == '\n' || C == '\r';
}

std::string_view Trimmed(const char* Begin, const char* End) {
    while (Begin < End && IsBlank(*Begin)) {
        ++Begin;
    }
    while (End > Begin && IsBlank(End[-1])) {
        --End;
    }
    return std::string_view(Begin, static_cast<std::size_t>(End - Begin));
}

// The settings of one file, "Section/Key" -> value. The values include the
// pass phrase: they are wiped when the settings go.
class TConf {
public:
    TConf() = default;
    ~TConf() {
        for (auto& entry : fValues) {
            SecureWipe(entry.second.data(), entry.second.size());
        }
    }
    TConf(const TConf&) = delete;
    TConf& operator=(const TConf&) = delete;
    // Moving hands the values over without copying them.
    TConf(TConf&&) = default;

    // A later line for the same key replaces the earlier one; the key keeps
    // the place of its first line.
    void Set(std::string Name, std::string_view Value) {
        const auto [slot, added] = fValues.try_emplace(std::move(Name));
        if (added) {
            fOrder.push_back(&*slot);
        }
        SecureWipe(slot->second.data(), slot->second.size());
        slot->second.assign(Value);
    }
    const std::string* Find(const std::string& Name) const {
        const auto found = fValues.find(Name);
        return found == fValues.end() ? nullptr : &found->second;
    }

    // Every key and its value, in the order the keys first appear.
    template <class F> void ForEachInOrder(F Call) const {
        for (const auto* entry : fOrder) {
            Call(entry->first, entry->second);
        }
    }

private:
    std::map<std::string, std::string> fValues;
    // Map nodes stay where they are as further keys are added.
    std::vector<const std::pair<const std::string, std::string>*> fOrder;
};

// Reads the settings format described in Settings.h.
void ParseConf(std::string_view Data, TConf& Conf) {
    const char* p = Data.data();
    const char* const end = p + Data.size();
    if (end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF") {
        p += 3; // a UTF-8 byte order mark written by some editors
    }
    std::string section;
    while (p < end) {
        // LF, CR LF and a lone CR each end a line, as in a log.
        const char* lineEnd = p;
        while (lineEnd < end && !IsLineBreak(*lineEnd)) {
            ++lineEnd;
        }
        const char* begin = p;
        while (begin < lineEnd && IsBlank(*begin)) {
            ++begin;
        }
        p = lineEnd;
        if (p < end && *p++ == '\r' && p < end && *p == '\n') {
            ++p;
        }
        if (begin == lineEnd || *begin == ';' || *begin == '#') {
            continue;
        }
        if (*begin == '[') {
            const char* close = begin + 1;
            while (close < lineEnd && *close != ']') {
                ++close;
            }
            section.assign(Trimmed(begin + 1, close));
            continue;
        }
        const char* equals = begin;
        while (equals < lineEnd && *equals != '=') {
            ++equals;
        }
        if (equals == lineEnd) {
            continue; // not a setting
        }
        const std::string_view key = Trimmed(begin, equals);
        if (key.empty()) {
            continue;
        }
        std::string name = section.empty() ? std::string(key) : section + '/' + std::string(key);
        Conf.Set(std::move(name), Trimmed(equals + 1, lineEnd));
    }
}

std::string Quoted(const std::filesystem::path& Path) {
#ifdef _WIN32
    // Windows names are UTF-16; messages are UTF-8.
    const std::u8string name = Path.u8string();
    return "\"" + std::string(name.begin(), name.end()) + "\"";
#else
    return "\"" + Path.string() + "\"";
#endif
}

#ifdef _WIN32
// A folder named by an environment variable (%APPDATA%, %PROGRAMDATA%), or an
// empty path when it is unset or not absolute.
std::filesystem::path KnownFolder(const wchar_t* Variable) {
    const wchar_t* value = ::_wgetenv(Variable);
    if (value == nullptr || value[0] == L'\0') {
        return {};
    }
    std::filesystem::path folder(value);
    return folder.is_absolute() ? folder : std::filesystem::path();
}
#else
std::filesystem::path ConfigHome() {
    // XDG Base Directory: a relative or empty value is to be ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".config";
    }
    // No usable HOME: the account's home folder.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir) / ".config";
    }
    return {};
}
#endif

// Every reason the settings file cannot be read is given in this one shape.
Exception CannotRead(const std::filesystem::path& Path, const std::string& Reason) {
    return Exception("Cannot read settings file " + Quoted(Path) + ". " + Reason);
}

// Why the settings file at Path could not be opened, found in this order: a
// link that leads nowhere, then a file that is not regular (a FIFO or a
// device there must not hang or feed the program; a folder is the system's
// refusal), then one far too large, then the system's reason.
std::string OpenFailure(const std::filesystem::path& Path, const EFOpenError& Error) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(Path, error);
    if (status.type() == std::filesystem::file_type::not_found &&
        std::filesystem::is_symlink(std::filesystem::symlink_status(Path, error))) {
        return BrokenLink;
    }
    if (!std::filesystem::status_known(status) || std::filesystem::is_directory(status)) {
        return Error.Description();
    }
    if (!std::filesystem::is_regular_file(status)) {
        return NotRegularFile;
    }
    // A size that cannot be found out is the largest there is.
    if (std::filesystem::file_size(Path, error) > MaxFileSize) {
        return TooLarge;
    }
    return Error.Description();
}

// Reads the settings file at Path into Conf; throws when it cannot be read.
// The file is read here rather than through QSettings, which keeps every file
// it has read in a process-wide cache that is never wiped: the pass phrase
// would outlive its use. Every buffer that held the file is wiped.
void ReadSettingsFile(const std::filesystem::path& Path, TConf& Conf) {
    std::optional<TFile> file;
    try {
        file.emplace(Path);
    } catch (const EFOpenError& error) {
        throw CannotRead(Path, OpenFailure(Path, error));
    }
    if (file->Size() > MaxFileSize) {
        throw CannotRead(Path, TooLarge);
    }
    // One byte more than the file's size shows whether it grew meanwhile.
    TWiped<std::string> data(std::in_place, static_cast<std::size_t>(file->Size()) + 1, '\0');
    std::size_t size = 0;
    try {
        size =
            file->ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(data->data()), data->size()));
    } catch (const EReadError& error) {
        throw CannotRead(Path, SystemErrorDescription(error.ErrorCode()));
    }
    if (size > MaxFileSize) {
        throw CannotRead(Path, TooLarge);
    }
    ParseConf(std::string_view(data->data(), size), Conf);
}

// The settings file in use and what it sets.
struct TOpenedSettings {
    std::filesystem::path Path;
    TConf Settings;
};

// The settings file in use, read, or nullopt when there is none; throws when
// it cannot be read.
std::optional<TOpenedSettings> OpenSettings() {
    std::optional<std::filesystem::path> path = SettingsFilePath();
    if (!path) {
        return std::nullopt;
    }
    std::optional<TOpenedSettings> opened(std::in_place);
    opened->Path = *path;
    ReadSettingsFile(*path, opened->Settings);
    return opened;
}

} // namespace

std::vector<std::filesystem::path> SettingsSearchPaths() {
    {
        const std::lock_guard lock(SearchPathsLock);
        if (SearchPathsOverride) {
            return *SearchPathsOverride;
        }
    }
    std::vector<std::filesystem::path> paths;
    const std::filesystem::path executable = ExecutablePath();
    if (!executable.empty()) {
        paths.push_back(executable.parent_path() / FileName);
    }
#ifdef _WIN32
    // The user's roaming settings, then those of every user of the machine.
    for (const wchar_t* variable : {L"APPDATA", L"PROGRAMDATA"}) {
        const std::filesystem::path folder = KnownFolder(variable);
        if (!folder.empty()) {
            paths.push_back(folder / "Vortelle" / FileName);
        }
    }
#else
    const std::filesystem::path configHome = ConfigHome();
    if (!configHome.empty()) {
        paths.push_back(configHome / "vortelle" / FileName);
    }
    paths.push_back(std::filesystem::path(VORTELLE_SYSCONFDIR) / "vortelle" / FileName);
#endif
    return paths;
}

std::optional<std::filesystem::path> SettingsFilePath() {
    for (const std::filesystem::path& path : SettingsSearchPaths()) {
        // The link itself, not what it leads to: a broken link, a folder or
        // a place the system will not look into is where the settings were
        // meant to be, and reading it reports why they cannot be read. Only
        // a place where nothing at all exists (ENOENT, or ENOTDIR when a
        // folder on the way is a file) passes on to the next.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
        if (status.type() != std::filesystem::file_type::not_found) {
            return path;
        }
    }
    return std::nullopt;
}

ByteString LoadDefaultPassphrase() {
    std::optional<TOpenedSettings> opened = OpenSettings();
    if (!opened) {
        std::string tried;
        const std::vector<std::filesystem::path> paths = SettingsSearchPaths();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            tried += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + Quoted(paths[i]);
        }
        throw Exception("No settings file found (looked for " + (tried.empty() ? "none" : tried) +
                        "); it must set " + PassphraseKeyText);
    }
    const std::string* value = opened->Settings.Find(PassphraseKey);
    if (value == nullptr) {
        throw Exception("Settings file " + Quoted(opened->Path) + " does not set " +
                        PassphraseKeyText);
    }
    if (value->empty()) {
        throw Exception("Settings file " + Quoted(opened->Path) + " sets an empty " +
                        PassphraseKeyText);
    }
    return ByteString(*value);
}

std::vector<TNamedPassphrase> LoadNamedPassphrases() {
    std::vector<TNamedPassphrase> named;
    const std::optional<TOpenedSettings> opened = OpenSettings();
    if (!opened) {
        return named;
    }
    opened->Settings.ForEachInOrder([&](const std::string& Key, const std::string& Value) {
        if (Key.size() > NamedPassphrasePrefix.size() && Key.starts_with(NamedPassphrasePrefix) &&
            !Value.empty()) {
            named.push_back(
                {Key.substr(NamedPassphrasePrefix.size()), TWiped<ByteString>(ByteString(Value))});
        }
    });
    return named;
}

std::vector<THighlightRuleLine> LoadHighlightRuleLines() {
    std::vector<THighlightRuleLine> rules;
    const std::optional<TOpenedSettings> opened = OpenSettings();
    if (!opened) {
        return rules;
    }
    opened->Settings.ForEachInOrder([&](const std::string& Key, const std::string& Value) {
        if (Key.size() > HighlightRulePrefix.size() && Key.starts_with(HighlightRulePrefix) &&
            !Value.empty()) {
            rules.push_back({Key.substr(HighlightRulePrefix.size()), Value});
        }
    });
    return rules;
}

std::optional<int> ConfiguredCodePage() {
    std::optional<TOpenedSettings> opened = OpenSettings();
    if (!opened) {
        return std::nullopt;
    }
    const std::string* value = opened->Settings.Find(CodePageKey);
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string& text = *value;
    // Digits only: no sign, blanks or other bases.
    bool digits = !text.empty();
    for (const char c : text) {
        digits = digits && c >= '0' && c <= '9';
    }
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (!digits || error != std::errc() || end != text.data() + text.size() || number <= 0) {
        throw Exception("Settings file " + Quoted(opened->Path) + ": " + CodePageKeyText +
                        " must be a positive whole number, not \"" + text.substr(0, 64) + "\"");
    }
    return number;
}

void InstallDefaultPassphraseSource() {
    SetDefaultPassphraseSource([] { return LoadDefaultPassphrase(); });
}

namespace testing_seam {

void SetSettingsSearchPaths(std::vector<std::filesystem::path> Paths) {
    const std::lock_guard lock(SearchPathsLock);
    SearchPathsOverride = std::move(Paths);
}

void ClearSettingsSearchPaths() {
    const std::lock_guard lock(SearchPathsLock);
    SearchPathsOverride.reset();
}

} // namespace testing_seam

} // namespace vortelle

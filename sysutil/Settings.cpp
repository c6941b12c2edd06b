#include "sysutil/Settings.h"

#include "crypto/Encryption.h"
#include "crypto/SecureWipe.h"
#include "sysutil/SystemUtils.h"

#include <QByteArray>
#include <QIODevice>
#include <QSettings>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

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
constexpr const char* CodePageKey = "Display/CodePage";
constexpr const char* CodePageKeyText = "[Display] CodePage";

std::mutex SearchPathsLock;
std::optional<std::vector<std::filesystem::path>> SearchPathsOverride;

bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\r';
}

QByteArray Trimmed(const char* Begin, const char* End) {
    while (Begin < End && IsBlank(*Begin)) {
        ++Begin;
    }
    while (End > Begin && IsBlank(End[-1])) {
        --End;
    }
    return QByteArray(Begin, End - Begin);
}

// Reads the settings format described in Settings.h into "Section/Key" ->
// QByteArray entries.
bool ReadConf(QIODevice& Device, QSettings::SettingsMap& Map) {
    QByteArray data = Device.readAll();
    const char* p = data.constData();
    const char* const end = p + data.size();
    if (end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF") {
        p += 3; // a UTF-8 byte order mark written by some editors
    }
    QByteArray section;
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n') {
            ++lineEnd;
        }
        const char* begin = p;
        while (begin < lineEnd && IsBlank(*begin)) {
            ++begin;
        }
        p = lineEnd < end ? lineEnd + 1 : end;
        if (begin == lineEnd || *begin == ';' || *begin == '#') {
            continue;
        }
        if (*begin == '[') {
            const char* close = begin + 1;
            while (close < lineEnd && *close != ']') {
                ++close;
            }
            section = Trimmed(begin + 1, close);
            continue;
        }
        const char* equals = begin;
        while (equals < lineEnd && *equals != '=') {
            ++equals;
        }
        if (equals == lineEnd) {
            continue; // not a setting
        }
        const QByteArray key = Trimmed(begin, equals);
        if (key.isEmpty()) {
            continue;
        }
        const QByteArray name = section.isEmpty() ? key : section + '/' + key;
        Map.insert(QString::fromUtf8(name), Trimmed(equals + 1, lineEnd));
    }
    // The buffer held the pass phrase.
    SecureWipe(data.data(), static_cast<std::size_t>(data.size()));
    return true;
}

bool WriteConf(QIODevice& /*Device*/, const QSettings::SettingsMap& /*Map*/) {
    return false; // the settings file is only ever read
}

QSettings::Format ConfFormat() {
    static const QSettings::Format Format =
        QSettings::registerFormat(QStringLiteral("conf"), ReadConf, WriteConf, Qt::CaseSensitive);
    return Format;
}

std::string Quoted(const std::filesystem::path& Path) {
    return "\"" + Path.string() + "\"";
}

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

// A QSettings on the settings file in use; throws when it cannot be read.
struct TOpenedSettings {
    std::filesystem::path Path;
    std::unique_ptr<QSettings> Settings;
};

std::optional<TOpenedSettings> OpenSettings() {
    std::optional<std::filesystem::path> path = SettingsFilePath();
    if (!path) {
        return std::nullopt;
    }
    // Only a regular file is read: a FIFO or a device there must not hang or
    // feed the program.
    std::error_code error;
    if (!std::filesystem::is_regular_file(*path, error)) {
        throw Exception("Cannot read settings file " + Quoted(*path) + ". Not a regular file");
    }
    if (std::filesystem::file_size(*path, error) > MaxFileSize) {
        throw Exception("Cannot read settings file " + Quoted(*path) + ". File too large");
    }
    if (::access(path->c_str(), R_OK) != 0) {
        const int code = errno;
        throw Exception("Cannot read settings file " + Quoted(*path) + ". " +
                        std::generic_category().message(code));
    }
    auto settings =
        std::make_unique<QSettings>(QString::fromStdString(path->string()), ConfFormat());
    if (settings->status() != QSettings::NoError) {
        throw Exception("Cannot read settings file " + Quoted(*path));
    }
    return TOpenedSettings{*path, std::move(settings)};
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
    const std::filesystem::path configHome = ConfigHome();
    if (!configHome.empty()) {
        paths.push_back(configHome / "vortelle" / FileName);
    }
    paths.push_back(std::filesystem::path(VORTELLE_SYSCONFDIR) / "vortelle" / FileName);
    return paths;
}

std::optional<std::filesystem::path> SettingsFilePath() {
    for (const std::filesystem::path& path : SettingsSearchPaths()) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        if (!error && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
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
    const QVariant value = opened->Settings->value(QString::fromLatin1(PassphraseKey));
    if (!value.isValid()) {
        throw Exception("Settings file " + Quoted(opened->Path) + " does not set " +
                        PassphraseKeyText);
    }
    const QByteArray bytes = value.toByteArray();
    if (bytes.isEmpty()) {
        throw Exception("Settings file " + Quoted(opened->Path) + " sets an empty " +
                        PassphraseKeyText);
    }
    return ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<int> ConfiguredCodePage() {
    std::optional<TOpenedSettings> opened = OpenSettings();
    if (!opened) {
        return std::nullopt;
    }
    const QVariant value = opened->Settings->value(QString::fromLatin1(CodePageKey));
    if (!value.isValid()) {
        return std::nullopt;
    }
    const QByteArray text = value.toByteArray();
    // Digits only: no sign, blanks or other bases.
    bool digits = !text.isEmpty();
    for (const char c : text) {
        digits = digits && c >= '0' && c <= '9';
    }
    bool ok = false;
    const int number = digits ? text.toInt(&ok, 10) : 0;
    if (!ok || number <= 0) {
        throw Exception("Settings file " + Quoted(opened->Path) + ": " + CodePageKeyText +
                        " must be a positive whole number, not \"" + text.left(64).toStdString() +
                        "\"");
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

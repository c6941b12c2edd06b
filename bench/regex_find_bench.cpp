// A regular expression found in the large-log view in the real window
// (offscreen): a log of text lines (1 GiB by default) shown in a code page,
// searched from its start for a match planted 1 MiB before its end, as F3
// searches it in the background. Reports the rate over the whole log, for the
// single-byte code page 1252 (the raw bytes are matched) and for the
// multi-byte ones, whose text is converted first; a plain needle's find of
// the same line is the rate to compare with.
//
// The log is written once, encrypted, into VORTELLE_BENCH_DIR (default: the
// system's temporary folder) and reused by later runs. Its lines are ASCII,
// so each code page shows the same text.

#include "app/Application.h"
#include "app/LargeLogView.h"
#include "app/uMain.h"
#include "crypto/LogKey.h"
#include "crypto/Rijndael.h"
#include "logcore/RegexMatcher.h"
#include "sysutil/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vortelle {
namespace {

constexpr char kPassphrase[] = "regex find bench pass phrase";
constexpr char16_t kPattern[] = u"ERROR .*timeout=[0-9]{4,}";
// The planted line's text after its time and thread: all of it matches.
constexpr char kPlanted[] = "ERROR upstream gave up, timeout=30000";
using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration Span) {
    return std::chrono::duration<double>(Span).count();
}

QString BenchFolder() {
    return qEnvironmentVariableIsEmpty("VORTELLE_BENCH_DIR")
               ? QDir::tempPath()
               : qEnvironmentVariable("VORTELLE_BENCH_DIR");
}

// The settings file of this run: the bench's pass phrase, and CodePage.
void UseBenchSettings(int CodePage) {
    static const QTemporaryDir folder;
    const QString path = folder.filePath("vortelle.conf");
    QFile file(path);
    const QByteArray settings = QByteArray("[Decryption]\nDefaultPassphrase=") + kPassphrase +
                                "\n[Display]\nCodePage=" + QByteArray::number(CodePage) + "\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(settings) < 0) {
        throw Exception("Cannot write the benchmark settings");
    }
    testing_seam::SetSettingsSearchPaths({QFile::encodeName(path).toStdString()});
}

// The line Number of the log: mostly INFO and DEBUG, now and then an ERROR
// or a WARN with a timeout of fewer than four digits, so the pattern's start
// is met often and its end never, but for the planted line.
std::string LogLine(std::uint64_t Number) {
    char line[200];
    const auto n = static_cast<unsigned>(Number % 1000);
    const unsigned ms = static_cast<unsigned>((Number * 7919) % 997);
    const char* level = n % 50 == 0   ? "ERROR"
                        : n % 17 == 0 ? "WARN "
                        : n % 3 == 0  ? "DEBUG"
                                      : "INFO ";
    if (n % 50 == 0 || n % 17 == 0) {
        std::snprintf(line, sizeof line,
                      "2026-03-14 12:%02u:%02u.%03u [worker-%02u] %s connection to db-%u lost, "
                      "retry in %u ms, timeout=%u\r\n",
                      n % 60, (n / 7) % 60, ms, n % 16, level, n % 9, ms, ms);
    } else {
        std::snprintf(line, sizeof line,
                      "2026-03-14 12:%02u:%02u.%03u [worker-%02u] %s GET /api/v2/items/%llu "
                      "status=200 bytes=%u took %u ms user=alice\r\n",
                      n % 60, (n / 7) % 60, ms, n % 16, level,
                      static_cast<unsigned long long>(Number), ms * 13, ms % 97);
    }
    return line;
}

// The log of about Size bytes of lines, the planted one 1 MiB before its end.
QString MakeLog(std::uint64_t Size) {
    const QString path =
        QDir(BenchFolder()).filePath(QString("vortelle-regex-bench-%1.log").arg(Size));
    if (QFileInfo(path).size() == static_cast<qint64>(Size)) {
        return path;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw Exception("Cannot write the benchmark log");
    }
    TRijndael cipher;
    DeriveLogKey(kPassphrase, ByteString(), "SHA1").InitCipher(cipher);
    const std::uint64_t plant = Size - (1 << 20);
    std::string piece;
    std::vector<char> encrypted;
    std::uint64_t written = 0;
    std::uint64_t number = 0;
    bool planted = false;
    while (written < Size) {
        while (piece.size() < (4 << 20)) {
            if (!planted && written + piece.size() >= plant) {
                piece += std::string("2026-03-14 13:00:00.000 [worker-01] ") + kPlanted + "\r\n";
                planted = true;
            }
            piece += LogLine(number++);
        }
        // Whole blocks for the chain, the log's end cut where the size asks.
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(Size - written, piece.size() - piece.size() % 16));
        encrypted.resize(count);
        cipher.Encrypt(piece.data(), encrypted.data(), static_cast<std::uint32_t>(count));
        if (file.write(encrypted.data(), static_cast<qint64>(count)) !=
            static_cast<qint64>(count)) {
            throw Exception("Cannot write the benchmark log");
        }
        written += count;
        // What is left of the piece goes on in the next one.
        piece.erase(0, count);
    }
    return path;
}

void RunUntil(const std::function<bool()>& Done) {
    while (!Done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_RegexFind(benchmark::State& State) {
    const auto codePage = static_cast<int>(State.range(0));
    const auto size = static_cast<std::uint64_t>(State.range(1));
    const QString path = MakeLog(size);
    UseBenchSettings(codePage);
    TfrmMain form;
    form.show();
    QCoreApplication::processEvents();
    TLargeLogView& view = *form.lvwLog;

    for (auto _ : State) {
        form.LoadFile(path);
        if (!view.IsOpen()) {
            State.SkipWithError("the log did not open in the large view");
            return;
        }
        RunUntil([&] { return !view.Indexing(); });

        view.ScrollToStart();
        const TClock::time_point regexStart = TClock::now();
        view.Find({kPattern, false, false, true}, false, MakeRegexMatcher(kPattern, false, false));
        RunUntil([&] { return !view.Finding(); });
        const double regex = Seconds(TClock::now() - regexStart);
        if (view.SelectedText() != QString::fromLatin1(kPlanted)) {
            State.SkipWithError("the regular expression was not found");
            return;
        }

        view.ScrollToStart();
        view.SetSelection({}, {});
        const TClock::time_point needleStart = TClock::now();
        view.Find({QString::fromLatin1(kPlanted).toStdU16String()}, false);
        RunUntil([&] { return !view.Finding(); });
        const double needle = Seconds(TClock::now() - needleStart);
        if (view.SelectedText() != QString::fromLatin1(kPlanted)) {
            State.SkipWithError("the needle was not found");
            return;
        }

        State.counters["regex_s"] = regex;
        State.counters["regex_GBps"] = static_cast<double>(size) / 1e9 / regex;
        State.counters["needle_s"] = needle;
        State.counters["needle_GBps"] = static_cast<double>(size) / 1e9 / needle;
        view.Close();
    }
}
BENCHMARK(BM_RegexFind)
    ->ArgNames({"cp", "bytes"})
    ->ArgsProduct({{1252, 65001, 932, 936}, {std::int64_t{32} << 20, std::int64_t{1} << 30}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vortelle

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    vortelle::TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

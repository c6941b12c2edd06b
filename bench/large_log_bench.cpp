// The large-log view in the real window (offscreen), for logs of 100 MiB, 1 GiB
// and 4 GiB: from the closed dialog to the first screen painted, the worst
// event-loop latency while loading, indexing and finding, the whole log
// indexed, a find of a string near the end and the count of its matches
// (the time to know m, and the worst latency meanwhile), going to the last
// line (Ctrl+G) once indexed, and the peak private memory.
//
// Random bytes are valid logs (every byte string decrypts); a line with the
// needle is planted 1 MiB before the end by encrypting just those two blocks
// in the chain. The logs are kept in VORTELLE_BENCH_DIR (default: the
// system's temporary folder) and reused by later runs.

#include "app/Application.h"
#include "app/FilterView.h"
#include "app/LargeLogView.h"
#include "app/uMain.h"
#include "crypto/Encryption.h"
#include "crypto/Rijndael.h"
#include "crypto/SecureWipe.h"
#include "logcore/RegexMatcher.h"
#include "sysutil/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace vortelle {
namespace {

constexpr char kPassphrase[] = "large log bench pass phrase";
constexpr char kNeedle[] = "VORTELLE-NEEDLE-7Q";
using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration Span) {
    return std::chrono::duration<double, std::milli>(Span).count();
}

// RssAnon of this process in bytes.
std::uint64_t AnonymousBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stoull(line.substr(8)) * 1024;
        }
    }
    return 0;
}

QString BenchFolder() {
    return qEnvironmentVariableIsEmpty("VORTELLE_BENCH_DIR")
               ? QDir::tempPath()
               : qEnvironmentVariable("VORTELLE_BENCH_DIR");
}

// The viewer reads its pass phrase from the settings file: one of this run's
// own sets the bench's, and the code page CodePage (0 leaves it to the
// locale). Read again by each View.
void UseBenchSettings(int CodePage = 0) {
    static const QTemporaryDir folder;
    const QString path = folder.filePath("vortelle.conf");
    QFile file(path);
    QByteArray text = QByteArray("[Decryption]\nDefaultPassphrase=") + kPassphrase + "\n";
    if (CodePage != 0) {
        text += "[Display]\nCodePage=" + QByteArray::number(CodePage) + "\n";
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) < 0) {
        throw Exception("Cannot write the benchmark settings");
    }
    testing_seam::SetSettingsSearchPaths({QFile::encodeName(path).toStdString()});
}

// A log of Size random bytes with the needle's line near the end.
QString MakeLog(std::uint64_t Size) {
    const QString folder = BenchFolder();
    const QString path = QDir(folder).filePath(QString("vortelle-bench-%1.log").arg(Size));
    if (QFileInfo(path).size() == static_cast<qint64>(Size)) {
        return path;
    }
    const std::uint64_t plant = Size - (1 << 20);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw Exception("Cannot write the benchmark log");
    }
    std::vector<std::uint8_t> piece(4 << 20);
    std::uint64_t state = 0x9E3779B97F4A7C15u ^ Size;
    for (std::uint64_t at = 0; at < Size; at += piece.size()) {
        for (std::size_t i = 0; i < piece.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(piece.data() + i, &state, 8);
        }
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), Size - at));
        if (plant >= at && plant < at + count) {
            // CBC: C[k] = E(P[k] xor C[k-1]); the blocks after stay random.
            const ByteString key = SHA1Digest(kPassphrase, false);
            TRijndael cipher;
            cipher.Init(key.data(), 160, nullptr);
            std::uint8_t plain[32];
            std::memset(plain, ' ', sizeof plain);
            std::memcpy(plain, "\r\n", 2);
            std::memcpy(plain + 2, kNeedle, sizeof kNeedle - 1);
            std::memcpy(plain + 30, "\r\n", 2);
            std::uint8_t* const blocks = piece.data() + (plant - at);
            for (int b = 0; b < 2; ++b) {
                for (int i = 0; i < 16; ++i) {
                    blocks[b * 16 + i] = plain[b * 16 + i] ^ blocks[b * 16 + i - 16];
                }
                cipher.EncryptECB(blocks + b * 16, blocks + b * 16);
            }
        }
        if (file.write(reinterpret_cast<const char*>(piece.data()), static_cast<qint64>(count)) !=
            static_cast<qint64>(count)) {
            throw Exception("Cannot write the benchmark log");
        }
    }
    return path;
}

// Runs the event loop until Done() holds; the latency probe keeps firing.
void RunUntil(const std::function<bool()>& Done) {
    while (!Done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_LargeLog(benchmark::State& State) {
    const auto size = static_cast<std::uint64_t>(State.range(0));
    const QString path = MakeLog(size);
    TfrmMain form;
    form.show();
    QCoreApplication::processEvents();
    TLargeLogView& view = *form.lvwLog;

    for (auto _ : State) {
        // The probe: a 1 ms timer; a gap between two firings beyond that is
        // time the event loop could not run.
        double worst = 0;
        std::uint64_t peak = AnonymousBytes();
        const std::uint64_t before = peak;
        TClock::time_point last = TClock::now();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const TClock::time_point now = TClock::now();
            worst = std::max(worst, Milliseconds(now - last) - 1);
            last = now;
            peak = std::max(peak, AnonymousBytes());
        });
        probe.start();

        // The dialog has just closed: the View command loads the chosen file.
        double firstScreen = -1;
        double loaded = -1;
        const TClock::time_point start = TClock::now();
        QTimer::singleShot(0, &form, [&] {
            form.LoadFile(path);
            loaded = Milliseconds(TClock::now() - start);
            view.viewport()->repaint();
            firstScreen = Milliseconds(TClock::now() - start);
        });
        RunUntil([&] { return firstScreen >= 0; });
        if (!view.IsOpen()) {
            State.SkipWithError("the log did not open in the large view");
            return;
        }
        RunUntil([&] { return !view.Indexing(); });
        const double indexed = Milliseconds(TClock::now() - start);

        view.ScrollToStart();
        const TClock::time_point findStart = TClock::now();
        view.Find({QString::fromLatin1(kNeedle).toStdU16String()}, false);
        RunUntil([&] { return !view.Finding(); });
        const double found = Milliseconds(TClock::now() - findStart);
        if (view.SelectedText() != kNeedle) {
            State.SkipWithError("the needle was not found");
            return;
        }
        // The find's matches counted over the whole log in the background,
        // begun with the find: the time to know "Match 1 of 1", and the
        // worst stall of the window meanwhile.
        const double worstBeforeCount = worst;
        worst = 0;
        RunUntil([&] { return !view.Counting(); });
        view.viewport()->repaint();
        const double counted = Milliseconds(TClock::now() - findStart);
        const double countWorst = worst;
        worst = std::max(worst, worstBeforeCount);
        if (view.FindBadge() != QStringLiteral("Match 1 of 1")) {
            State.SkipWithError("the count is not 1");
            return;
        }
        // Go to Line as the dialog asks for it: the last line, shown and
        // painted.
        const std::uint64_t lastLine = view.LineCount().value_or(0);
        const TClock::time_point goStart = TClock::now();
        form.GoToLine(lastLine);
        view.viewport()->repaint();
        const double wentToLast = Milliseconds(TClock::now() - goStart);
        if (lastLine == 0 || view.WaitingForLine()) {
            State.SkipWithError("the last line was not shown at once");
            return;
        }
        // The same line found by a regular expression (RE2, case blind),
        // from the start again.
        view.SetSelection({}, {});
        const TClock::time_point regexStart = TClock::now();
        view.Find({u"needle-[0-9]+q", false, false, true}, false,
                  MakeRegexMatcher(u"needle-[0-9]+q", false, false));
        RunUntil([&] { return !view.Finding(); });
        const double regexFound = Milliseconds(TClock::now() - regexStart);
        if (view.SelectedText() != QStringLiteral("NEEDLE-7Q")) {
            State.SkipWithError("the regular expression was not found");
            return;
        }
        probe.stop();
        peak = std::max(peak, AnonymousBytes());
        State.counters["regex_find_ms"] = regexFound;
        State.counters["regex_MBps"] = static_cast<double>(size) / 1e3 / regexFound;

        State.counters["first_screen_ms"] = firstScreen;
        State.counters["load_ms"] = loaded;
        State.counters["worst_latency_ms"] = worst;
        State.counters["indexed_ms"] = indexed;
        State.counters["find_ms"] = found;
        State.counters["count_ms"] = counted;
        State.counters["count_worst_latency_ms"] = countWorst;
        State.counters["goto_last_line_ms"] = wentToLast;
        State.counters["lines"] = static_cast<double>(view.ParagraphCount());
        State.counters["anon_before_MiB"] = static_cast<double>(before) / (1 << 20);
        State.counters["anon_peak_MiB"] = static_cast<double>(peak) / (1 << 20);
        State.counters["anon_budget_MiB"] = 64 + 0.05 * static_cast<double>(size) / (1 << 20);

        view.Close();
    }
}
BENCHMARK(BM_LargeLog)
    ->Arg(std::int64_t{48} << 20)
    ->Arg(std::int64_t{100} << 20)
    ->Arg(std::int64_t{1} << 30)
    ->Arg(std::int64_t{4} << 30)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A text log of Lines lines of about 107 bytes (10 million make 1 GiB), CR LF
// after each; every 10,000th is an ERROR with a timeout of five digits.
QString MakeTextLog(std::uint64_t Lines) {
    const QString path =
        QDir(BenchFolder()).filePath(QString("vortelle-bench-text-%1.log").arg(Lines));
    if (QFileInfo(path).size() > 0) {
        return path;
    }
    ByteString plain;
    plain.reserve(Lines * 108);
    char line[160];
    for (std::uint64_t i = 0; i < Lines; ++i) {
        const unsigned ms = static_cast<unsigned>(i % 86400000);
        const int length =
            i % 10000 == 5000
                ? std::snprintf(line, sizeof line,
                                "2026-12-15 %02u:%02u:%02u.%03u ERROR [worker-%02u] request %08llu "
                                "failed: upstream timeout=%05u ms\r\n",
                                ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000,
                                static_cast<unsigned>(i % 16), static_cast<unsigned long long>(i),
                                static_cast<unsigned>(10000 + i % 90000))
                : std::snprintf(line, sizeof line,
                                "2026-12-15 %02u:%02u:%02u.%03u INFO  [worker-%02u] request %08llu "
                                "handled in %3u ms, status ok, bytes %6u\r\n",
                                ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000,
                                static_cast<unsigned>(i % 16), static_cast<unsigned long long>(i),
                                static_cast<unsigned>(i % 997), static_cast<unsigned>(i % 999983));
        plain.append(line, static_cast<std::size_t>(length));
    }
    ByteString encrypted = EncryptData(plain, kPassphrase, ByteString(), "SHA1");
    SecureWipeContainer(plain);
    plain = ByteString();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(encrypted.data(), static_cast<qint64>(encrypted.size())) !=
            static_cast<qint64>(encrypted.size())) {
        QFile::remove(path);
        throw Exception("Cannot write the benchmark log");
    }
    return path;
}

// The filter in the real window over a text log of 10 million lines (1 GiB)
// in the code page given: a literal that keeps 1 line in 10,000 (from OK to
// the first row painted and to a screen of rows; the whole log; the worst
// event-loop latency meanwhile), the same lines by a regular expression, and
// a filter that keeps every line (the memory its results take).
void BM_Filter(benchmark::State& State) {
    const auto lines = static_cast<std::uint64_t>(State.range(0));
    const int codePage = static_cast<int>(State.range(1));
    const QString path = MakeTextLog(lines);
    const auto size = static_cast<std::uint64_t>(QFileInfo(path).size());
    UseBenchSettings(codePage);
    TfrmMain form;
    form.show();
    QCoreApplication::processEvents();
    TFilterView& filtered = *form.fvwFilter;

    for (auto _ : State) {
        form.LoadFile(path);
        if (!form.lvwLog->IsOpen()) {
            State.SkipWithError("the log did not open in the large view");
            return;
        }
        RunUntil([&] { return !form.lvwLog->Indexing(); });

        double worst = 0;
        std::uint64_t peak = AnonymousBytes();
        const std::uint64_t before = peak;
        TClock::time_point last = TClock::now();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const TClock::time_point now = TClock::now();
            worst = std::max(worst, Milliseconds(now - last) - 1);
            last = now;
            peak = std::max(peak, AnonymousBytes());
        });
        probe.start();

        // OK pressed: the filter starts, and the view paints what it has at
        // each poll.
        const TClock::time_point start = TClock::now();
        form.Filter({u"ERROR", true, false, false}, false);
        RunUntil([&] { return filtered.ShownCount() > 0; });
        filtered.viewport()->repaint();
        const double firstRow = Milliseconds(TClock::now() - start);
        const std::uint64_t screen = static_cast<std::uint64_t>(filtered.VisibleRows().size());
        RunUntil([&] { return filtered.ShownCount() >= 40 || !filtered.Filtering(); });
        filtered.viewport()->repaint();
        const double firstScreen = Milliseconds(TClock::now() - start);
        RunUntil([&] { return !filtered.Filtering(); });
        const double whole = Milliseconds(TClock::now() - start);
        const std::uint64_t kept = filtered.Count();
        if (kept != lines / 10000) {
            State.SkipWithError("the literal filter kept another count of lines");
            return;
        }

        const TClock::time_point regexStart = TClock::now();
        form.Filter({u"ERROR .*timeout=[0-9]{4,}", true, false, true}, false);
        RunUntil([&] { return !filtered.Filtering(); });
        const double regex = Milliseconds(TClock::now() - regexStart);
        if (filtered.Count() != kept) {
            State.SkipWithError("the regular expression kept another count of lines");
            return;
        }
        probe.stop();

        // Every line kept: the results' memory.
        form.Filter({u"2026-12-15", true, false, false}, false);
        RunUntil([&] {
            peak = std::max(peak, AnonymousBytes());
            return !filtered.Filtering();
        });
        const std::uint64_t all = filtered.Count();
        const double bytesPerLine =
            all == 0
                ? 0
                : static_cast<double>(filtered.Filter()->MemoryBytes()) / static_cast<double>(all);
        if (all != lines) {
            State.SkipWithError("the filter of every line kept another count of lines");
            return;
        }
        form.LeaveFilter();

        State.counters["first_row_ms"] = firstRow;
        State.counters["first_screen_ms"] = firstScreen;
        State.counters["screen_rows"] = static_cast<double>(screen);
        State.counters["filtered_ms"] = whole;
        State.counters["worst_latency_ms"] = worst;
        State.counters["regex_filtered_ms"] = regex;
        State.counters["regex_GBps"] = static_cast<double>(size) / 1e6 / regex;
        State.counters["every_line_bytes_per_line"] = bytesPerLine;
        State.counters["anon_before_MiB"] = static_cast<double>(before) / (1 << 20);
        State.counters["anon_peak_MiB"] = static_cast<double>(peak) / (1 << 20);
        State.counters["anon_budget_MiB"] = 64 + 0.05 * static_cast<double>(size) / (1 << 20);
    }
    UseBenchSettings();
}
BENCHMARK(BM_Filter)
    ->Args({100000, 1252})
    ->Args({10000000, 1252})
    ->Args({10000000, 65001})
    ->Args({10000000, 932})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vortelle

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    vortelle::TApplication application(argc, argv);
    vortelle::UseBenchSettings();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

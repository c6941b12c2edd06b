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
#include "app/PaneView.h"
#include "app/QtParagraphShaper.h"
#include "app/uMain.h"
#include "bench/BenchLogs.h"
#include "logcore/ChunkRunner.h"
#include "logcore/EntryLevels.h"
#include "logcore/LevelPass.h"
#include "logcore/LogDocument.h"
#include "logcore/LogIndexer.h"
#include "logcore/RegexMatcher.h"
#include "sysutil/File.h"
#include "sysutil/Settings.h"
#include "view/HighlightRules.h"
#include "view/LaidParagraph.h"
#include "view/OverviewRuler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace vortelle {
namespace {

using bench::kNeedle;
using bench::kPassphrase;
using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration Span) {
    return std::chrono::duration<double, std::milli>(Span).count();
}

// A field of /proc/self/status given in kB ("RssAnon:", "VmHWM:"), in bytes.
std::uint64_t StatusBytes(const std::string& Field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(Field, 0) == 0) {
            return std::stoull(line.substr(Field.size())) * 1024;
        }
    }
    return 0;
}

// RssAnon of this process in bytes.
std::uint64_t AnonymousBytes() {
    return StatusBytes("RssAnon:");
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
    return QFile::decodeName(bench::MakeNeedleLog(Size).string().c_str());
}

// Runs the event loop until Done() holds. Between events the window's thread
// sleeps, as it does in its own event loop, and leaves the cores to the
// background work; the views' polls and the latency probe wake it.
void RunUntil(const std::function<bool()>& Done) {
    while (!Done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The probe of the event loop: a 1 ms timer; a gap between two firings
// beyond that is time the event loop could not run. It also samples the
// private memory.
class TLatencyProbe {
public:
    TLatencyProbe() : fBefore(AnonymousBytes()), fPeak(fBefore) {
        fTimer.setTimerType(Qt::PreciseTimer);
        fTimer.setInterval(1);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            const TClock::time_point now = TClock::now();
            fWorst = std::max(fWorst, Milliseconds(now - fLast) - 1);
            fLast = now;
            Sample();
        });
        fTimer.start();
    }
    void Stop() {
        fTimer.stop();
        Sample();
    }
    void Sample() { fPeak = std::max(fPeak, AnonymousBytes()); }
    double WorstMs() const { return fWorst; }
    // The worst gap so far, the probe starting afresh.
    double TakeWorstMs() { return std::exchange(fWorst, 0.0); }
    void KeepWorstMs(double Worst) { fWorst = std::max(fWorst, Worst); }
    double BeforeMiB() const { return static_cast<double>(fBefore) / (1 << 20); }
    double PeakMiB() const { return static_cast<double>(fPeak) / (1 << 20); }

private:
    QTimer fTimer;
    TClock::time_point fLast = TClock::now();
    double fWorst = 0;
    std::uint64_t fBefore;
    std::uint64_t fPeak;
};

void BM_LargeLog(benchmark::State& State) {
    const auto size = static_cast<std::uint64_t>(State.range(0));
    const QString path = MakeLog(size);
    TfrmMain form;
    form.show();
    QCoreApplication::processEvents();
    TLargeViewModel& view = form.Model().Large();

    for (auto _ : State) {
        TLatencyProbe probe;

        // The dialog has just closed: the View command loads the chosen file.
        double firstScreen = -1;
        double loaded = -1;
        const TClock::time_point start = TClock::now();
        QTimer::singleShot(0, &form, [&] {
            form.LoadFile(path);
            loaded = Milliseconds(TClock::now() - start);
            form.lvwLog->viewport()->repaint();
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
        if (QString::fromStdU16String(*view.SelectedText()) != kNeedle) {
            State.SkipWithError("the needle was not found");
            return;
        }
        // The find's matches counted over the whole log in the background,
        // begun with the find: the time to know "Match 1 of 1", and the
        // worst stall of the window meanwhile.
        const double worstBeforeCount = probe.TakeWorstMs();
        RunUntil([&] { return !view.Counting(); });
        form.lvwLog->viewport()->repaint();
        const double counted = Milliseconds(TClock::now() - findStart);
        const double countWorst = probe.WorstMs();
        probe.KeepWorstMs(worstBeforeCount);
        if (QString::fromStdU16String(view.FindBadge()) != QStringLiteral("Match 1 of 1")) {
            State.SkipWithError("the count is not 1");
            return;
        }
        // Go to Line as the dialog asks for it: the last line, shown and
        // painted.
        const std::uint64_t lastLine = view.LineCount().value_or(0);
        const TClock::time_point goStart = TClock::now();
        form.Model().GoToLine(lastLine);
        form.lvwLog->viewport()->repaint();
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
        if (QString::fromStdU16String(*view.SelectedText()) != QStringLiteral("NEEDLE-7Q")) {
            State.SkipWithError("the regular expression was not found");
            return;
        }
        probe.Stop();
        State.counters["regex_find_ms"] = regexFound;
        State.counters["regex_MBps"] = static_cast<double>(size) / 1e3 / regexFound;

        State.counters["first_screen_ms"] = firstScreen;
        State.counters["load_ms"] = loaded;
        State.counters["worst_latency_ms"] = probe.WorstMs();
        State.counters["indexed_ms"] = indexed;
        State.counters["find_ms"] = found;
        State.counters["count_ms"] = counted;
        // The overview ruler's ticks, filled by the level pass and the count.
        State.counters["ruler_bytes"] = static_cast<double>(view.Ticks()->MemoryBytes());
        State.counters["ruler_ticks"] =
            static_cast<double>(view.RulerPicture(kRulerWidth, 700).Ticks.size());
        State.counters["count_worst_latency_ms"] = countWorst;
        State.counters["goto_last_line_ms"] = wentToLast;
        State.counters["lines"] = static_cast<double>(view.ParagraphCount());
        State.counters["anon_before_MiB"] = probe.BeforeMiB();
        State.counters["anon_peak_MiB"] = probe.PeakMiB();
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

// Writes, encrypted, a log of Size bytes of the lines Line(Number, At)
// gives, kept as Name in the bench folder (bench::WriteLinesLog).
QString WriteLinesLog(const QString& Name, std::uint64_t Size,
                      const std::function<std::string(std::uint64_t, std::uint64_t)>& Line) {
    return QFile::decodeName(bench::WriteLinesLog(Name.toStdString(), Size, Line).string().c_str());
}

// The filter's log: 1 ERROR line in 10,000 (bench::MakeFilterLog).
QString MakeFilterLog(std::uint64_t Size) {
    return QFile::decodeName(bench::MakeFilterLog(Size).string().c_str());
}

// The line Number of the log: mostly INFO and DEBUG, now and then an ERROR
// or a WARN with a timeout of fewer than four digits, so the pattern's start
// is met often and its end never, but for the planted line.
std::string RegexLogLine(std::uint64_t Number) {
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

// The planted line's text after its time and thread: all of it matches.
constexpr char kPlanted[] = "ERROR upstream gave up, timeout=30000";
constexpr char16_t kPattern[] = u"ERROR .*timeout=[0-9]{4,}";

// A log of Size bytes of such lines, the planted one 1 MiB before its end.
QString MakeRegexLog(std::uint64_t Size) {
    const std::uint64_t plant = Size - (1 << 20);
    bool planted = false;
    return WriteLinesLog(QString("vortelle-bench-regex-%1.log").arg(Size), Size,
                         [&](std::uint64_t Number, std::uint64_t At) {
                             if (!planted && At >= plant) {
                                 planted = true;
                                 return std::string("2026-03-14 13:00:00.000 [worker-01] ") +
                                        kPlanted + "\r\n";
                             }
                             return RegexLogLine(Number);
                         });
}

// The filter in the real window over a text log of 1 GiB (10 million lines)
// in the code page given: a literal that keeps 1 line in 10,000 (from OK to
// the first row painted and to a screen of rows; the whole log; the worst
// event-loop latency meanwhile), the same lines by a regular expression, and
// a filter that keeps every line (the memory its results take).
void BM_Filter(benchmark::State& State) {
    const auto size = static_cast<std::uint64_t>(State.range(0));
    const int codePage = static_cast<int>(State.range(1));
    const QString path = MakeFilterLog(size);
    UseBenchSettings(codePage);
    TfrmMain form;
    form.show();
    QCoreApplication::processEvents();
    TFilterViewModel& filtered = form.Model().FilterView();

    for (auto _ : State) {
        form.LoadFile(path);
        if (!form.Model().Large().IsOpen()) {
            State.SkipWithError("the log did not open in the large view");
            return;
        }
        RunUntil([&] { return !form.Model().Large().Indexing(); });

        TLatencyProbe probe;

        // OK pressed: the filter starts, and the view paints what it has at
        // each poll.
        const TClock::time_point start = TClock::now();
        form.Model().Filter({u"ERROR", true, false, false}, false);
        RunUntil([&] { return filtered.ShownCount() > 0; });
        form.fvwFilter->viewport()->repaint();
        const double firstRow = Milliseconds(TClock::now() - start);
        const std::uint64_t screen = static_cast<std::uint64_t>(filtered.VisibleRows().size());
        RunUntil([&] { return filtered.ShownCount() >= 40 || !filtered.Filtering(); });
        form.fvwFilter->viewport()->repaint();
        const double firstScreen = Milliseconds(TClock::now() - start);
        RunUntil([&] { return !filtered.Filtering(); });
        const double whole = Milliseconds(TClock::now() - start);
        const std::uint64_t kept = filtered.Count();

        const TClock::time_point regexStart = TClock::now();
        form.Model().Filter({u"ERROR .*timeout=[0-9]{4,}", true, false, true}, false);
        RunUntil([&] { return !filtered.Filtering(); });
        const double regex = Milliseconds(TClock::now() - regexStart);
        if (filtered.Count() != kept) {
            State.SkipWithError("the regular expression kept another count of lines");
            return;
        }
        const double worst = probe.WorstMs();

        // Every line kept: the results' memory.
        form.Model().Filter({u"2026-12-15", true, false, false}, false);
        RunUntil([&] {
            probe.Sample();
            return !filtered.Filtering();
        });
        probe.Stop();
        // Every line but a last one cut at the log's end in its date.
        const std::uint64_t all = filtered.Count();
        if (kept != all / 10000 + (all % 10000 > 5000 ? 1 : 0)) {
            State.SkipWithError("the literal filter kept another count of lines");
            return;
        }
        const double bytesPerLine =
            all == 0
                ? 0
                : static_cast<double>(filtered.Filter()->MemoryBytes()) / static_cast<double>(all);
        State.counters["lines"] = static_cast<double>(all);
        form.Model().LeaveFilter();

        State.counters["first_row_ms"] = firstRow;
        State.counters["first_screen_ms"] = firstScreen;
        State.counters["screen_rows"] = static_cast<double>(screen);
        State.counters["filtered_ms"] = whole;
        State.counters["worst_latency_ms"] = worst;
        State.counters["regex_filtered_ms"] = regex;
        State.counters["regex_GBps"] = static_cast<double>(size) / 1e6 / regex;
        State.counters["every_line_bytes_per_line"] = bytesPerLine;
        State.counters["anon_before_MiB"] = probe.BeforeMiB();
        State.counters["anon_peak_MiB"] = probe.PeakMiB();
        State.counters["anon_budget_MiB"] = 64 + 0.05 * static_cast<double>(size) / (1 << 20);
    }
    UseBenchSettings();
}
BENCHMARK(BM_Filter)
    ->ArgNames({"bytes", "cp"})
    ->ArgsProduct({{std::int64_t{16} << 20, std::int64_t{1} << 30}, {1252, 65001, 932}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A regular expression found in the large view as F3 finds it in the
// background: a log of text lines in a code page, searched from its start
// for a match planted 1 MiB before its end. The rate over the whole log, for
// the single-byte code page 1252 (the raw bytes are matched) and for the
// multi-byte ones, whose text is converted first; a plain needle's find of
// the same line is the rate to compare with. The lines are ASCII, so each
// code page shows the same text.
void BM_RegexFind(benchmark::State& State) {
    const auto codePage = static_cast<int>(State.range(0));
    const auto size = static_cast<std::uint64_t>(State.range(1));
    const QString path = MakeRegexLog(size);
    UseBenchSettings(codePage);
    TfrmMain form;
    form.show();
    QCoreApplication::processEvents();
    TLargeViewModel& view = form.Model().Large();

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
        const double regex = Milliseconds(TClock::now() - regexStart) / 1000;
        if (QString::fromStdU16String(*view.SelectedText()) != QString::fromLatin1(kPlanted)) {
            State.SkipWithError("the regular expression was not found");
            return;
        }

        // The same as a whole word, which tries the matches that no word
        // character touches.
        view.ScrollToStart();
        view.SetSelection({}, {});
        const TClock::time_point wordStart = TClock::now();
        view.Find({kPattern, false, true, true}, false, MakeRegexMatcher(kPattern, false, true));
        RunUntil([&] { return !view.Finding(); });
        const double word = Milliseconds(TClock::now() - wordStart) / 1000;
        if (QString::fromStdU16String(*view.SelectedText()) != QString::fromLatin1(kPlanted)) {
            State.SkipWithError("the regular expression was not found as a whole word");
            return;
        }

        view.ScrollToStart();
        view.SetSelection({}, {});
        const TClock::time_point needleStart = TClock::now();
        view.Find({QString::fromLatin1(kPlanted).toStdU16String()}, false);
        RunUntil([&] { return !view.Finding(); });
        const double needle = Milliseconds(TClock::now() - needleStart) / 1000;
        if (QString::fromStdU16String(*view.SelectedText()) != QString::fromLatin1(kPlanted)) {
            State.SkipWithError("the needle was not found");
            return;
        }

        State.counters["regex_s"] = regex;
        State.counters["regex_GBps"] = static_cast<double>(size) / 1e9 / regex;
        State.counters["regex_word_s"] = word;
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

// The milliseconds `cat Path > /dev/null` takes: the file read from the page
// cache by the program a user would time it with. -1 when cat cannot run.
double CatMs(const std::string& Path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "cat";
    std::string file = Path;
    char* argv[] = {program.data(), file.data(), nullptr};
    const TClock::time_point start = TClock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return Milliseconds(TClock::now() - start);
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// A service log of 1 GiB (bench::MakeServiceLog: the layouts of common
// logging frameworks, stack traces after errors, about 10 million lines) on
// the workers of this process's processors: in the real window the whole log
// indexed from the View command on (its polls included) and the level pass
// the window runs after it, F8 from the middle of the log, the index alone on
// the log core (from the start of TLogIndexer to its end, without the levels
// and with them recorded by the index) and the level pass alone, the private
// memory of the window's index and the process's peak resident memory then,
// then the needle's find near the end, the count of its
// matches, the filter of ERROR and of ERROR AND NOT timeout (its first rows
// and all); against `cat` of the same file, which
// runs before and after each index. All from the page cache: the log is read
// once before. Run it under `taskset -c 0,1` for two processors.
void BM_ServiceLog(benchmark::State& State) {
    const auto size = static_cast<std::uint64_t>(State.range(0));
    const std::filesystem::path file = bench::MakeServiceLog(size);
    const QString path = QFile::decodeName(file.string().c_str());
    TfrmMain form;
    form.show();
    QCoreApplication::processEvents();
    TLargeViewModel& view = form.Model().Large();
    TFilterViewModel& filtered = form.Model().FilterView();
    CatMs(file.string());

    for (auto _ : State) {
        std::vector<double> cats{CatMs(file.string())};

        TLatencyProbe probe;
        const TClock::time_point start = TClock::now();
        form.LoadFile(path);
        if (!view.IsOpen()) {
            State.SkipWithError("the log did not open in the large view");
            return;
        }
        RunUntil([&] { return !view.Indexing(); });
        const double indexed = Milliseconds(TClock::now() - start);
        // The level pass the window starts once the index is done.
        RunUntil([&] { return !view.RecordingLevels(); });
        const double levelled = Milliseconds(TClock::now() - start);
        probe.Stop();
        const double indexPeak = probe.PeakMiB();
        const double before = probe.BeforeMiB();
        const double peakRss = static_cast<double>(StatusBytes("VmHWM:")) / (1 << 20);
        cats.push_back(CatMs(file.string()));

        // The rows on screen at places all over the log, the index done: a
        // whole paint (the paragraphs laid out afresh), and the rows alone
        // once laid out (their levels looked up, and looked back for).
        std::vector<double> paints;
        std::vector<double> rowPaints;
        for (int i = 0; i < 20; ++i) {
            view.BarMoved(view.BarMaximum() / 20 * i + 7);
            const TClock::time_point paintStart = TClock::now();
            form.lvwLog->viewport()->repaint();
            paints.push_back(Milliseconds(TClock::now() - paintStart));
            const TClock::time_point rowsStart = TClock::now();
            benchmark::DoNotOptimize(view.PaintRows(true));
            rowPaints.push_back(Milliseconds(TClock::now() - rowsStart));
        }

        // F8 from the middle of the log, the index and the levels done.
        view.BarMoved(view.BarMaximum() / 2);
        view.Press(10, 10, false);
        view.Release();
        const TClock::time_point jumpStart = TClock::now();
        view.JumpToLevel(false, ELevel::Error);
        RunUntil([&] { return !view.WaitingForLevel(); });
        const double jumped = Milliseconds(TClock::now() - jumpStart);

        // The index alone, on a document of its own, without the levels and
        // with them, and the level pass alone (the entry shape learnt
        // before), interleaved: the median of five of each.
        std::vector<double> withLevels;
        std::vector<double> withoutLevels;
        std::vector<double> passes;
        std::vector<double> shapes;
        double levelRanges = 0;
        double levelMiB = 0;
        for (int round = 0; round < 5; ++round) {
            {
                const auto document = std::make_shared<const TLogDocument>(
                    std::make_unique<TFile>(file, TFileSharing::Shared), 1252,
                    ByteString(kPassphrase));
                const TClock::time_point shapeStart = TClock::now();
                const TEntryShape shape = LearnEntryShape(*document);
                shapes.push_back(Milliseconds(TClock::now() - shapeStart));
                const std::shared_ptr<TLevelRanges> ranges = TLevelPass::NewRanges(*document);
                const TClock::time_point passStart = TClock::now();
                const TLevelPass pass(document, shape, ranges);
                while (!pass.Finished()) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                passes.push_back(Milliseconds(TClock::now() - passStart));
                if (pass.Error() || !ranges->Complete() ||
                    ranges->Count() != view.Levels()->Count()) {
                    State.SkipWithError("the level pass found other ranges than the window's");
                    return;
                }
            }
            for (const bool levels : {false, true}) {
                const auto document = std::make_shared<const TLogDocument>(
                    std::make_unique<TFile>(file, TFileSharing::Shared), 1252,
                    ByteString(kPassphrase));
                const TClock::time_point indexStart = TClock::now();
                TLogIndexer index(document, TLogIndexer::kChunkBytes, levels);
                while (!index.Finished()) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                (levels ? withLevels : withoutLevels)
                    .push_back(Milliseconds(TClock::now() - indexStart));
                if (index.Error() || index.ParagraphCount() != view.ParagraphCount()) {
                    State.SkipWithError("the log core's index counted other paragraphs");
                    return;
                }
                if (levels) {
                    levelRanges = static_cast<double>(index.Levels()->Count());
                    levelMiB = static_cast<double>(index.Levels()->MemoryBytes()) / (1 << 20);
                }
            }
        }
        const double indexer = Median(withLevels);
        cats.push_back(CatMs(file.string()));

        view.ScrollToStart();
        const TClock::time_point findStart = TClock::now();
        view.Find({QString::fromLatin1(kNeedle).toStdU16String()}, false);
        RunUntil([&] { return !view.Finding(); });
        const double found = Milliseconds(TClock::now() - findStart);
        if (QString::fromStdU16String(*view.SelectedText()) != kNeedle) {
            State.SkipWithError("the needle was not found");
            return;
        }
        RunUntil([&] { return !view.Counting(); });
        const double counted = Milliseconds(TClock::now() - findStart);
        if (QString::fromStdU16String(view.FindBadge()) != QStringLiteral("Match 1 of 1")) {
            State.SkipWithError("the count is not 1");
            return;
        }

        const TClock::time_point filterStart = TClock::now();
        form.Model().Filter({u"ERROR", true, false, false}, false);
        RunUntil([&] { return !filtered.Filtering(); });
        const double filteredMs = Milliseconds(TClock::now() - filterStart);
        State.counters["filter_kept"] = static_cast<double>(filtered.Count());
        // The filter's ruler takes the rows in on the window's thread, a
        // slice a poll: when it has them all.
        RunUntil([&] { return filtered.FilterRuler().Fed() == filtered.Count(); });
        State.counters["filter_ruler_ms"] = Milliseconds(TClock::now() - filterStart);
        State.counters["filter_ruler_ticks"] = static_cast<double>(
            filtered.Ruler()->RulerPicture(kRulerWidth, 700).Ticks.size());
        form.Model().LeaveFilter();

        // The filter of an expression: its first screen of rows, and all.
        const TClock::time_point expressionStart = TClock::now();
        form.Model().Filter({u"ERROR AND NOT timeout", true, false, false}, false);
        RunUntil([&] { return filtered.ShownCount() >= 40 || !filtered.Filtering(); });
        const double expressionFirstMs = Milliseconds(TClock::now() - expressionStart);
        RunUntil([&] { return !filtered.Filtering(); });
        const double expressionMs = Milliseconds(TClock::now() - expressionStart);
        State.counters["filter_expr_kept"] = static_cast<double>(filtered.Count());
        form.Model().LeaveFilter();

        const double cat = Median(cats);
        if (cat < 0) {
            State.SkipWithError("cat did not run");
            return;
        }
        State.counters["workers"] = TChunkRunner::ThreadCount();
        State.counters["indexed_ms"] = indexed;
        State.counters["levelled_ms"] = levelled;
        State.counters["level_pass_window_ms"] = levelled - indexed;
        State.counters["level_pass_ms"] = Median(passes);
        State.counters["learn_shape_ms"] = Median(shapes);
        State.counters["f8_from_middle_ms"] = jumped;
        State.counters["indexer_ms"] = indexer;
        State.counters["cat_ms"] = cat;
        State.counters["indexed_per_cat"] = indexed / cat;
        State.counters["indexer_per_cat"] = indexer / cat;
        State.counters["indexer_no_levels_ms"] = Median(withoutLevels);
        State.counters["levels_on_per_off"] = indexer / Median(withoutLevels);
        // The target: the index with levels within 1.1 times the index
        // without them (at most 1 here).
        State.counters["levels_per_index_target"] = indexer / (1.1 * Median(withoutLevels));
        State.counters["level_ranges"] = levelRanges;
        State.counters["level_ranges_MiB"] = levelMiB;
        State.counters["paint_ms"] = Median(paints);
        State.counters["paint_worst_ms"] = *std::max_element(paints.begin(), paints.end());
        State.counters["paint_rows_ms"] = Median(rowPaints);
        State.counters["find_ms"] = found;
        State.counters["count_ms"] = counted;
        // The overview ruler's ticks, filled by the level pass and the count.
        State.counters["ruler_bytes"] = static_cast<double>(view.Ticks()->MemoryBytes());
        State.counters["ruler_ticks"] =
            static_cast<double>(view.RulerPicture(kRulerWidth, 700).Ticks.size());
        State.counters["filter_ms"] = filteredMs;
        State.counters["filter_expr_first_rows_ms"] = expressionFirstMs;
        State.counters["filter_expr_ms"] = expressionMs;
        State.counters["lines"] = static_cast<double>(view.LineCount().value_or(0));
        State.counters["anon_before_MiB"] = before;
        State.counters["index_anon_peak_MiB"] = indexPeak;
        State.counters["index_peak_rss_MiB"] = peakRss;
        view.Close();
    }
}
BENCHMARK(BM_ServiceLog)
    ->Arg(std::int64_t{16} << 20)
    ->Arg(std::int64_t{1} << 30)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The filter of ERROR AND NOT timeout over the service log
// (bench::MakeServiceLog, about 10 million lines at 1 GiB) in the real window,
// the log indexed and its levels recorded: by lines, and with whole entries
// and 3 lines of context (the NOT applies to an entry's trace too), and with
// each of the two alone to tell their costs apart; from OK to
// its first screen of rows shown (40 rows, or all) and to its end, the median
// of three runs each, and the memory its rows take. Run it under
// `taskset -c 0,1` for two processors.
void BM_FilterEntries(benchmark::State& State) {
    const auto size = static_cast<std::uint64_t>(State.range(0));
    const std::filesystem::path file = bench::MakeServiceLog(size);
    const QString path = QFile::decodeName(file.string().c_str());
    TfrmMain form;
    form.show();
    QCoreApplication::processEvents();
    TLargeViewModel& view = form.Model().Large();
    TFilterViewModel& filtered = form.Model().FilterView();
    for (auto _ : State) {
        form.LoadFile(path);
        if (!view.IsOpen()) {
            State.SkipWithError("the log did not open in the large view");
            return;
        }
        RunUntil([&] { return !view.Indexing() && !view.RecordingLevels(); });
        const struct {
            const char* Name;
            TFilterOptions Options;
        } kinds[] = {{"lines", {}},
                     {"entries_context3", {true, 3}},
                     {"context3", {false, 3}},
                     {"entries", {true, 0}}};
        for (const auto& kind : kinds) {
            std::vector<double> firsts;
            std::vector<double> alls;
            for (int round = 0; round < 3; ++round) {
                const TClock::time_point start = TClock::now();
                form.Model().Filter({u"ERROR AND NOT timeout", true, false, false}, false, false,
                                    kind.Options);
                RunUntil([&] { return filtered.ShownCount() >= 40 || !filtered.Filtering(); });
                firsts.push_back(Milliseconds(TClock::now() - start));
                RunUntil([&] { return !filtered.Filtering(); });
                alls.push_back(Milliseconds(TClock::now() - start));
                if (filtered.Filter()->LimitReached()) {
                    State.SkipWithError("the filter reached its memory limit");
                    return;
                }
                if (round == 2) {
                    const std::string name = kind.Name;
                    State.counters[name + "_kept"] =
                        static_cast<double>(filtered.Filter()->KeptCount());
                    State.counters[name + "_rows"] = static_cast<double>(filtered.Count());
                    State.counters[name + "_MiB"] =
                        static_cast<double>(filtered.Filter()->MemoryBytes()) / (1 << 20);
                }
                form.Model().LeaveFilter();
            }
            const std::string name = kind.Name;
            State.counters[name + "_first_rows_ms"] = Median(firsts);
            State.counters[name + "_ms"] = Median(alls);
        }
        State.counters["workers"] = TChunkRunner::ThreadCount();
        view.Close();
    }
}
BENCHMARK(BM_FilterEntries)
    ->Arg(std::int64_t{16} << 20)
    ->Arg(std::int64_t{1} << 30)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Ten highlight rules, most of which colour some of the screen's rows: the
// kinds a user writes (text, words, regular expressions, whole lines).
const std::vector<THighlightRuleLine> kTenRules{
    {"Request", "red: request 1234"},
    {"Handled", "blue word: handled"},
    {"Millis", "green regex: \\d+ ms"},
    {"Payment", "orange line: Payment gateway returned 502"},
    {"Client", "purple: client"},
    {"Error", "teal case: ERROR"},
    {"Worker", "magenta regex: worker-\\d+"},
    {"Timeout", "brown: timeout"},
    {"Reply", "grey line: reply sent"},
    {"Minute", "amber: 06:14"},
};

// A screen of the large view painted, its rows of every level (coloured:1)
// or all without one (coloured:0), the paragraphs laid out already: what
// colouring adds to a paint. Each row has four of its columns selected.
// With ruler:1 the overview ruler's strip is painted too.
// With Rules, each paint gives every row the rules' runs as the large
// view's model does (THighlightRules::Runs over the row's paragraph).
class TScreenModel final : public TPaneModel, public TRulerModel {
public:
    // With Ruler, an overview ruler of a 1 GiB log with a tick of each kind
    // in every 16th bucket: about three pixels apart on the screen, so none
    // joins another, the most boxes a ruler of this height draws; the
    // errors and warnings count from 1 to 127, so that the ticks are drawn at
    // every strength.
    TScreenModel(const TQtParagraphShaper& Shaper, double Width, double Height, bool Coloured,
                 const THighlightRules* Rules = nullptr, bool Ruler = false)
        : fRules(Rules) {
        if (Ruler) {
            fTicks = std::make_unique<TOverviewTicks>(std::uint64_t{1} << 30);
            for (std::size_t bucket = 0; bucket < fTicks->Buckets(); bucket += 16) {
                for (const ETick kind : {ETick::Error, ETick::Warning, ETick::Match, ETick::Mark}) {
                    fTicks->Add(kind, fTicks->FirstUnit(bucket),
                                1 + static_cast<unsigned>(bucket / 16 % TOverviewTicks::kMaxCount));
                }
            }
        }
        static constexpr ELevel kLevels[] = {ELevel::Info,    ELevel::Error, ELevel::Debug,
                                             ELevel::Warning, ELevel::Fatal, ELevel::None};
        const std::u16string text = u"2026-12-15 06:14:01.123 ERROR [worker-7] request 1234 "
                                    u"handled in 12 ms, reply sent to the client";
        const auto length = static_cast<std::uint64_t>(text.size());
        for (double top = 4; top + Shaper.LineHeight() <= Height; top += Shaper.LineHeight()) {
            TPaintRow row;
            row.Row.Laid = std::make_shared<const TLaidParagraph>(
                TParagraph{0, length, length, true, text}, Shaper, Width - 8);
            row.Row.Top = top;
            row.Left = 4;
            row.Level = Coloured ? kLevels[fRows.size() % std::size(kLevels)] : ELevel::None;
            row.SelectedFrom = 10;
            row.SelectedTo = 14;
            fRows.push_back(row);
        }
    }
    std::size_t RowCount() const noexcept { return fRows.size(); }

    void SetViewport(double, double, double, double) override {}
    void LayoutChanged() override {}
    bool IsOpen() const noexcept override { return true; }
    std::vector<TPaintRow> PaintRows(bool) override {
        std::vector<TPaintRow> rows = fRows;
        if (fRules != nullptr) {
            for (TPaintRow& row : rows) {
                row.Colours = fRules->Runs(row.Row.Laid->Text(), 0, row.Row.Laid->Text().size());
            }
        }
        return rows;
    }
    std::vector<std::u16string> VisibleRows() override { return {}; }
    std::vector<std::u16string> Badges() const override { return {}; }
    int BarMaximum() const override { return 0; }
    int BarValue() const override { return 0; }
    int BarPageStep() const override { return 1; }
    bool Key(EViewKey, bool, bool) override { return false; }
    bool Wants(EViewKey) const override { return false; }
    void Press(double, double, bool) override {}
    void DoubleClick(double, double) override {}
    void Drag(double, double) override {}
    void Release() noexcept override {}
    bool Dragging() const noexcept override { return false; }
    void Wheel(int, int) override {}
    void BarAction(EBarAction) override {}
    void BarMoved(int) override {}
    void Poll() override {}
    TRulerModel* Ruler() noexcept override { return fTicks ? this : nullptr; }
    TRulerPicture RulerPicture(double Width, double Height) override {
        // The large view's scale: a byte's bar value is the byte halved.
        return PaintRuler(*fTicks, {1 << 29, 1000, 1 << 28}, Width, Height,
                          [](std::uint64_t Unit) { return static_cast<double>(Unit >> 1); });
    }
    void RulerPress(double, double, double) override {}
    void RulerDrag(double, double) override {}

private:
    std::vector<TPaintRow> fRows;
    const THighlightRules* fRules;
    std::unique_ptr<TOverviewTicks> fTicks;
};

void BM_PaintScreen(benchmark::State& State) {
    TPaneView pane;
    // The memo's rectangle in the main window.
    pane.resize(775, 717);
    // The window's 11-pixel font.
    QFont font = pane.font();
    font.setPixelSize(11);
    pane.setFont(font);
    TQtParagraphShaper shaper;
    shaper.SetFont(font);
    std::vector<TRefusedRule> refused;
    const THighlightRules rules(
        kTenRules, [](const TFindWhat& What) { return MakeTextMatcher(What); }, refused);
    if (!refused.empty() || rules.Size() != 10) {
        State.SkipWithError("a rule is not used");
        return;
    }
    const bool ruler = State.range(2) != 0;
    TScreenModel model(shaper, pane.viewport()->width(), pane.viewport()->height(),
                       State.range(0) != 0, State.range(1) != 0 ? &rules : nullptr, ruler);
    pane.SetModel(&model);
    pane.show();
    QCoreApplication::processEvents();
    auto* const strip = pane.findChild<QWidget*>(QStringLiteral("rulerStrip"));
    if (strip == nullptr || strip->isVisible() != ruler) {
        State.SkipWithError("the ruler's strip is not shown as asked");
        return;
    }
    for (auto _ : State) {
        pane.viewport()->repaint();
        // Hidden without a ruler: its repaint then draws nothing.
        strip->repaint();
    }
    State.counters["rows"] = static_cast<double>(model.RowCount());
    State.counters["ruler_ticks"] =
        ruler ? static_cast<double>(model.RulerPicture(kRulerWidth, strip->height()).Ticks.size())
              : 0;
    pane.SetModel(nullptr);
}
BENCHMARK(BM_PaintScreen)
    ->ArgNames({"coloured", "rules", "ruler"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 10, 0})
    ->Args({1, 0, 1})
    ->Args({1, 10, 1})
    ->Unit(benchmark::kMicrosecond);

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

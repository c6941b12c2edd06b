// A zoo of log shapes in the real window (offscreen): each log is opened with
// View and then driven through Ctrl+End, PgDn x10, Ctrl+Home, a find of a
// string near its end, select-all and copy. A 1 ms timer in the process
// measures the event loop's longest gap from the moment the dialog closed:
// the worst stall the user would feel. Target: at most 100 ms in every case.
//
// BM_Zoo runs the zoo with the window's own routing between the memo and the
// large-log view. BM_MemoSweep forces the memo at growing sizes of each kind
// of text (short lines, one long line with and without spaces, random bytes,
// Shift-JIS, UTF-8) to place the memo's limits: each limit is the largest size
// whose worst stall stays within the target on every kind.
//
// The logs are written once to VORTELLE_BENCH_DIR (default: the system's
// temporary folder) and reused by later runs.

#include "app/Application.h"
#include "app/PaneView.h"
#include "app/TextDialog.h"
#include "app/uMain.h"
#include "crypto/Encryption.h"
#include "crypto/Rijndael.h"
#include "logcore/LogDocument.h"
#include "logcore/LogTextCheck.h"
#include "sysutil/File.h"
#include "sysutil/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <map>
#include <string>
#include <vector>

namespace vortelle {
namespace {

constexpr char kPassphrase[] = "log zoo bench pass phrase";
constexpr char kNeedle[] = "ZOO-NEEDLE-4K";
using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration Span) {
    return std::chrono::duration<double, std::milli>(Span).count();
}

QString BenchFolder() {
    return qEnvironmentVariableIsEmpty("VORTELLE_BENCH_DIR")
               ? QDir::tempPath()
               : qEnvironmentVariable("VORTELLE_BENCH_DIR");
}

// ---- Log shapes -----------------------------------------------------------------

// The plain text of a log: Size bytes, its byte at Offset given by a repeated
// Period (or by Fill for shapes that do not repeat).
struct TShape {
    std::string Name;
    int CodePage = 1252;
    std::string Period;
    std::function<void(std::uint64_t Offset, std::uint8_t* Data, std::size_t Size)> Fill;
    // Whether a needle is planted to find: not in a log of line breaks alone,
    // whose line count it would change.
    bool Needle = true;
};

std::string ToCodePage(const std::string& Utf8, const char* Charset) {
    iconv_t const cd = ::iconv_open(Charset, "UTF-8");
    std::string out(Utf8.size() * 2, '\0');
    char* in = const_cast<char*>(Utf8.data());
    std::size_t inLeft = Utf8.size();
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    ::iconv(cd, &in, &inLeft, &outAt, &outLeft);
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Log lines of 40 to 140 characters with some Windows-1252 letters.
std::string ShortLines(const char* Break) {
    std::string text;
    std::uint32_t seed = 12345;
    for (int line = 0; line < 1000; ++line) {
        seed = seed * 1103515245u + 12345u;
        text += "2026-12-15 06:14:" + std::to_string(line % 60) + " [worker " +
                std::to_string(seed % 16) + "] Caf\xe9 request " + std::to_string(line) +
                " handled in " + std::to_string(seed % 997) + " ms ";
        text.append(seed % 100, 'x');
        text += Break;
    }
    return text;
}

// Lines of a framework's log, nearly all of them coloured by level: errors
// with a Java stack trace under them, warnings, debug lines, a few infos.
std::string LevelLines() {
    static const char* const kLevelNames[] = {"ERROR", "WARN ", "DEBUG", "WARN ", "INFO "};
    std::string text;
    for (int line = 0; line < 1000; ++line) {
        const char* const level = kLevelNames[line % 5];
        text += "2026-12-15 06:14:" + std::to_string(10 + line % 50) + ".123 " + level +
                " [worker-" + std::to_string(line % 16) + "] request " + std::to_string(line) +
                " handled\r\n";
        if (level[0] == 'E') {
            text += "java.lang.IllegalStateException: request " + std::to_string(line) +
                    "\r\n\tat com.example.Handler.handle(Handler.java:42)\r\n"
                    "\tat com.example.Server.run(Server.java:7)\r\n\t... 12 more\r\n";
        }
    }
    return text;
}

// Lines of about LineBytes bytes of a sentence in the given script.
std::string LongLinesOf(const std::string& Sentence, std::size_t LineBytes) {
    std::string line;
    while (line.size() < LineBytes) {
        line += Sentence;
    }
    return line + "\r\n";
}

const char kJapanese[] = "\xe3\x83\xad\xe3\x82\xb0\xe3\x82\x92\xe8\xaa\xad\xe3\x82\x80\xe3\x80"
                         "\x82\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3"
                         "\x82\xad\xe3\x82\xb9\xe3\x83\x88\xe3\x80\x81\xe8\xa1\x8c\xe3\x81\x8c"
                         "\xe9\x95\xb7\xe3\x81\x84\xe3\x80\x82";

TShape Shape(const std::string& Name) {
    TShape shape;
    shape.Name = Name;
    if (Name == "short_lines") {
        shape.Period = ShortLines("\r\n");
    } else if (Name == "cr_only") {
        shape.Period = ShortLines("\r");
    } else if (Name == "kilo_lines") {
        shape.Period = std::string(1023, 'k') + "\n";
    } else if (Name.rfind("nul_lines_", 0) == 0 || Name.rfind("x_lines_", 0) == 0) {
        // Lines of N NULs or N letters x, and an LF.
        const std::size_t length = std::stoul(Name.substr(Name.rfind('_') + 1));
        shape.Period = std::string(length, Name[0] == 'n' ? '\0' : 'x') + "\n";
    } else if (Name == "level_lines") {
        shape.Period = LevelLines();
    } else if (Name.rfind("level_lines_", 0) == 0) {
        // Error lines of N bytes, each a head of its own: every unit coloured.
        const std::size_t length = std::stoul(Name.substr(Name.rfind('_') + 1));
        const std::string head = "2026-12-15 06:14:01.123 ERROR [worker-1] ";
        shape.Period = head + std::string(length - head.size() - 1, 'x') + "\n";
    } else if (Name == "empty_lines") {
        shape.Period = "\n";
        shape.Needle = false;
    } else if (Name == "lf_only") {
        shape.Period = ShortLines("\n");
    } else if (Name == "line_spaces") {
        shape.Period = "lorem ipsum dolor sit amet consectetur ";
    } else if (Name == "line_no_spaces") {
        shape.Period = "x";
    } else if (Name == "lines_1MiB") {
        shape.Period = LongLinesOf("lorem ipsum dolor sit amet consectetur ", (1 << 20) - 2);
    } else if (Name == "all_nul" || Name == "line_nul") {
        shape.Period = std::string(1, '\0');
    } else if (Name == "random" || Name == "line_random") {
        // Random bytes (a wrong pass phrase); on one line, without their line
        // breaks, the worst mix of scripts and control characters a line can
        // hold.
        const bool oneLine = Name == "line_random";
        shape.Fill = [oneLine](std::uint64_t Offset, std::uint8_t* Data, std::size_t Size) {
            for (std::size_t i = 0; i < Size; ++i) {
                std::uint64_t x = (Offset + i) * 0x9E3779B97F4A7C15u;
                x ^= x >> 29;
                x *= 0xBF58476D1CE4E5B9u;
                const auto byte = static_cast<std::uint8_t>(x >> 56);
                Data[i] = oneLine && (byte == '\r' || byte == '\n') ? ' ' : byte;
            }
        };
    } else if (Name == "shift_jis") {
        shape.CodePage = 932;
        shape.Period = LongLinesOf(ToCodePage(kJapanese, "SHIFT_JIS"), 8192);
    } else if (Name == "utf8") {
        shape.CodePage = 65001;
        shape.Period = LongLinesOf(kJapanese, 8192);
    } else {
        throw Exception("unknown shape " + Name);
    }
    return shape;
}

// Writes Shape's plain text of Size bytes, with the needle planted near its
// end, encrypted as a log; returns its path (kept for later runs).
QString MakeLog(const TShape& Shape, std::uint64_t Size) {
    const QString path = QDir(BenchFolder())
                             .filePath(QString("vortelle-zoo-%1-%2.log")
                                           .arg(QString::fromStdString(Shape.Name))
                                           .arg(Size));
    if (QFileInfo(path).size() == static_cast<qint64>(Size)) {
        return path;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw Exception("Cannot write the benchmark log");
    }
    const ByteString key = SHA1Digest(kPassphrase, false);
    TRijndael cipher;
    cipher.Init(key.data(), 160, nullptr);
    // A line with the needle 1/16 of the way before the end (at most 64 KiB),
    // on a line of its own where the shape has lines.
    const std::uint64_t plant =
        Shape.Needle && Size > 2 * sizeof kNeedle
            ? Size - std::min<std::uint64_t>(Size / 16 + sizeof kNeedle, 65536)
            : UINT64_MAX;
    std::vector<std::uint8_t> piece(4 << 20);
    for (std::uint64_t at = 0; at < Size; at += piece.size()) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), Size - at));
        if (Shape.Fill) {
            Shape.Fill(at, piece.data(), count);
        } else {
            const std::string& period = Shape.Period;
            std::size_t from = static_cast<std::size_t>(at % period.size());
            for (std::size_t i = 0; i < count;) {
                const std::size_t n = std::min(count - i, period.size() - from);
                std::memcpy(piece.data() + i, period.data() + from, n);
                i += n;
                from = 0;
            }
        }
        for (std::size_t i = 0; plant != UINT64_MAX && i + 1 < sizeof kNeedle; ++i) {
            if (plant + i >= at && plant + i < at + count) {
                piece[static_cast<std::size_t>(plant + i - at)] =
                    static_cast<std::uint8_t>(kNeedle[i]);
            }
        }
        // CBC over the whole log in pieces of whole blocks: the chaining
        // value carries over, a final partial block takes the keystream.
        cipher.Encrypt(piece.data(), piece.data(), static_cast<std::uint32_t>(count));
        if (file.write(reinterpret_cast<const char*>(piece.data()), static_cast<qint64>(count)) !=
            static_cast<qint64>(count)) {
            throw Exception("Cannot write the benchmark log");
        }
    }
    return path;
}

// ---- Driving the window -------------------------------------------------------------

class TStallProbe {
public:
    TStallProbe() {
        fTimer.setTimerType(Qt::PreciseTimer);
        fTimer.setInterval(1);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            const TClock::time_point now = TClock::now();
            const double gap = Milliseconds(now - fLast) - 1;
            if (gap > fWorst) {
                fWorst = gap;
                fWorstStep = fStep;
            }
            double& step = fByStep[fStep];
            step = std::max(step, gap);
            fLast = now;
        });
    }
    void Start() {
        fLast = TClock::now();
        fTimer.start();
    }
    void Stop() { fTimer.stop(); }
    void Step(const char* Name) { fStep = Name; }
    double Worst() const { return fWorst; }
    const char* WorstStep() const { return fWorstStep; }
    const std::map<std::string, double>& ByStep() const { return fByStep; }

private:
    QTimer fTimer;
    TClock::time_point fLast;
    double fWorst = 0;
    const char* fStep = "";
    const char* fWorstStep = "";
    std::map<std::string, double> fByStep;
};

// Runs Action from the event loop (as a user's event would), then lets the
// loop run until Idle holds and for Settle ms more.
void Drive(
    TStallProbe& Probe, const char* Step, const std::function<void()>& Action,
    const std::function<bool()>& Idle = [] { return true; }, int Settle = 30) {
    Probe.Step(Step);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        Action();
        ran = true;
    });
    while (!ran || !Idle()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const TClock::time_point end = TClock::now() + std::chrono::milliseconds(Settle);
    while (TClock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

struct TRun {
    double Worst = 0;
    const char* WorstStep = "";
    std::map<std::string, double> ByStep;
    bool Memo = false;
    bool Found = false;
};

// Ten highlight rules that colour much of the zoo's text: digits, words,
// every x three at a time, whole lines of errors and of stack traces.
constexpr char kTenRules[] = "[Highlight]\n"
                             "Rule.Digits=red regex: \\d+\n"
                             "Rule.Request=blue word: request\n"
                             "Rule.Errors=green line: ERROR\n"
                             "Rule.Worker=orange: worker\n"
                             "Rule.Source=purple regex: [a-z]+\\.java:\\d+\n"
                             "Rule.Cafe=teal case: Caf\n"
                             "Rule.Fours=magenta: xxxx\n"
                             "Rule.Threes=brown regex: x{3}\n"
                             "Rule.Trace=grey line regex: ^\\s+at\n"
                             "Rule.Payment=amber: Payment gateway returned 502\n";

TRun RunZoo(TfrmMain& Form, const QString& Path, int CodePage, bool Rules = false) {
    const QString settings = QDir(BenchFolder()).filePath("vortelle-zoo.conf");
    {
        QFile conf(settings);
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            conf.write(QString("[Decryption]\nDefaultPassphrase=%1\n[Display]\nCodePage=%2\n%3")
                           .arg(kPassphrase)
                           .arg(CodePage)
                           .arg(Rules ? kTenRules : "")
                           .toUtf8()) < 0) {
            throw Exception("Cannot write the benchmark settings");
        }
    }
    testing_seam::SetSettingsSearchPaths({settings.toStdString()});
    // Message boxes (a selection too large to copy, nothing found) are
    // answered at once, as a user would close them.
    bool boxSeen = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* const modal = QApplication::activeModalWidget()) {
            boxSeen = true;
            modal->close();
        }
    });
    closer.start();

    TLargeViewModel& view = Form.Model().Large();
    TStallProbe probe;
    probe.Start();
    Drive(probe, "open", [&] { Form.LoadFile(Path); });
    TRun run;
    run.Memo = Form.memLog->isVisible();
    QWidget* const text = run.Memo ? static_cast<QWidget*>(Form.memLog) : Form.lvwLog;
    const auto notBusy = [&] { return !view.Finding(); };
    Drive(probe, "ctrl+end", [&] { QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier); });
    for (int i = 0; i < 10; ++i) {
        Drive(
            probe, "pgdn", [&] { QTest::keyClick(text, Qt::Key_PageDown); }, notBusy, 5);
    }
    Drive(probe, "ctrl+home", [&] { QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier); });
    Drive(
        probe, "find",
        [&] {
            Form.ShowFind();
            Form.dlgFind->findChild<QLineEdit*>(QStringLiteral("edtFind"))->setText(kNeedle);
            Form.dlgFind->hide();
            Form.FindAgain(false);
        },
        notBusy);
    run.Found = (run.Memo ? Form.memLog->textCursor().selectedText()
                          : QString::fromStdU16String(*view.SelectedText())) == QString(kNeedle);
    Drive(probe, "select-all", [&] { QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier); });
    Drive(probe, "copy", [&] { QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier); });
    probe.Stop();
    closer.stop();
    run.Worst = probe.Worst();
    run.WorstStep = probe.WorstStep();
    run.ByStep = probe.ByStep();
    (void)boxSeen;
    testing_seam::ClearSettingsSearchPaths();
    return run;
}

TfrmMain& Form() {
    static TfrmMain* const form = [] {
        auto* const made = new TfrmMain;
        made->show();
        QCoreApplication::processEvents();
        return made;
    }();
    return *form;
}

void Report(benchmark::State& State, const TRun& Run, std::uint64_t Size) {
    State.counters["worst_stall_ms"] = Run.Worst;
    State.counters["memo"] = Run.Memo ? 1 : 0;
    State.counters["found"] = Run.Found ? 1 : 0;
    State.counters["MiB"] = static_cast<double>(Size) / (1 << 20);
    if (qEnvironmentVariableIsSet("VORTELLE_ZOO_STEPS")) {
        for (const auto& [step, ms] : Run.ByStep) {
            State.counters[step] = ms;
        }
    }
    State.SetLabel(std::string(Run.Memo ? "memo" : "view") + ", worst at " + Run.WorstStep +
                   (Run.Worst > 100 ? ", OVER 100 ms" : ""));
}

// The zoo with the window's own routing (with kTenRules when Rules).
void BM_Zoo(benchmark::State& State, const std::string& ShapeName, std::uint64_t Size, bool Rules) {
    const TShape shape = Shape(ShapeName);
    const QString path = MakeLog(shape, Size);
    TfrmMain& form = Form();
    for (auto _ : State) {
        const TRun run = RunZoo(form, path, shape.CodePage, Rules);
        if (Rules && !run.Memo) {
            State.SkipWithError("not shown in the memo");
        }
        Report(State, run, Size);
        form.Model().Large().Close();
        form.memLog->clear();
    }
}

// The memo forced, to place its limits.
void BM_MemoSweep(benchmark::State& State, const std::string& ShapeName, std::uint64_t Size) {
    const TShape shape = Shape(ShapeName);
    const QString path = MakeLog(shape, Size);
    TfrmMain& form = Form();
    const TMemoLimits limits = form.Model().MemoLimits();
    form.Model().SetMemoLimits({std::size_t{1} << 30, std::size_t{1} << 30, std::size_t{1} << 30});
    for (auto _ : State) {
        const TRun run = RunZoo(form, path, shape.CodePage);
        Report(State, run, Size);
        form.memLog->clear();
    }
    form.Model().SetMemoLimits(limits);
}

// What the not-text judgement adds to opening a log: its sample places read,
// decrypted and judged (the file in the page cache, as after the first look).
void BM_NotTextJudgement(benchmark::State& State) {
    const auto size = static_cast<std::uint64_t>(State.range(0));
    const QString path = MakeLog(Shape("short_lines"), size);
    const TLogDocument document(
        std::make_unique<TFile>(QFile::encodeName(path).toStdString(), TFileSharing::Exclusive),
        1252, kPassphrase);
    for (auto _ : State) {
        benchmark::DoNotOptimize(LogLooksLikeText(document));
    }
}
BENCHMARK(BM_NotTextJudgement)->Arg(std::int64_t{1} << 30)->Unit(benchmark::kMillisecond);

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

std::string SizeName(std::uint64_t Size) {
    if (Size % MiB == 0) {
        return std::to_string(Size / MiB) + "MiB";
    }
    if (Size % KiB == 0) {
        return std::to_string(Size / KiB) + "KiB";
    }
    return std::to_string(Size);
}

void RegisterAll() {
    const auto zoo = [](const std::string& Shape, std::uint64_t Size, const std::string& Label,
                        bool Rules = false) {
        benchmark::RegisterBenchmark(
            ("BM_Zoo/" + Shape + "/" + Label + (Rules ? "/ten_rules" : "")).c_str(), BM_Zoo, Shape,
            Size, Rules)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    for (const std::uint64_t size : {1 * MiB, 4 * MiB, 16 * MiB, 32 * MiB, 1024 * MiB}) {
        zoo("short_lines", size, SizeName(size));
    }
    for (const char* shape : {"line_spaces", "line_no_spaces"}) {
        for (const std::uint64_t size : {64 * KiB, 1 * MiB, 3 * MiB, 64 * MiB}) {
            zoo(shape, size, SizeName(size));
        }
    }
    zoo("lines_1MiB", 100 * MiB, "100MiB");
    for (const char* shape : {"cr_only", "lf_only", "empty_lines", "all_nul", "random",
                              "line_random", "shift_jis", "utf8"}) {
        zoo(shape, 4 * MiB, "4MiB");
    }
    // Each limit and one unit either side. Single-byte text with LF breaks
    // is one unit a byte; a log of N line feeds has N + 1 lines.
    for (const int delta : {-1, 0, 1}) {
        const std::string suffix = delta < 0 ? "-1" : delta > 0 ? "+1" : "";
        zoo("kilo_lines", static_cast<std::uint64_t>(TfrmMain::kMemoCapacity + delta),
            "text_limit" + suffix);
        zoo("empty_lines", static_cast<std::uint64_t>(TfrmMain::kMemoLineCount - 1 + delta),
            "line_count_limit" + suffix);
        for (const char* shape : {"line_no_spaces", "line_nul"}) {
            zoo(shape, static_cast<std::uint64_t>(TfrmMain::kMemoLineLimit + delta),
                "line_limit" + suffix);
        }
    }
    // The worst shapes at every limit at once: lines as long as they may be,
    // as many as fit.
    zoo("nul_lines_" + std::to_string(TfrmMain::kMemoLineLimit),
        static_cast<std::uint64_t>(TfrmMain::kMemoCapacity), "all_limits");
    // The memo at its limits with ten highlight rules on: the text limit in
    // kilobyte lines, lines of levels and stack traces, the line limit, the
    // line count, and every limit at once in lines of x that the rules
    // colour three and four at a time and in error lines.
    zoo("kilo_lines", static_cast<std::uint64_t>(TfrmMain::kMemoCapacity), "text_limit", true);
    zoo("level_lines", 1 * MiB, "1MiB", true);
    zoo("line_no_spaces", static_cast<std::uint64_t>(TfrmMain::kMemoLineLimit), "line_limit", true);
    zoo("empty_lines", static_cast<std::uint64_t>(TfrmMain::kMemoLineCount - 1), "line_count_limit",
        true);
    zoo("x_lines_" + std::to_string(TfrmMain::kMemoLineLimit),
        static_cast<std::uint64_t>(TfrmMain::kMemoCapacity), "all_limits", true);
    zoo("level_lines_84", static_cast<std::uint64_t>(TfrmMain::kMemoCapacity), "all_limits", true);

    const auto sweep = [](const std::string& Shape, std::uint64_t Size) {
        benchmark::RegisterBenchmark(("BM_MemoSweep/" + Shape + "/" + SizeName(Size)).c_str(),
                                     BM_MemoSweep, Shape, Size)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    // The whole text.
    for (const std::uint64_t size : {1 * MiB, 2 * MiB, 3 * MiB, 4 * MiB}) {
        for (const char* shape :
             {"kilo_lines", "short_lines", "level_lines", "random", "shift_jis", "utf8"}) {
            sweep(shape, size);
        }
    }
    // The worst coloured text within every limit: as many lines as the memo
    // takes, as long as fit in its text, every one an error.
    sweep("level_lines_84", 2 * MiB);
    // The number of lines.
    for (const std::uint64_t lines : {16000, 25000, 32000, 48000}) {
        sweep("empty_lines", lines);
    }
    // Many long lines.
    for (const std::uint64_t size : {256 * KiB, 512 * KiB, 1 * MiB, 2 * MiB}) {
        for (const char* shape :
             {"nul_lines_4096", "nul_lines_16384", "x_lines_16384", "nul_lines_24576",
              "x_lines_24576", "level_lines_24576", "nul_lines_32768", "x_lines_32768"}) {
            sweep(shape, size);
        }
    }
    // The longest line.
    for (const std::uint64_t size : {16 * KiB, 24 * KiB, 32 * KiB, 48 * KiB, 64 * KiB}) {
        for (const char* shape : {"line_spaces", "line_no_spaces", "line_nul", "line_random"}) {
            sweep(shape, size);
        }
    }
}

} // namespace
} // namespace vortelle

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    vortelle::TApplication application(argc, argv);
    vortelle::RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

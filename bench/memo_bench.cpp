// From a chosen log to the memo's text: the View command's own pipeline (read
// + decrypt + code page conversion + line breaks) against the memo accepting
// the same text, for a 10 MiB log; and the memo's time at growing sizes. The
// memo's limits themselves are placed by log_zoo_bench, on the worst shapes.

#include "app/Application.h"
#include "app/uMain.h"
#include "crypto/Encryption.h"
#include "logcore/LogDocument.h"
#include "logcore/LogText.h"
#include "sysutil/File.h"
#include "sysutil/Settings.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vortelle {
namespace {

constexpr char kPassphrase[] = "memo bench pass phrase";
constexpr int kCodePage = 1252;
// Read the whole log, whatever the memo would take.
constexpr std::size_t kWholeLog = std::size_t{1} << 30;

// Log-like text of Size bytes: CR LF lines of 40 to 140 characters with some
// Windows-1252 letters.
ByteString MakeLogText(std::size_t Size) {
    ByteString text;
    text.reserve(Size + 200);
    std::uint32_t seed = 12345;
    std::uint64_t line = 0;
    while (text.size() < Size) {
        seed = seed * 1103515245u + 12345u;
        text += "2026-12-15 06:14:" + std::to_string(line % 60) + " [worker " +
                std::to_string(seed % 16) + "] Caf\xe9 request " + std::to_string(line) +
                " handled in " + std::to_string(seed % 997) + " ms ";
        text.append(seed % 100, 'x');
        text += "\r\n";
        ++line;
    }
    text.resize(Size);
    return text;
}

class TLogFixture {
public:
    explicit TLogFixture(std::size_t Size) {
        fPath = fDir.filePath("bench.log");
        const ByteString log = EncryptData(MakeLogText(Size), kPassphrase, ByteString(), "SHA1");
        QFile file(fPath);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(log.data(), static_cast<qint64>(log.size())) !=
                static_cast<qint64>(log.size())) {
            throw Exception("Cannot write the benchmark log");
        }
    }
    const QString& Path() const { return fPath; }

private:
    QTemporaryDir fDir;
    QString fPath;
};

// The whole text of the log, as the memo gets it (the text becomes a QString
// only for the memo).
QString MemoText(const QString& Path) {
    const TLogDocument document(std::make_unique<TFile>(QFile::encodeName(Path).toStdString()),
                                kCodePage, kPassphrase);
    return QString::fromStdU16String(*ReadLogText(document, kWholeLog));
}

// Open + read + decrypt + convert + line breaks: everything the View command
// does between the dialog and the memo.
void BM_LogPipeline(benchmark::State& State) {
    const auto size = static_cast<std::size_t>(State.range(0));
    const TLogFixture log(size);
    const std::string path = QFile::encodeName(log.Path()).toStdString();
    for (auto _ : State) {
        const TLogDocument document(std::make_unique<TFile>(path, TFileSharing::Exclusive),
                                    kCodePage, kPassphrase);
        TWiped<std::u16string> text = ReadLogText(document, kWholeLog);
        benchmark::DoNotOptimize(text->data());
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * size));
}
BENCHMARK(BM_LogPipeline)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The View command in the real window on a 1 MiB log, with settings that
// name Others further pass phrases, none of which fits: a log encrypted with
// another pass phrase (NotText 1) gets the notice and has every one tried on
// its sample; one that reads (NotText 0) has none tried.
void BM_ViewTriesOtherPassphrases(benchmark::State& State) {
    const bool notText = State.range(0) != 0;
    const auto others = static_cast<int>(State.range(1));
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.log");
    const ByteString log = EncryptData(MakeLogText(std::size_t{1} << 20),
                                       notText ? "another pass phrase" : kPassphrase, "", "SHA1");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(log.data(), static_cast<qint64>(log.size())) !=
            static_cast<qint64>(log.size())) {
        throw Exception("Cannot write the benchmark log");
    }
    file.close();
    ByteString settings = ByteString("[Decryption]\nDefaultPassphrase=") + kPassphrase + "\n";
    for (int i = 0; i < others; ++i) {
        settings +=
            "Passphrase.Site" + std::to_string(i) + "=site pass phrase " + std::to_string(i) + "\n";
    }
    settings += "[Display]\nCodePage=1252\n";
    const QString conf = dir.filePath("vortelle.conf");
    QFile confFile(conf);
    if (!confFile.open(QIODevice::WriteOnly) ||
        confFile.write(settings.data(), static_cast<qint64>(settings.size())) !=
            static_cast<qint64>(settings.size())) {
        throw Exception("Cannot write the benchmark settings");
    }
    confFile.close();
    testing_seam::SetSettingsSearchPaths({QFile::encodeName(conf).toStdString()});
    TfrmMain form;
    for (auto _ : State) {
        form.LoadFile(path);
        if (form.lblNotice->isHidden() == notText) {
            State.SkipWithError("the notice is not as expected");
            break;
        }
    }
    testing_seam::ClearSettingsSearchPaths();
}
BENCHMARK(BM_ViewTriesOtherPassphrases)
    ->ArgsProduct({{0, 1}, {0, 1, 8}})
    ->Unit(benchmark::kMillisecond);

// The real window's memo accepting the text (the window not shown, as while
// the View command runs).
void BM_MemoSetPlainText(benchmark::State& State) {
    const auto size = static_cast<std::size_t>(State.range(0));
    const TLogFixture log(size);
    const QString text = MemoText(log.Path());
    TfrmMain form;
    for (auto _ : State) {
        form.memLog->setPlainText(text);
        State.PauseTiming();
        form.memLog->clear();
        State.ResumeTiming();
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * size));
}
BENCHMARK(BM_MemoSetPlainText)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The window shown: the memo accepting the text and painting it once, which is
// the time the window is frozen, at growing sizes.
void BM_MemoFreeze(benchmark::State& State) {
    const auto size = static_cast<std::size_t>(State.range(0));
    const TLogFixture log(size);
    const QString text = MemoText(log.Path());
    TfrmMain form;
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : State) {
        form.memLog->setPlainText(text);
        form.repaint();
        QCoreApplication::processEvents();
        State.PauseTiming();
        form.memLog->clear();
        QCoreApplication::processEvents();
        State.ResumeTiming();
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * size));
}
BENCHMARK(BM_MemoFreeze)
    ->Arg(8 << 20)
    ->Arg(16 << 20)
    ->Arg(32 << 20)
    ->Arg(64 << 20)
    ->Iterations(3)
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

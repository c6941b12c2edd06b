// From a chosen log to the memo's text: the View command's own pipeline (read
// + decrypt + code page conversion + line breaks) against the memo accepting
// the same text, for a 10 MiB log; and the memo's time at growing sizes. The
// memo's limits themselves are placed by log_zoo_bench, on the worst shapes.

#include "app/Application.h"
#include "app/LogMemo.h"
#include "app/uMain.h"
#include "crypto/Encryption.h"
#include "logcore/LogDocument.h"
#include "logcore/LogText.h"
#include "sysutil/File.h"
#include "sysutil/Settings.h"
#include "view/LevelColours.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Marked lines in the memo: a screen painted (the viewport repainted) with
// no mark, with every line marked by its block's mark (TLogMemo's tint, which
// paints the marked blocks on screen only), and with every line marked by a
// full-width extra selection (the edit's own way to tint whole lines, which
// it walks for every paint); and the time to mark every line either way.
// Text of the memo's capacity, in lines of 40 to 140 characters.
enum EMarkWay { kNoMarks, kBlockMarks, kExtraSelections };

void MarkAll(TfrmMain& Form, EMarkWay Way) {
    auto& memo = static_cast<TLogMemo&>(*Form.memLog);
    if (Way == kBlockMarks) {
        std::vector<std::uint64_t> lines(static_cast<std::size_t>(memo.document()->blockCount()));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i] = i;
        }
        memo.SetMarked(lines, true);
    } else if (Way == kExtraSelections) {
        QList<QTextEdit::ExtraSelection> selections;
        for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(block);
            selection.format.setBackground(QColor(kMarkTint.R, kMarkTint.G, kMarkTint.B));
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
            selections.push_back(selection);
        }
        memo.setExtraSelections(selections);
    }
}

void BM_MemoMarkedPaint(benchmark::State& State) {
    const auto way = static_cast<EMarkWay>(State.range(0));
    const TLogFixture log(TfrmMain::kMemoCapacity);
    const QString text = MemoText(log.Path());
    TfrmMain form;
    form.show();
    form.memLog->setPlainText(text);
    MarkAll(form, way);
    QCoreApplication::processEvents();
    for (auto _ : State) {
        form.memLog->viewport()->repaint();
    }
    State.counters["lines"] = form.memLog->document()->blockCount();
}
BENCHMARK(BM_MemoMarkedPaint)
    ->Arg(kNoMarks)
    ->Arg(kBlockMarks)
    ->Arg(kExtraSelections)
    ->Unit(benchmark::kMillisecond);

void BM_MemoMarkEveryLine(benchmark::State& State) {
    const auto way = static_cast<EMarkWay>(State.range(0));
    const TLogFixture log(TfrmMain::kMemoCapacity);
    const QString text = MemoText(log.Path());
    TfrmMain form;
    form.show();
    form.memLog->setPlainText(text);
    for (auto _ : State) {
        MarkAll(form, way);
        QCoreApplication::processEvents();
        State.PauseTiming();
        form.memLog->setExtraSelections({});
        auto& memo = static_cast<TLogMemo&>(*form.memLog);
        const std::vector<std::uint64_t> marks = memo.Marks();
        memo.SetMarked(marks, false);
        QCoreApplication::processEvents();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_MemoMarkEveryLine)
    ->Arg(kBlockMarks)
    ->Arg(kExtraSelections)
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

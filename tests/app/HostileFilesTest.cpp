// Hostile and odd files given to the real window on the offscreen platform:
// each gets its error box (or a view without one), and a View of a good log
// through the file dialog works right after it.

#include "app/Application.h"
#include "app/PaneView.h"
#include "app/uMain.h"
#include "logcore/LogDocument.h"
#include "sysutil/Settings.h"
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace vortelle {
namespace {

using test::TBoxSeen;
using test::TModalScript;
using test::WriteBytes;
using test::WriteLog;

// Set in the child process that runs one row of the table as an unprivileged
// user: only that row runs there.
constexpr char kOnlyRowVariable[] = "VORTELLE_HOSTILE_ONLY_ROW";

class HostileFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fDirPath = QDir(fDir.path()).absolutePath();
        const QString settings = Path("vortelle.conf");
        WriteBytes(settings, test::SettingsText("1252"));
        testing_seam::SetSettingsSearchPaths({settings.toStdString()});
        WriteLog(Path("good.log"), "good");
        fForm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm));
    }
    void TearDown() override {
        test::SetLogOpenedHook(nullptr);
        testing_seam::ClearSettingsSearchPaths();
    }
    QString Path(const QString& Name) const { return fDirPath + u'/' + Name; }

    // The View command through the real file dialog, choosing FileName.
    void ViewWithDialog(const QString& FileName) {
        TModalScript script;
        script.Then<QFileDialog>(
            [&](QFileDialog* Dialog) { test::ChooseInFileDialog(*Dialog, FileName); });
        QTest::mouseClick(fForm.btnView, Qt::LeftButton);
        EXPECT_TRUE(script.Done());
        EXPECT_FALSE(script.TimedOut()) << "the dialog did not close";
    }

    // Runs the row Row of this test in a child process of this program as the
    // user "nobody", for whom file permissions hold (root reads any file).
    // Returns false (and why in Reason) when that cannot be done here.
    static bool RunRowAsNobody(const char* Row, QString& Reason) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty()) {
            Reason = "setpriv (util-linux) is not installed";
            return false;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kOnlyRowVariable, Row);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", "/tmp");
        environment.insert("TMPDIR", "/tmp");
        environment.remove("XDG_RUNTIME_DIR");
        // The child runs this one test whatever shard of the suite this run is.
        environment.remove("GTEST_TOTAL_SHARDS");
        environment.remove("GTEST_SHARD_INDEX");
        environment.remove("GTEST_SHARD_STATUS_FILE");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setWorkingDirectory("/");
        const auto* const info = ::testing::UnitTest::GetInstance()->current_test_info();
        child.start(setpriv,
                    {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                     QCoreApplication::applicationFilePath(),
                     QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        if (!child.waitForStarted(10000)) {
            Reason = "setpriv could not be started";
            return false;
        }
        EXPECT_TRUE(child.waitForFinished(300000));
        const QByteArray output = child.readAll();
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 127) {
            Reason = "the test program cannot be run as nobody: " + QString::fromLocal8Bit(output);
            return false;
        }
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The child must really have run the row, not skipped or filtered it.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return true;
    }

    QTemporaryDir fDir;
    QString fDirPath;
    TfrmMain fForm;
};

// How a file should end up in the window when no error box is expected.
enum class TShown {
    Error,   // an error box; the memo is cleared
    Memo,    // the memo shows Text
    Garbled, // the memo shows meaningless text (a file that is no log)
    Large,   // the large-log view, its end reachable
};

TEST_F(HostileFilesTest, EachGetsTheRightMessageAndTheWindowStaysUsable) {
    // Bytes that are not valid UTF-8 in a file name: Qt shows them as U+FFFD.
    const QByteArray oddBytes("odd \xff\xfe name \xc3.log");
    const QString oddName = QFile::decodeName(oddBytes);
    ASSERT_TRUE(oddName.contains(QChar(0xFFFD)));
    const QByteArray dir = QFile::encodeName(fDirPath);
    const QByteArray oddPath = dir + '/' + oddBytes;
    const QByteArray oddFifo = dir + "/pipe \xff.log";

    // File names in expected messages are the full expanded path.
    const auto cannotOpen = [this](const QString& Name, const QString& Description) {
        return QString("Cannot open file \"%1\". %2.").arg(Path(Name), Description);
    };
    const auto truncateTo = [](std::int64_t Size) {
        return [Size](const TFile& File) { ASSERT_EQ(::truncate(File.Path().c_str(), Size), 0); };
    };

    struct Row {
        const char* Name;
        // Makes the file (if any) and returns the name to view.
        std::function<QString()> Make;
        TShown Shown;
        // The error box's text, or the memo's text.
        QString Text;
        // Runs as soon as the file is open.
        std::function<void(const TFile&)> Opened = nullptr;
        std::size_t Capacity = TfrmMain::kMemoCapacity;
        // File permissions do not hold for root: run as nobody.
        bool Unprivileged = false;
    };
    const Row rows[] = {
        {"missing", [this] { return Path("missing.log"); }, TShown::Error,
         cannotOpen("missing.log", "No such file or directory")},
        {"directory",
         [this] {
             EXPECT_TRUE(QDir(fDirPath).mkdir("folder.log"));
             return Path("folder.log");
         },
         TShown::Error, cannotOpen("folder.log", "Is a directory")},
        {"FIFO without a writer",
         [this] {
             EXPECT_EQ(::mkfifo(QFile::encodeName(Path("pipe.log")).constData(), 0600), 0);
             return Path("pipe.log");
         },
         TShown::Error, cannotOpen("pipe.log", "The file is a pipe, not a regular file")},
        {"/dev/zero", [] { return QString("/dev/zero"); }, TShown::Error,
         "Cannot open file \"/dev/zero\". The file is a device, not a regular file."},
        {"/dev/null", [] { return QString("/dev/null"); }, TShown::Error,
         "Cannot open file \"/dev/null\". The file is a device, not a regular file."},
        {"symlink loop",
         [this] {
             EXPECT_EQ(::symlink("loop-b.log", QFile::encodeName(Path("loop-a.log")).constData()),
                       0);
             EXPECT_EQ(::symlink("loop-a.log", QFile::encodeName(Path("loop-b.log")).constData()),
                       0);
             return Path("loop-a.log");
         },
         TShown::Error, cannotOpen("loop-a.log", "Too many levels of symbolic links")},
        {"no read permission",
         [this] {
             WriteLog(Path("secret.log"), "secret");
             EXPECT_EQ(::chmod(QFile::encodeName(Path("secret.log")).constData(), 0200), 0);
             return Path("secret.log");
         },
         TShown::Error, cannotOpen("secret.log", "Permission denied"), nullptr,
         TfrmMain::kMemoCapacity, true},
        {"0 bytes",
         [this] {
             WriteBytes(Path("empty.log"), "");
             return Path("empty.log");
         },
         TShown::Memo, ""},
        // A single byte is a final partial block: one meaningless character.
        {"1 byte",
         [this] {
             WriteBytes(Path("one.log"), "x");
             return Path("one.log");
         },
         TShown::Garbled, ""},
        {"shrinks while read",
         [this] {
             WriteLog(Path("shrinks.log"), ByteString(5000, 'a'));
             return Path("shrinks.log");
         },
         TShown::Error, "Stream read error.", truncateTo(100)},
        {"shrinks while read by the large view",
         [this] {
             WriteLog(Path("shrinks-large.log"), ByteString(50000, 'a'));
             return Path("shrinks-large.log");
         },
         TShown::Error, "Stream read error.", truncateTo(7), 1000},
        {"name not valid UTF-8",
         [&] {
             // Written under a plain name, then given the odd bytes.
             WriteLog(Path("odd-source.log"), "odd name\r\n");
             EXPECT_EQ(::rename(QFile::encodeName(Path("odd-source.log")).constData(),
                                oddPath.constData()),
                       0);
             return Path(oddName);
         },
         TShown::Memo, "odd name\n"},
        {"name not valid UTF-8, not a regular file",
         [&] {
             EXPECT_EQ(::mkfifo(oddFifo.constData(), 0600), 0);
             return QFile::decodeName(oddFifo);
         },
         TShown::Error,
         QString("Cannot open file \"%1\". The file is a pipe, not a regular file.")
             .arg(Path(QString("pipe ") + QChar(0xFFFD) + ".log"))},
        {"sparse file above 4 GiB",
         [this] {
             WriteBytes(Path("sparse.log"), "");
             EXPECT_EQ(::truncate(QFile::encodeName(Path("sparse.log")).constData(),
                                  (std::int64_t{1} << 32) + 1005),
                       0);
             return Path("sparse.log");
         },
         TShown::Large, ""},
        {"plain text, not encrypted",
         [this] {
             WriteBytes(Path("plain.log"), ByteString(1000, 'x') + "\r\nplain text\r\n");
             return Path("plain.log");
         },
         TShown::Garbled, ""},
    };

    const QByteArray onlyRow = qgetenv(kOnlyRowVariable);
    bool ranOne = false;
    for (const Row& row : rows) {
        if (!onlyRow.isEmpty() && onlyRow != row.Name) {
            continue;
        }
        SCOPED_TRACE(row.Name);
        if (row.Unprivileged && ::geteuid() == 0) {
            QString reason;
            if (!RunRowAsNobody(row.Name, reason)) {
                std::printf("Row \"%s\" skipped: %s\n", row.Name, qPrintable(reason));
            }
            continue;
        }
        ranOne = true;
        const QString file = row.Make();
        fForm.memLog->setPlainText("text of an earlier log");
        test::SetMemoCapacity(fForm, row.Capacity);
        test::SetLogOpenedHook(row.Opened);
        TModalScript script;
        TBoxSeen seen;
        if (row.Shown == TShown::Error) {
            script.ThenErrorBox(seen);
        }
        RunGuarded([&] { fForm.LoadFile(file); });
        test::SetLogOpenedHook(nullptr);

        const QString memo = fForm.memLog->toPlainText();
        switch (row.Shown) {
        case TShown::Error:
            EXPECT_TRUE(script.Done()) << "no error box";
            EXPECT_EQ(seen.Title, "Vortelle");
            EXPECT_EQ(seen.Text, row.Text);
            EXPECT_EQ(seen.Icon, QMessageBox::Critical);
            EXPECT_TRUE(memo.isEmpty());
            EXPECT_FALSE(fForm.Model().Large().IsOpen());
            break;
        case TShown::Memo:
            EXPECT_EQ(memo, row.Text);
            break;
        case TShown::Garbled: {
            const qint64 size = QFileInfo(file).size();
            EXPECT_FALSE(memo.isEmpty());
            EXPECT_LE(memo.size(), size);
            EXPECT_FALSE(memo.contains("plain text"));
            break;
        }
        case TShown::Large: {
            TLargeViewModel& view = fForm.Model().Large();
            const QScrollBar& bar = *fForm.lvwLog->verticalScrollBar();
            ASSERT_TRUE(view.IsOpen());
            EXPECT_TRUE(fForm.lvwLog->isVisible());
            EXPECT_EQ(view.Document()->Size(), (std::uint64_t{1} << 32) + 1005);
            EXPECT_FALSE(test::Rows(view).isEmpty());
            view.ScrollToEnd();
            EXPECT_FALSE(test::Rows(view).isEmpty());
            EXPECT_EQ(bar.value(), bar.maximum());
            // The end shows: the zeros decrypt to one block repeated, a line
            // laid out in pieces of a segment.
            EXPECT_GT(view.TopParagraph(), view.Document()->Size() - 4 * kSegmentBytes);
            break;
        }
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(fForm.isEnabled());

        // The window goes on working: the next View shows a good log.
        test::SetMemoCapacity(fForm, TfrmMain::kMemoCapacity);
        ViewWithDialog(Path("good.log"));
        EXPECT_EQ(fForm.memLog->toPlainText(), "good");
        EXPECT_FALSE(fForm.Model().Large().IsOpen());
        EXPECT_TRUE(fForm.memLog->isVisible());
    }
    if (!onlyRow.isEmpty()) {
        EXPECT_TRUE(ranOne) << "no row named " << onlyRow.constData();
    }
    // The temporary folder cannot remove names Qt cannot encode again.
    ::unlink(oddPath.constData());
    ::unlink(oddFifo.constData());
}

} // namespace
} // namespace vortelle

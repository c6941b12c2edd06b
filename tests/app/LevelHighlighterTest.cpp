// The memo's lines coloured by level: each block's level and format on a log
// with a stack trace, the entry shape learnt from the text's first lines,
// an edit colouring the entry again, and the real window's memo coloured as
// a log is shown.

#include "app/LevelHighlighter.h"
#include "app/LogMemo.h"
#include "app/uMain.h"
#include "logcore/TextMatcher.h"
#include "sysutil/Settings.h"
#include "tests/app/AppTestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vortelle {
namespace {

// A log of the usual shape: timestamp, level, thread, message; a Java stack
// trace under an error; a line with a timestamp and no level token.
const char16_t kLog[] = u"2026-12-15 06:14:01.123 INFO  [main] Starting\r\n"
                        u"2026-12-15 06:14:02.456 ERROR [worker-1] Request failed\r\n"
                        u"java.lang.IllegalStateException: boom\r\n"
                        u"\tat com.example.Foo.bar(Foo.java:10)\r\n"
                        u"\tat com.example.Main.main(Main.java:5)\r\n"
                        u"Caused by: java.io.IOException: disk full\r\n"
                        u"\t... 2 more\r\n"
                        u"2026-12-15 06:14:03.000 WARN  [worker-2] Slow reply\r\n"
                        u"2026-12-15 06:14:04.000 DEBUG [worker-2] Detail\r\n"
                        u"2026-12-15 06:14:05.000 [worker-3] no level here\r\n"
                        u"2026-12-15 06:14:06.000 FATAL [main] Going down";
const ELevel kLevels[] = {ELevel::Info,  ELevel::Error, ELevel::Error, ELevel::Error,
                          ELevel::Error, ELevel::Error, ELevel::Error, ELevel::Warning,
                          ELevel::Debug, ELevel::None,  ELevel::Fatal};

// Each block's level, and whether its format is its level's colour over the
// whole line (or no format, for a plain line).
struct TBlockSeen {
    std::vector<ELevel> Levels;
    std::vector<std::string> Faults;
};

TBlockSeen Blocks(const QPlainTextEdit& Memo) {
    TBlockSeen seen;
    for (QTextBlock block = Memo.document()->firstBlock(); block.isValid(); block = block.next()) {
        const ELevel level = TLevelHighlighter::BlockLevel(block.userState());
        seen.Levels.push_back(level);
        const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
        const std::string name = block.text().left(30).toStdString();
        if (const std::optional<TRgb> own = LevelColour(level)) {
            if (formats.size() != 1 || formats[0].start != 0 ||
                formats[0].length != block.length() - 1 ||
                formats[0].format.foreground().color() != QColor(own->R, own->G, own->B)) {
                seen.Faults.push_back("not in its colour: " + name);
            }
        } else if (!formats.isEmpty()) {
            seen.Faults.push_back("coloured: " + name);
        }
    }
    return seen;
}

std::vector<ELevel> Levels(std::initializer_list<ELevel> Levels) {
    return Levels;
}

TEST(LevelHighlighter, EachLineTakesItsEntrysLevelAndColour) {
    TLogMemo memo;
    auto* const highlighter = new TLevelHighlighter(memo);
    highlighter->LearnShape(kLog);
    memo.setPlainText(QString::fromUtf16(kLog));
    const TBlockSeen seen = Blocks(memo);
    EXPECT_EQ(seen.Levels, std::vector<ELevel>(std::begin(kLevels), std::end(kLevels)));
    EXPECT_EQ(seen.Faults, std::vector<std::string>{});
    // Colouring is no edit: a text shown is said to change once (each
    // change ends the memo's last find), and nothing after it.
    TLogMemo shown;
    auto* const other = new TLevelHighlighter(shown);
    QCoreApplication::processEvents();
    const QSignalSpy changes(&shown, &QPlainTextEdit::textChanged);
    other->LearnShape(kLog);
    shown.setPlainText(QString::fromUtf16(kLog));
    QCoreApplication::processEvents();
    EXPECT_EQ(Blocks(shown).Faults, std::vector<std::string>{});
    EXPECT_EQ(changes.count(), 1);
}

TEST(LevelHighlighter, ATextWhoseFirstLinesShowNoHeadLearnsFromTheFirstHeadMet) {
    // Learnt from the first units only, none of which holds a head: the
    // trace's lines are heads of their own, without a level, until the first
    // head with one is met (the shape is then learnt from it on).
    TLogMemo memo;
    auto* const highlighter = new TLevelHighlighter(memo, 4);
    const std::u16string log = u"java.lang.IllegalStateException: boom\n"
                               u"\tat com.example.Foo.bar(Foo.java:10)\n"
                               u"2026-12-15 06:14:02.456 ERROR [worker-1] failed\n"
                               u"\tat com.example.Foo.bar(Foo.java:10)\n";
    highlighter->LearnShape(log);
    memo.setPlainText(QString::fromStdU16String(log));
    EXPECT_EQ(Blocks(memo).Levels,
              Levels({ELevel::None, ELevel::None, ELevel::Error, ELevel::Error, ELevel::Error}));
}

TEST(LevelHighlighter, AnEditedHeadColoursItsEntryAgainAndTheMemoStaysEditable) {
    TLogMemo memo;
    auto* const highlighter = new TLevelHighlighter(memo);
    highlighter->LearnShape(kLog);
    memo.setPlainText(QString::fromUtf16(kLog));
    ASSERT_FALSE(memo.isReadOnly());
    // ERROR becomes INFO: the head and its trace are plain.
    const QTextBlock head = memo.document()->findBlockByNumber(1);
    QTextCursor cursor(head);
    cursor.setPosition(head.position() + static_cast<int>(head.text().indexOf("ERROR")));
    cursor.setPosition(cursor.position() + 5, QTextCursor::KeepAnchor);
    ASSERT_EQ(cursor.selectedText(), "ERROR");
    cursor.insertText("INFO");
    TBlockSeen seen = Blocks(memo);
    std::vector<ELevel> expected(std::begin(kLevels), std::end(kLevels));
    std::fill(expected.begin() + 1, expected.begin() + 7, ELevel::Info);
    EXPECT_EQ(seen.Levels, expected);
    EXPECT_EQ(seen.Faults, std::vector<std::string>{});
    // A line typed under the warning continues it.
    QTextCursor end(memo.document()->findBlockByNumber(7));
    end.movePosition(QTextCursor::EndOfBlock);
    end.insertText("\n    retried twice");
    seen = Blocks(memo);
    ASSERT_GT(seen.Levels.size(), 8U);
    EXPECT_EQ(seen.Levels[8], ELevel::Warning);
    EXPECT_EQ(seen.Faults, std::vector<std::string>{});
}

TEST(LevelHighlighter, TheWindowsMemoIsColouredAsALogIsShown) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath("vortelle.conf");
    test::WriteBytes(settings, test::SettingsText("1252"));
    testing_seam::SetSettingsSearchPaths({settings.toStdString()});
    ByteString plain;
    for (const char16_t c : std::u16string_view(kLog)) {
        plain += static_cast<char>(c);
    }
    test::WriteLog(dir.filePath("trace.log"), plain);
    {
        TfrmMain form;
        form.LoadFile(dir.filePath("trace.log"));
        const TBlockSeen seen = Blocks(*form.memLog);
        EXPECT_EQ(seen.Levels, std::vector<ELevel>(std::begin(kLevels), std::end(kLevels)));
        EXPECT_EQ(seen.Faults, std::vector<std::string>{});
    }
    testing_seam::ClearSettingsSearchPaths();
}

// The colour the character at Position of Block is drawn in: the last of
// its formats that covers it, none when none does.
std::optional<QColor> ColourAt(const QTextBlock& Block, int Position) {
    std::optional<QColor> colour;
    for (const QTextLayout::FormatRange& range : Block.layout()->formats()) {
        if (range.start <= Position && Position < range.start + range.length &&
            range.format.hasProperty(QTextFormat::ForegroundBrush)) {
            colour = range.format.foreground().color();
        }
    }
    return colour;
}

// The rules' pass colours a line a step when its slice is shorter than a
// line takes, from the first line to the last; new rules colour anew, and no
// rules take the rules' colours away. None of it is an edit.
TEST(LevelHighlighter, TheRulesPassColoursEveryLineAfterTheTextIsSet) {
    TLogMemo memo;
    auto* const highlighter = new TLevelHighlighter(memo, TLevelHighlighter::kShapeUnits, 0);
    std::vector<TRefusedRule> refused;
    const auto rules = [&](const char* Rule) {
        return std::make_shared<const THighlightRules>(
            std::vector<THighlightRuleLine>{{"R", Rule}},
            [](const TFindWhat& What) {
                return std::shared_ptr<const TTextMatcher>(
                    MakeNeedleMatcher(What.Needle, What.MatchCase, What.WholeWord));
            },
            refused);
    };
    highlighter->SetRules(rules("blue: request"));
    const QSignalSpy changes(&memo, &QPlainTextEdit::textChanged);
    QString text;
    for (int i = 0; i < 50; ++i) {
        text += QString("line %1 request\n").arg(i);
    }
    highlighter->LearnShape(text.toStdU16String());
    memo.setPlainText(text);
    const QColor blue(0x15, 0x65, 0xC0);
    const auto colouredLines = [&](const std::optional<QColor>& Colour) {
        int coloured = 0;
        for (QTextBlock block = memo.document()->firstBlock(); block.isValid();
             block = block.next()) {
            const int at = static_cast<int>(block.text().indexOf("request"));
            coloured += at >= 0 && ColourAt(block, at) == Colour ? 1 : 0;
        }
        return coloured;
    };
    EXPECT_EQ(colouredLines(blue), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(highlighter->ColouringRules()) << "one line a step";
    ASSERT_TRUE(test::WaitFor([&] { return !highlighter->ColouringRules(); }));
    EXPECT_EQ(colouredLines(blue), 50);
    highlighter->SetRules(rules("green: request"));
    ASSERT_TRUE(test::WaitFor([&] { return !highlighter->ColouringRules(); }));
    EXPECT_EQ(colouredLines(QColor(0x2E, 0x7D, 0x32)), 50);
    highlighter->SetRules(nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return !highlighter->ColouringRules(); }));
    EXPECT_EQ(colouredLines(std::nullopt), 50);
    EXPECT_EQ(changes.count(), 1);
}

// The rules colour the memo's lines over their level's colour; a log shown
// again unchanged is coloured again when the rules changed.
TEST(LevelHighlighter, TheWindowsMemoIsColouredByTheRulesOverTheLevels) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath("vortelle.conf");
    test::WriteBytes(settings, test::SettingsText("1252"));
    testing_seam::SetSettingsSearchPaths({settings.toStdString()});
    ByteString plain;
    for (const char16_t c : std::u16string_view(kLog)) {
        plain += static_cast<char>(c);
    }
    test::WriteLog(dir.filePath("trace.log"), plain);
    const QColor blue(0x15, 0x65, 0xC0);
    const QColor green(0x2E, 0x7D, 0x32);
    const std::optional<TRgb> error = LevelColour(ELevel::Error);
    {
        TfrmMain form;
        form.LoadFile(dir.filePath("trace.log"));
        const QTextBlock failed = form.memLog->document()->findBlockByNumber(1);
        const int request = static_cast<int>(failed.text().indexOf("Request"));
        EXPECT_EQ(ColourAt(failed, request), QColor(error->R, error->G, error->B));

        test::WriteBytes(settings, test::SettingsText("1252") +
                                       "\n[Highlight]\nRule.Request=blue: request\n"
                                       "Rule.Failed=green: FAILED\nRule.Slow=teal line: slow\n");
        auto* const highlighter = form.memLog->document()->findChild<TLevelHighlighter*>();
        ASSERT_NE(highlighter, nullptr);
        const QSignalSpy changes(form.memLog, &QPlainTextEdit::textChanged);
        form.LoadFile(dir.filePath("trace.log"));
        // The rules' pass comes after the event that showed the log.
        EXPECT_TRUE(highlighter->ColouringRules());
        EXPECT_EQ(ColourAt(failed, request), QColor(error->R, error->G, error->B));
        ASSERT_TRUE(test::WaitFor([&] { return !highlighter->ColouringRules(); }));
        EXPECT_EQ(changes.count(), 0) << "colouring again is no edit";
        EXPECT_EQ(ColourAt(failed, request), blue);
        EXPECT_EQ(ColourAt(failed, request + 7), QColor(error->R, error->G, error->B));
        EXPECT_EQ(ColourAt(failed, request + 8), green);
        EXPECT_EQ(ColourAt(failed, 0), QColor(error->R, error->G, error->B));
        const QTextBlock slow = form.memLog->document()->findBlockByNumber(7);
        EXPECT_EQ(ColourAt(slow, 0), QColor(0x00, 0x79, 0x6B));
        EXPECT_EQ(ColourAt(slow, slow.length() - 2), QColor(0x00, 0x79, 0x6B));
        // A plain line: only the rule's characters are coloured.
        EXPECT_EQ(form.memLog->document()->findBlockByNumber(9).layout()->formats().size(), 0);
        EXPECT_TRUE(form.lblNotice->text().isEmpty()) << form.lblNotice->text().toStdString();
    }
    testing_seam::ClearSettingsSearchPaths();
}

} // namespace
} // namespace vortelle

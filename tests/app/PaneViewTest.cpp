// The pane widget alone, over a model that records what it is told: Qt's
// keys, mouse, wheel, scroll bars and timers become the model's calls, and
// the widget does what the model asks of its host.

#include "app/PaneView.h"
#include "app/QtParagraphShaper.h"
#include "tests/app/AppTestSupport.h"
#include "view/LaidParagraph.h"
#include "view/LevelColours.h"
#include "view/OverviewRuler.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vortelle {
namespace {

using test::TBoxSeen;
using test::TModalScript;
using test::WaitFor;

// Records every input as a line of text; refuses Escape, as a pane with
// nothing to stop does.
class TRecordingPane final : public TPaneModel {
public:
    // Number cuts the fractions off, so a call reads as four whole numbers: width, height, then
    // the two margins, which the bars test expects to end in "4 4".
    void SetViewport(double Width, double Height, double MarginX, double MarginY) override {
        Calls.push_back("Viewport " + Number(Width) + " " + Number(Height) + " " + Number(MarginX) +
                        " " + Number(MarginY));
    }
    void LayoutChanged() override {}
    bool IsOpen() const noexcept override { return Open; }
    // Hands out a copy, so the same rows are there for the next paint until the test clears them.
    // The focus goes into the recorded text because that is all the focus test looks at.
    std::vector<TPaintRow> PaintRows(bool Focused) override {
        Calls.push_back(Focused ? "Paint focused" : "Paint");
        return Rows;
    }
    std::vector<std::u16string> VisibleRows() override { return {}; }
    std::vector<std::u16string> Badges() const override { return {}; }
    int BarMaximum() const override { return 1000; }
    int BarValue() const override { return Bar; }
    int BarPageStep() const override { return 50; }
    // Zero stands for rows that wrap, for which the pane shows no horizontal bar; the bars test
    // sets 500 to bring it up.
    int AcrossMaximum() const override { return Across; }
    int AcrossValue() const override { return 7; }
    int AcrossPageStep() const override { return 30; }
    int AcrossStep() const override { return 3; }
    // The modifiers are appended in a fixed order, shift before control, so Shift+Ctrl+PageDown
    // gives "Key 5 shift control". The result tells the pane whether the key was used: false, for
    // Escape, lets it go on to the parent widget.
    bool Key(EViewKey Key, bool Shift, bool Control) override {
        Calls.push_back("Key " + Number(static_cast<int>(Key)) + (Shift ? " shift" : "") +
                        (Control ? " control" : ""));
        return Key != EViewKey::Escape;
    }
    // Must agree with Key about Escape. Being asked leaves no entry in Calls, so the tests can
    // compare the exact list of calls.
    bool Wants(EViewKey Key) const override { return Key != EViewKey::Escape; }
    void Press(double X, double Y, bool Shift) override {
        Calls.push_back("Press " + Number(X) + " " + Number(Y) + (Shift ? " shift" : ""));
    }
    void DoubleClick(double X, double Y) override {
        Calls.push_back("DoubleClick " + Number(X) + " " + Number(Y));
    }
    void Drag(double X, double Y) override {
        Calls.push_back("Drag " + Number(X) + " " + Number(Y));
    }
    void Release() noexcept override { Calls.push_back("Release"); }
    bool Dragging() const noexcept override { return false; }
    void Wheel(int Delta, int LinesPerNotch) override {
        Calls.push_back("Wheel " + Number(Delta) + " " + Number(LinesPerNotch));
    }
    // Moves to 600, a place no step of the bar's own would reach from the test's 120, so a bar
    // found at 600 must have read BarValue again after the action.
    void BarAction(EBarAction Action) override {
        Calls.push_back("BarAction " + Number(static_cast<int>(Action)));
        Bar = 600;
    }
    void BarMoved(int Value) override { Calls.push_back("BarMoved " + Number(Value)); }
    void AcrossAction(EBarAction Action) override {
        Calls.push_back("AcrossAction " + Number(static_cast<int>(Action)));
    }
    void AcrossMoved(int Value) override { Calls.push_back("AcrossMoved " + Number(Value)); }
    // Counted apart from Calls, so that timer ticks do not land among the calls a test compares.
    void Poll() override { ++Polls; }
    // Null until a test sets RulerModel, so the other tests run without a ruler.
    TRulerModel* Ruler() noexcept override { return RulerModel; }

    // The calls since the last Take, the paints left out.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        for (std::string& call : Calls) {
            // Paints come whenever Qt sees fit to repaint, so their number and place in the list
            // cannot be relied on. Searching from position 0 backwards matches the word at the
            // start of the call alone.
            if (call.rfind("Paint", 0) != 0) {
                taken.push_back(std::move(call));
            }
        }
        // Needed after the moves above, which leave emptied strings behind; it also drops the
        // paints that were skipped.
        Calls.clear();
        return taken;
    }

    // Set to false to play a pane without a log, which must be sent no mouse or wheel input.
    bool Open = true;
    int Bar = 0;
    int Across = 0;
    int Polls = 0;
    // Public, since Take leaves the paints out and the focus test has to read them here.
    std::vector<std::string> Calls;
    // What PaintRows gives.
    std::vector<TPaintRow> Rows;
    // What Ruler gives.
    TRulerModel* RulerModel = nullptr;

private:
    // Cuts towards zero: 279.6 becomes "279" and -240 stays "-240". Enum values and wheel deltas
    // pass through double too, which holds an int exactly.
    static std::string Number(double Value) {
        return std::to_string(static_cast<long long>(Value));
    }
};

// A ruler that gives a picture set beforehand.
class TPictureRuler final : public TRulerModel {
public:
    // The size asked for is ignored, so ticks stay at the coordinates the test gave them however
    // tall the strip is.
    TRulerPicture RulerPicture(double /*Width*/, double /*Height*/) override { return Picture; }
    void RulerPress(double /*X*/, double /*Y*/, double /*Height*/) override {}
    void RulerDrag(double /*Y*/, double /*Height*/) override {}

    TRulerPicture Picture;
};

// The window around the pane: the keys the pane lets go reach it (the
// modifier keys pressed on their own left out).
class TOwner final : public QWidget {
public:
    // Grows over a whole test and is not emptied by TRecordingPane::Take, so a check on it covers
    // all the keys sent so far.
    std::vector<int> Keys;

protected:
    // QTest sends a modifier as a key press of its own before the key it goes with. Without the
    // filter, Ctrl+End would leave Key_Control in Keys and the check that no used key came through
    // would fail.
    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->key() != Qt::Key_Shift && Event->key() != Qt::Key_Control) {
            Keys.push_back(Event->key());
        }
    }
};

// Gives each test a fresh window, pane and model, with the pane focused in an active window and
// the calls made while attaching already thrown away.
class PaneViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fOwner.resize(400, 300);
        // Owned by fOwner through Qt's parent link, so it is never deleted here.
        fPane = new TPaneView(&fOwner);
        fPane->setGeometry(0, 0, 300, 200);
        fOwner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fOwner));
        // A widget has the focus in Qt's sense only while its window is active. Without this wait
        // setFocus below would not be enough for paints to be recorded as focused.
        fOwner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fOwner));
        fPane->SetModel(&fModel);
        fPane->setFocus();
        // Attaching the model and taking the focus may already have made calls; dropping them lets
        // a test compare its first Take with an exact list.
        fModel.Take();
    }
    // Detaches the model while both objects still live, so nothing the pane does as it is
    // destroyed reaches the model.
    void TearDown() override { fPane->SetModel(nullptr); }

    // Declared before fOwner and so destroyed after it: the pane, deleted along with its parent,
    // goes before the model.
    TRecordingPane fModel;
    TOwner fOwner;
    TPaneView* fPane = nullptr;
};

TEST_F(PaneViewTest, KeysBecomeTheModelsKeysAndTheOnesItRefusesGoOnToTheWindow) {
    struct Case {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        std::string Call;
    };
    // The numbers are the values of EViewKey, so reordering that enum changes the texts expected
    // here. Return and the keypad's Enter share 8, and 9 is Escape, which is tried further down
    // because the model refuses it.
    const Case cases[] = {
        {Qt::Key_Home, Qt::NoModifier, "Key 0"},
        {Qt::Key_End, Qt::ControlModifier, "Key 1 control"},
        {Qt::Key_Up, Qt::ShiftModifier, "Key 2 shift"},
        {Qt::Key_Down, Qt::NoModifier, "Key 3"},
        {Qt::Key_PageUp, Qt::NoModifier, "Key 4"},
        {Qt::Key_PageDown, Qt::ShiftModifier | Qt::ControlModifier, "Key 5 shift control"},
        {Qt::Key_Left, Qt::NoModifier, "Key 6"},
        {Qt::Key_Right, Qt::NoModifier, "Key 7"},
        {Qt::Key_Return, Qt::NoModifier, "Key 8"},
        {Qt::Key_Enter, Qt::KeypadModifier, "Key 8"},
        {Qt::Key_C, Qt::ControlModifier, "Key 10 control"},
        {Qt::Key_A, Qt::ControlModifier, "Key 11 control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call);
        QTest::keyClick(fPane, c.Key, c.Modifiers);
        // Compares the whole list, so a key reported twice fails as well; Take also empties it for
        // the next case.
        EXPECT_EQ(fModel.Take(), std::vector<std::string>{c.Call});
    }
    EXPECT_TRUE(fOwner.Keys.empty());

    // Esc the model refuses, and a key it has no name for, reach the window.
    QTest::keyClick(fPane, Qt::Key_Escape);
    // The model is asked first and the key moves on after its refusal, which is why Escape shows
    // up both here and in the window's Keys.
    EXPECT_EQ(fModel.Take(), std::vector<std::string>{"Key 9"});
    QTest::keyClick(fPane, Qt::Key_X);
    EXPECT_TRUE(fModel.Take().empty());
    EXPECT_EQ(fOwner.Keys, (std::vector<int>{Qt::Key_Escape, Qt::Key_X}));

    // Detached, the pane tells no model anything.
    fPane->SetModel(nullptr);
    QTest::keyClick(fPane, Qt::Key_Down);
    EXPECT_TRUE(fModel.Take().empty());
}

TEST_F(PaneViewTest, TheLeftButtonAndTheWheelGoToAnOpenModelOnly) {
    // A scroll area gets its mouse and wheel events through its viewport, so the events are sent
    // there and the positions count from the viewport's corner.
    QWidget* const viewport = fPane->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    // Built by hand to carry the left button as held: a move has no button of its own, hence
    // NoButton first and LeftButton as the state.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), viewport->mapToGlobal(QPointF(30, 40)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(fModel.Take(),
              (std::vector<std::string>{"Press 10 20 shift", "Drag 30 40", "Release"}));
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    const std::vector<std::string> clicked = fModel.Take();
    // QTest sends presses and releases around the double click, so the call is looked for among
    // the others instead of being compared with the whole list.
    EXPECT_NE(std::find(clicked.begin(), clicked.end(), "DoubleClick 5 6"), clicked.end());
    // Wheel angles come in eighths of a degree, 120 to a usual notch, so -240 is two notches
    // towards the user. The model gets the raw sum in one call, not one call per notch.
    QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    // The lines per notch are a desktop setting, so the expected text reads it instead of fixing a
    // number.
    EXPECT_EQ(fModel.Take(), std::vector<std::string>{
                                 "Wheel -240 " + std::to_string(QApplication::wheelScrollLines())});

    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
    EXPECT_TRUE(fModel.Take().empty()) << "the right button is not the model's";

    fModel.Open = false;
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    // The event that was passed on above is sent again, so the closed model is the one thing that
    // differs.
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_TRUE(fModel.Take().empty()) << "a model without a log";
}

TEST_F(PaneViewTest, TheBarsShowTheModelAndTellItWhatTheUserDoes) {
    QScrollBar& bar = *fPane->verticalScrollBar();
    QScrollBar& across = *fPane->horizontalScrollBar();
    fModel.Bar = 120;
    fModel.Across = 0;
    // Makes the pane read the bar values from the model again. Setting a bar emits its change
    // signal, which must not come back as BarMoved, or the model would be moved by its own report.
    fPane->BarChanged();
    EXPECT_TRUE(fModel.Take().empty()) << "setting the bars does not move the model";
    EXPECT_EQ(bar.maximum(), 1000);
    EXPECT_EQ(bar.pageStep(), 50);
    EXPECT_EQ(bar.value(), 120);
    // Lets a pending layout run first, so the bar is not found hidden merely because showing it
    // was still to come.
    QApplication::processEvents();
    EXPECT_FALSE(across.isVisible()) << "no horizontal bar for rows that wrap";

    // An arrow of the bar: the model scrolls, and the bar lands where it says.
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    // From 120 a page step of 50 would put Qt's own value at 170; 600 is what the model moved to
    // in BarAction.
    EXPECT_EQ(bar.value(), 600);
    std::vector<std::string> calls = fModel.Take();
    ASSERT_FALSE(calls.empty());
    // Just the first call is checked, as others may follow it. The 3 here and the 1 for the
    // horizontal bar are the same numbers Qt gives these slider actions.
    EXPECT_EQ(calls.front(), "BarAction 3");
    // The thumb dragged.
    bar.setValue(300);
    EXPECT_EQ(fModel.Take().back(), "BarMoved 300");

    fModel.Across = 500;
    fPane->BarChanged();
    // Scroll bars appear when the area is laid out again, which may take a turn of the event loop,
    // hence the wait.
    EXPECT_TRUE(WaitFor([&] { return across.isVisible(); }));
    EXPECT_EQ(across.maximum(), 500);
    EXPECT_EQ(across.pageStep(), 30);
    EXPECT_EQ(across.singleStep(), 3);
    EXPECT_EQ(across.value(), 7);
    // Drops what showing the bar caused, so that the action below comes first in the next list.
    fModel.Take();
    across.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    calls = fModel.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "AcrossAction 1");
    // The viewport got lower for the bar: the model is told.
    fPane->resize(280, 180);
    const std::vector<std::string> resized = fModel.Take();
    ASSERT_FALSE(resized.empty());
    // The size is read back from the viewport because the thickness of bars and frame depends on
    // the style. The last call counts, since one resize can lead to several layouts.
    EXPECT_EQ(resized.back(), "Viewport " + std::to_string(fPane->viewport()->width()) + " " +
                                  std::to_string(fPane->viewport()->height()) + " 4 4");
}

TEST_F(PaneViewTest, PostedStepsRunAfterTheEventAndTheirErrorsGoToTheErrorBox) {
    bool ran = false;
    fPane->Post([&] { ran = true; });
    // Post must return before the step runs, even when it is called from the thread that will run
    // it.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(WaitFor([&] { return ran; }));

    TModalScript script;
    TBoxSeen seen;
    // The script is told of the box before the failing step is posted, so it is ready when the
    // event loop gets to that step.
    script.ThenErrorBox(seen);
    fPane->Post([] { throw std::runtime_error("The log changed"); });
    EXPECT_TRUE(WaitFor([&] { return script.Done(); }));
    // The exception's text had no full stop; the box ends it with one.
    EXPECT_EQ(seen.Text, "The log changed.");

    fPane->SetPolling(true);
    // Two polls, not one, show that the timer repeats.
    EXPECT_TRUE(WaitFor([&] { return fModel.Polls >= 2; }));
    fPane->SetPolling(false);
    const int polls = fModel.Polls;
    // Three intervals leave room for a timer still running to fire, so an unchanged count means it
    // has stopped.
    QTest::qWait(3 * TPaneModel::kPollMs);
    EXPECT_EQ(fModel.Polls, polls);
}

TEST_F(PaneViewTest, TheClipboardGetsTheTextAndPaintsAskForTheFocus) {
    fPane->PutOnClipboard(u"first\nsecond");
    EXPECT_EQ(QApplication::clipboard()->text(), "first\nsecond");

    fPane->Redraw(true);
    // Read with no turn of the event loop in between, so Redraw(true) must paint before it
    // returns, and exactly once.
    EXPECT_EQ(fModel.Calls, std::vector<std::string>{"Paint focused"});
    fModel.Calls.clear();
    // Moves the focus within the same window, which stays active: the paint has to follow the
    // pane's own focus, not the window's.
    fOwner.setFocus();
    fPane->Redraw(true);
    EXPECT_EQ(fModel.Calls, std::vector<std::string>{"Paint"});
}

// The pixel of Area that differs most from Background: the heart of a
// glyph's stroke, where the text colour is unblended.
QColor Farthest(const QImage& Image, const QRect& Area, const QColor& Background) {
    QColor farthest = Background;
    // Below any real distance, so the first pixel is always taken; on a tie the earlier pixel
    // stays. An empty Area gives Background back.
    int most = -1;
    // QRect's bottom() and right() are the last pixels inside it, hence the <= in both loops.
    for (int y = Area.top(); y <= Area.bottom(); ++y) {
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QColor pixel = Image.pixelColor(x, y);
            // Sum over the channels: from white, a pixel of 200, 100, 100 is 55 + 155 + 155 = 365
            // away.
            const int distance = std::abs(pixel.red() - Background.red()) +
                                 std::abs(pixel.green() - Background.green()) +
                                 std::abs(pixel.blue() - Background.blue());
            if (distance > most) {
                most = distance;
                farthest = pixel;
            }
        }
    }
    return farthest;
}

bool Near(const QColor& Seen, const QColor& Expected) {
    // Allowed per channel, both ends included, for strokes that smoothing leaves slightly blended.
    // For the blue 0x65 (101) of the rule test it accepts 77 to 125.
    constexpr int kTolerance = 24;
    return std::abs(Seen.red() - Expected.red()) <= kTolerance &&
           std::abs(Seen.green() - Expected.green()) <= kTolerance &&
           std::abs(Seen.blue() - Expected.blue()) <= kTolerance;
}

TEST_F(PaneViewTest, EachRowIsDrawnInItsLevelsColourAndItsSelectionInTheHighlightsText) {
    QFont font = fPane->font();
    // Large and bold, so that a stroke is wide enough to have pixels of pure text colour for
    // Farthest to find.
    font.setPixelSize(20);
    font.setBold(true);
    TQtParagraphShaper shaper;
    shaper.SetFont(font);
    const double height = shaper.LineHeight();
    const QPalette palette = fPane->palette();
    const QColor plain = palette.color(QPalette::Active, QPalette::Text);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor highlighted = palette.color(QPalette::Active, QPalette::HighlightedText);
    // A level without a colour of its own is expected in the palette's plain text colour.
    const auto colour = [&](ELevel Level) {
        const std::optional<TRgb> own = LevelColour(Level);
        return own ? QColor(own->R, own->G, own->B) : plain;
    };
    // A row of each level, the first four columns of each selected; the last
    // one selected whole.
    const ELevel levels[] = {ELevel::None,  ELevel::Debug, ELevel::Info, ELevel::Warning,
                             ELevel::Error, ELevel::Fatal, ELevel::Error};
    constexpr std::ptrdiff_t kSelected = 4;
    const std::u16string text = u"MMMMMMMMMM";
    for (std::size_t i = 0; i < std::size(levels); ++i) {
        TPaintRow row;
        const auto length = static_cast<std::uint64_t>(text.size());
        row.Row.Laid = std::make_shared<const TLaidParagraph>(
            TParagraph{0, length, length, true, text}, shaper, 280.0);
        // Rows are stacked without gaps. They have to fit in the pane's 200 pixels, as the grabbed
        // image ends there: at a line height of 24 the seventh row ends at 4 + 7 * 24 = 172. More
        // levels or a larger font may need a taller pane.
        row.Row.Top = 4 + static_cast<double>(i) * height;
        row.Left = 4;
        row.Level = levels[i];
        row.SelectedFrom = 0;
        row.SelectedTo = kSelected;
        // True for the last index alone, so Error is drawn twice: once with four columns selected,
        // once as a whole row.
        row.WholeRow = i + 1 == std::size(levels);
        fModel.Rows.push_back(row);
    }
    // grab() paints the widget there and then, asking the model for the rows just added.
    const QImage image = fPane->viewport()->grab().toImage();
    for (const TPaintRow& row : fModel.Rows) {
        SCOPED_TRACE(std::string(LevelName(row.Level)) + (row.WholeRow ? " whole row" : ""));
        // Drawn in by a pixel or so at top and bottom, to keep the neighbouring rows' background
        // and glyphs out of the search.
        const int top = static_cast<int>(row.Row.Top) + 1;
        const int bottom = static_cast<int>(row.Row.Top + height) - 2;
        // The x where the selection ends: the row's left edge plus the caret position before
        // column 4.
        const int split = static_cast<int>(row.Left + row.Row.Laid->CaretX(0, kSelected));
        const int end =
            static_cast<int>(row.Left + row.Row.Laid->CaretX(0, row.Row.Laid->Length()));
        // Two pixels are left out on either side of the split. A stray highlight pixel in the
        // unselected part could be farther from the base colour than the text is, and Farthest
        // would return it.
        const QRect unselected(QPoint(split + 2, top), QPoint(end - 1, bottom));
        const QRect selected(QPoint(static_cast<int>(row.Left) + 1, top),
                             QPoint(split - 2, bottom));
        // The level colours do not reach 4.5:1 on the highlight: the
        // selected text keeps the highlight's own text colour.
        const QColor expected = row.WholeRow ? highlighted : colour(row.Level);
        // Must be the background really painted there: measured from the wrong one, the background
        // itself could come out as the farthest colour.
        const QColor back = row.WholeRow ? highlight : base;
        const QColor seen = Farthest(image, unselected, back);
        EXPECT_TRUE(Near(seen, expected))
            << seen.name().toStdString() << " for " << expected.name().toStdString();
        const QColor seenSelected = Farthest(image, selected, highlight);
        EXPECT_TRUE(Near(seenSelected, highlighted))
            << seenSelected.name().toStdString() << " for " << highlighted.name().toStdString();
    }
    // Leaves nothing to draw for repaints that come after this test's shaper is gone.
    fModel.Rows.clear();
}

TEST_F(PaneViewTest, ARulesColourIsDrawnOverTheLevelsAndTheSelectionKeepsItsTextColour) {
    QFont font = fPane->font();
    font.setPixelSize(20);
    font.setBold(true);
    TQtParagraphShaper shaper;
    shaper.SetFont(font);
    const QPalette palette = fPane->palette();
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor highlighted = palette.color(QPalette::Active, QPalette::HighlightedText);
    const std::optional<TRgb> error = LevelColour(ELevel::Error);
    // Relies on Error having a colour of its own; the optional is read without a check.
    const QColor red(error->R, error->G, error->B);
    const TRgb blue{0x15, 0x65, 0xC0};
    // "MMMMMMMMMMMM" of an error: columns 4 to 8 in a rule's blue, 8 to 10
    // selected.
    const std::u16string text = u"MMMMMMMMMMMM";
    TPaintRow row;
    const auto length = static_cast<std::uint64_t>(text.size());
    row.Row.Laid = std::make_shared<const TLaidParagraph>(TParagraph{0, length, length, true, text},
                                                          shaper, 400.0);
    row.Row.Top = 4;
    row.Left = 4;
    row.Level = ELevel::Error;
    // From column 4 up to but not including 8, so the rule's colour ends where the selection
    // begins and no column has both.
    row.Colours = {{4, 8, blue}};
    row.SelectedFrom = 8;
    row.SelectedTo = 10;
    fModel.Rows.push_back(row);
    const QImage image = fPane->viewport()->grab().toImage();
    const int top = static_cast<int>(row.Row.Top) + 1;
    const int bottom = static_cast<int>(row.Row.Top + shaper.LineHeight()) - 2;
    // Turns a column into a pixel of the image, by the same sum of left edge and caret position
    // that the row is drawn with.
    const auto x = [&](std::ptrdiff_t Column) {
        return static_cast<int>(row.Left + row.Row.Laid->CaretX(0, Column));
    };
    // The spans cover all twelve columns without a gap. The last one shows that the level's colour
    // comes back after the rule and the selection.
    const struct {
        const char* Name;
        std::ptrdiff_t From;
        std::ptrdiff_t To;
        QColor Back;
        QColor Expected;
    } spans[] = {
        {"level", 0, 4, base, red},
        {"rule", 4, 8, base, QColor(blue.R, blue.G, blue.B)},
        {"selected", 8, 10, highlight, highlighted},
        {"level after", 10, 12, base, red},
    };
    for (const auto& span : spans) {
        SCOPED_TRACE(span.Name);
        const QColor seen = Farthest(
            image, QRect(QPoint(x(span.From) + 2, top), QPoint(x(span.To) - 2, bottom)), span.Back);
        EXPECT_TRUE(Near(seen, span.Expected))
            << seen.name().toStdString() << " for " << span.Expected.name().toStdString();
    }
    fModel.Rows.clear();
}

// A tick is painted at its strength: a full one in its kind's colour, a weak
// one that much of the way from the strip's background to it.
TEST_F(PaneViewTest, TheRulersTicksArePaintedAtTheirStrength) {
    TPictureRuler ruler;
    ruler.Picture.Ticks = {{ETick::Error, 1, 10, 3, 20, 0, 1, 1},
                           {ETick::Error, 1, 50, 3, 20, 1, 2, kLoneTickStrength},
                           {ETick::Warning, 4, 50, 3, 20, 1, 2, 0.6}};
    fModel.RulerModel = &ruler;
    // SetUp attached the model while Ruler still gave null; attaching it again makes the pane ask
    // for the ruler now.
    fPane->SetModel(&fModel);
    // Found by its object name, so renaming the strip in the pane breaks this test at the next
    // check.
    auto* const strip = fPane->findChild<QWidget*>(QStringLiteral("rulerStrip"));
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->isVisible());
    const QImage image = strip->grab().toImage();
    const QColor background = strip->palette().color(QPalette::Window);
    struct TCase {
        const char* Name;
        int X;
        int Y;
        ETick Kind;
        double Strength;
    };
    // The points lie in the middle of the ticks: the first spans x 1 to 3 and y 10 to 29, and is
    // read at 2, 20. The third starts at x 4, right beside the second, and is read at 5, 60.
    for (const TCase c : {TCase{"full", 2, 20, ETick::Error, 1},
                          TCase{"lone", 2, 60, ETick::Error, kLoneTickStrength},
                          TCase{"between", 5, 60, ETick::Warning, 0.6}}) {
        SCOPED_TRACE(c.Name);
        const TRgb colour = TickColour(c.Kind);
        const QColor shown = image.pixelColor(c.X, c.Y);
        const auto expect = [&](int From, int To, int Seen) {
            // A straight blend per channel: from 240 towards 40 at strength 0.6 gives 240 - 200 *
            // 0.6 = 120. The 2 allows for rounding.
            EXPECT_NEAR(Seen, From + (To - From) * c.Strength, 2);
        };
        expect(background.red(), colour.R, shown.red());
        expect(background.green(), colour.G, shown.green());
        expect(background.blue(), colour.B, shown.blue());
    }
    // The upper tick ends at y 29 and the lower ones start at 50, so 40 must be bare strip,
    // compared exactly since nothing is blended there.
    EXPECT_EQ(image.pixelColor(2, 40), background) << "between the ticks";
}

} // namespace
} // namespace vortelle

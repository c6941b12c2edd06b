// The pane widget in a real top-level window, driven by the messages the
// system sends it: over the large view's model, rows shown, scrolling,
// selection and the clipboard, find, and a log that changes on disk.

#include "win/PaneView.h"

#include "crypto/CryptBase.h"
#include "crypto/Encryption.h"
#include "logcore/LogDocument.h"
#include "sysutil/File.h"
#include "tests/support/TempDir.h"
#include "view/FilterViewModel.h"
#include "view/LaidParagraph.h"
#include "view/LargeViewModel.h"
#include "view/LevelColours.h"
#include "view/ViewTexts.h"
#include "win/GdiParagraphShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vortelle {
namespace {

// Drives the pane widget inside a real top-level window by sending it the messages Windows would,
// then checks the rows, scroll bars, selection, clipboard, finds and painted pixels that result.
// One fixture joins a window, a pane, a recording host and a large view model; the model's
// requests travel through the host back to the pane. A second fixture puts a recording fake in the
// model's place to test the widget alone. Messages are sent synchronously and the queue is drained
// after them; indexing, finds, polling and posted steps finish later, so tests wait for these
// while pumping. A model must be detached from the pane before it is destroyed.
const ByteString kPassphrase = "win view test pass phrase";
// Rows start this far below the view's top edge and end as far above its
// bottom.
constexpr int kMarginY = 1;
// The rows a page of the test window holds exactly.
constexpr int kPageRows = 30;

// "line 0000" to "line <Count - 1>", CR LF after each.
ByteString NumberedLines(int Count) {
    // Up to 10,000 lines each line takes exactly 11 bytes: five for "line ", four digits and CR
    // LF. Tests reckon with that, as in 3000 * 11 for the size of a whole copied log, so a change
    // of the format changes their numbers too.
    ByteString text;
    for (int i = 0; i < Count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %04d\r\n", i);
        text += line;
    }
    return text;
}

// The row that NumberedLines gives for Number, without its CR LF. The text is ASCII, so widening
// it char by char yields the right UTF-16.
std::u16string Line(int Number) {
    char line[32];
    std::snprintf(line, sizeof line, "line %04d", Number);
    return std::u16string(line, line + std::char_traits<char>::length(line));
}

// Returns once the queue is empty and never waits for a message. The null window takes in messages
// of all the thread's windows and those of no window, which is how a timer without a window, such
// as the box watch's, gets its callback.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The condition is checked before the first pump and again before the time limit is looked at, so
// one that already holds returns true at once, without dispatching anything. Pumping between
// checks is essential: posted steps and timers run on this thread and would otherwise never
// advance. A condition may itself send messages.
bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        Pump();
        Sleep(2);
    }
    return true;
}

// Yields an empty string when the clipboard holds no Unicode text, and a marker no test expects
// when another program has it open. The handle stays the clipboard's: it is unlocked but not
// freed, and the text is copied out before the clipboard is closed.
std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) {
        return L"<clipboard busy>";
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// The failed assertion leaves only this helper, not the calling test. The extra character is the
// terminating null that CF_UNICODETEXT requires. Once SetClipboardData has taken the block the
// system owns it, so it isn't freed here.
void SetClipboardText(const std::wstring& Text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (Text.size() + 1) * sizeof(wchar_t));
    std::wmemcpy(static_cast<wchar_t*>(GlobalLock(memory)), Text.c_str(), Text.size() + 1);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

// The text of the first message box the thread shows while it is armed; the
// box is closed at once.
class TBoxWatch {
public:
    // A message box blocks its caller but runs its own message loop, and that loop dispatches this
    // timer's callback; so the watch must exist before the box opens. The callbacks get no pointer
    // to the object and find it through fActive, which allows one watch at a time.
    TBoxWatch() {
        fActive = this;
        fTimer = SetTimer(nullptr, 0, 20, &TBoxWatch::Tick);
    }
    // A tick already in the queue may still be dispatched after the timer is gone. It then finds
    // fActive null and passes over every window.
    ~TBoxWatch() {
        KillTimer(nullptr, fTimer);
        fActive = nullptr;
    }
    TBoxWatch(const TBoxWatch&) = delete;
    TBoxWatch& operator=(const TBoxWatch&) = delete;
    const std::wstring& Text() const noexcept { return fText; }
    int Boxes() const noexcept { return fBoxes; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        EnumThreadWindows(GetCurrentThreadId(), &TBoxWatch::Window, 0);
    }
    // Called for each top-level window of the thread: TRUE goes on to the next one, FALSE ends the
    // search at the first visible dialog box. "#32770" is the window class Windows gives to dialog
    // boxes, message boxes among them.
    static BOOL CALLBACK Window(HWND Box, LPARAM) {
        wchar_t name[16] = {};
        GetClassNameW(Box, name, 16);
        if (std::wstring(name) != L"#32770" || !IsWindowVisible(Box) || fActive == nullptr) {
            return TRUE;
        }
        EnumChildWindows(Box, &TBoxWatch::Child, 0);
        ++fActive->fBoxes;
        // Posted, not sent, so that the enumeration ends before the box closes. Posted messages
        // are taken from the queue ahead of timer ticks, so the box handles its OK before the next
        // tick could count it again.
        PostMessageW(Box, WM_COMMAND, IDOK, 0);
        return FALSE;
    }
    // Visits every control of the box, since TRUE always asks for the next. The text is kept
    // across boxes and replaced only by a longer one; an icon's static control has no text and so
    // never wins.
    static BOOL CALLBACK Child(HWND Control, LPARAM) {
        wchar_t name[16] = {};
        GetClassNameW(Control, name, 16);
        wchar_t text[512] = {};
        GetWindowTextW(Control, text, 512);
        // The message is the box's longest static text.
        if (_wcsicmp(name, L"Static") == 0 && std::wcslen(text) > fActive->fText.size()) {
            fActive->fText = text;
        }
        return TRUE;
    }

    // Shared by the static callbacks; null while no watch is armed.
    static inline TBoxWatch* fActive = nullptr;
    UINT_PTR fTimer = 0;
    std::wstring fText;
    int fBoxes = 0;
};

// The large view's host as the main window's model is one: what the view
// asks of its widget goes to the pane; what it tells beside is recorded.
class TRecordingHost final : public TLargeViewHost {
public:
    void Redraw(bool Now) override { Pane->Redraw(Now); }
    void BarChanged() override { Pane->BarChanged(); }
    void PutOnClipboard(std::u16string_view Text) override { Pane->PutOnClipboard(Text); }
    void Post(std::function<void()> Step) override { Pane->Post(std::move(Step)); }
    void SetPolling(bool On) override { Pane->SetPolling(On); }
    void FindEnded(bool Found, const std::u16string& Needle) override {
        Finds.push_back({Found, Needle});
    }
    void IndexDone() override {}
    void RepeatedBlocksFound() override {}
    void LogChanged(const std::string& FileName) override { Changed.push_back(FileName); }

    // Not owned. It has to be set before the model makes its first call, as each forwarded request
    // goes through it unchecked; SetUp fills it in before it builds the model.
    TPaneView* Pane = nullptr;
    // One entry for each find that ended, in order, with whether it found its needle. Tests clear
    // it before a find, so that a single entry proves the end was told once.
    std::vector<std::pair<bool, std::u16string>> Finds;
    std::vector<std::string> Changed;
};

class WinPaneViewTest : public ::testing::Test {
protected:
    // The order counts: the shaper needs its font before the pane and the line height use it, the
    // host needs the pane before the model exists, and the pane needs its bounds before it is
    // given the model.
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VortelleViewTestWindow";
        // The class stays registered for the whole process. In later tests this call fails because
        // the name is taken, and the window is created from the class registered first.
        RegisterClassW(&windowClass);
        fWindow = CreateWindowExW(0, windowClass.lpszClassName, L"view test",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 700, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(fWindow, nullptr);
        fShaper.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        fPane = std::make_unique<TPaneView>(fWindow, 100, fShaper);
        fHost.Pane = fPane.get();
        // The view's client area holds kPageRows rows exactly.
        fLineHeight = static_cast<int>(fShaper.LineHeight());
        // The bounds include the sunken edge, so its top and bottom are added to the rows and
        // margins. With edges of 2 and a line height of 13 the pane is 4 + 2 + 390 = 396 high, and
        // its client area 392: thirty rows and one pixel above and below.
        const int border = 2 * GetSystemMetrics(SM_CYEDGE);
        fPane->SetBounds({10, 10, 610, 10 + border + 2 * kMarginY + kPageRows * fLineHeight});
        fModel = std::make_unique<TLargeViewModel>(fHost, fShaper, 512);
        fPane->SetModel(fModel.get());
        ShowWindow(View(), SW_SHOW);
        // Keys are sent straight to the view, but tests of the selection's colours assert that it
        // holds the focus.
        SetFocus(View());
        Pump();
    }
    void TearDown() override {
        // The pane lets go of its model first, so nothing reaches a model that is gone. The model
        // goes before the pane, because the host still passes its calls on to the pane while it is
        // being destroyed.
        fPane->SetModel(nullptr);
        fModel.reset();
        fPane.reset();
        DestroyWindow(fWindow);
        Pump();
    }

    // Every call takes a new file name, log1.log, log2.log and so on, so a log that a model still
    // holds open is never written over. The text is stored encrypted under the pass phrase Open
    // hands to the document.
    std::filesystem::path WriteLog(const ByteString& Plain) {
        return fDir.Write("log" + std::to_string(++fLogs) + ".log",
                          EncryptData(Plain, kPassphrase, ByteString(), "SHA1"));
    }
    // Can be called again in one test; the new log takes the place of the one before. On return
    // the first rows can be read, but indexing may still be going on: whatever depends on the line
    // count or on recorded levels has to wait for it.
    void Open(const ByteString& Plain) {
        fPath = WriteLog(Plain);
        fModel->Open(
            std::make_shared<TLogDocument>(std::make_unique<TFile>(fPath), 1252, kPassphrase));
        Pump();
    }
    // A timeout marks the test as failed but returns only from this helper, so the test carries on
    // with its next line.
    void WaitIndexed() {
        ASSERT_TRUE(WaitFor([&] { return !fModel->Indexing(); }));
    }

    HWND View() const { return fPane->Handle(); }
    // The marker tells a view without rows from one whose first row is empty.
    std::u16string FirstRow() {
        const auto rows = fModel->VisibleRows();
        return rows.empty() ? u"<none>" : rows.front();
    }
    // The modifiers can't be passed in WM_KEYDOWN, so they are put into the thread's keyboard
    // state, where the high bit 0x80 means held down. The message is sent, so it is handled before
    // the saved state returns; no other message sees the borrowed modifiers. No character message
    // follows, as TranslateMessage isn't involved.
    void Key(WPARAM Key, bool Shift = false, bool Control = false) {
        BYTE saved[256];
        GetKeyboardState(saved);
        BYTE state[256];
        std::memcpy(state, saved, sizeof state);
        state[VK_SHIFT] = Shift ? 0x80 : 0;
        state[VK_CONTROL] = Control ? 0x80 : 0;
        SetKeyboardState(state);
        SendMessageW(View(), WM_KEYDOWN, Key, 0);
        SetKeyboardState(saved);
        Pump();
    }
    void Scroll(int Code) {
        SendMessageW(View(), WM_VSCROLL, MAKEWPARAM(Code, 0), 0);
        Pump();
    }
    // The thumb dragged to Position.
    void DragThumb(int Position) {
        // The scroll message has room for 16 bits of the position only: 70000 would arrive as
        // 4464. The full value is therefore set in the bar first, where it can be read back. Then
        // come the two messages of a real drag, tracking while the button is held and the final
        // position on release.
        SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, Position, 0};
        SetScrollInfo(View(), SB_VERT, &info, FALSE);
        SendMessageW(View(), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, Position & 0xffff), 0);
        SendMessageW(View(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, Position & 0xffff), 0);
        Pump();
    }
    SCROLLINFO Bar() const {
        SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(View(), SB_VERT, &info);
        return info;
    }
    // The highest position the thumb can reach, which is less than nMax because the thumb itself
    // covers a page. A range up to 599 with a page of 100 ends at 599 - 100 + 1 = 500.
    static int LastPosition(const SCROLLINFO& Info) {
        return Info.nMax - static_cast<int>(Info.nPage) + 1;
    }
    // The delta travels as a signed number in the high word; a negative one turns the wheel toward
    // the user and scrolls down. WHEEL_DELTA is one notch, and smaller amounts are parts of one.
    void Wheel(int Delta) {
        SendMessageW(View(), WM_MOUSEWHEEL, MAKEWPARAM(0, Delta), MAKELPARAM(50, 50));
        Pump();
    }
    // The middle of text row Row (0 at the top).
    int RowY(int Row) const { return kMarginY + Row * fLineHeight + fLineHeight / 2; }
    // X and Y are in the view's client area. Keys has to name the button held during a move, as
    // Windows does, because the message is all that is sent: the real button is never pressed.
    void Mouse(UINT Message, int X, int Y, WPARAM Keys = 0) {
        SendMessageW(View(), Message, Keys, MAKELPARAM(X, Y));
        Pump();
    }
    // For a window of the same process this sends WM_GETTEXT, so the answer comes from the pane's
    // own handling, not from the name Windows stores. The buffer has room for the terminating
    // null, and the result is cut to the characters really copied.
    std::wstring WindowText() {
        const int length = GetWindowTextLengthW(View());
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(View(), text.data(), length + 1)));
        return text;
    }

    test::TTempDir fDir;
    int fLogs = 0;
    std::filesystem::path fPath;
    HWND fWindow = nullptr;
    TGdiParagraphShaper fShaper;
    TRecordingHost fHost;
    std::unique_ptr<TPaneView> fPane;
    std::unique_ptr<TLargeViewModel> fModel;
    // Measured in SetUp with the default font. Tests that switch to a larger font measure their
    // own height and leave this one alone.
    int fLineHeight = 1;
    // Short names for the host's records, not copies. They are bound when the fixture is built, so
    // fHost has to stay declared above them.
    std::vector<std::pair<bool, std::u16string>>& fFinds = fHost.Finds;
    std::vector<std::string>& fChanged = fHost.Changed;
};

// The overview ruler's strip is a child window at the right of the pane's
// client area, the rows left of it; a click on an error's tick shows the
// error's line at the top.
TEST_F(WinPaneViewTest, TheOverviewRulerStandsRightOfTheRowsAndAClickOnATickGoesToItsLine) {
    ByteString plain;
    for (int i = 0; i < 2000; ++i) {
        plain += "2024-05-01 12:00:00,000 " + std::string(i == 1500 ? "ERROR" : "INFO ") +
                 " [main] line " + std::to_string(i) + "\r\n";
    }
    Open(plain);
    // The ticks are drawn from the recorded levels, and those can be ready later than the index.
    // Asking for the picture before both are done could miss the error.
    ASSERT_TRUE(WaitFor([&] { return !fModel->Indexing() && !fModel->RecordingLevels(); }));
    const HWND strip = fPane->Ruler().Handle();
    EXPECT_EQ(GetParent(strip), View());
    EXPECT_TRUE(IsWindowVisible(strip));
    RECT client{};
    GetClientRect(View(), &client);
    RECT placed{};
    GetWindowRect(strip, &placed);
    // The strip's place comes in screen coordinates. Passing the rectangle as two points turns
    // both of its corners into the view's client coordinates, in which the expectations are
    // written.
    MapWindowPoints(nullptr, View(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, client.right - kRulerWidth);
    EXPECT_EQ(placed.right, client.right);
    EXPECT_EQ(placed.top, 0);
    EXPECT_EQ(placed.bottom, client.bottom);

    std::optional<TRulerTick> error;
    // The picture is asked for at the strip's own size, just checked to be the ruler's width and
    // the full client height. Ticks of another size would lie elsewhere than the strip's, and the
    // click would miss.
    for (const TRulerTick& tick : fModel->RulerPicture(kRulerWidth, client.bottom).Ticks) {
        if (tick.Kind == ETick::Error) {
            error = tick;
        }
    }
    ASSERT_TRUE(error);
    const LPARAM at = MAKELPARAM(static_cast<int>(error->Left + error->Width / 2),
                                 static_cast<int>(error->Top + error->Height / 2));
    SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(strip, WM_LBUTTONUP, 0, at);
    Pump();
    EXPECT_EQ(FirstRow(), u"2024-05-01 12:00:00,000 ERROR [main] line 1500");
}

// The filter's host as the main window's model is one: what the view asks of
// its widget goes to the pane.
class TFilterRecordingHost final : public TFilterViewHost {
public:
    void Redraw(bool Now) override { Pane->Redraw(Now); }
    void BarChanged() override { Pane->BarChanged(); }
    void PutOnClipboard(std::u16string_view Text) override { Pane->PutOnClipboard(Text); }
    void Post(std::function<void()> Step) override { Pane->Post(std::move(Step)); }
    void SetPolling(bool On) override { Pane->SetPolling(On); }
    void FindEnded(bool /*Found*/, const std::u16string& /*Needle*/) override {}
    void ChooseLine(std::uint64_t /*Number*/) override {}
    void AskToLeave() override {}
    void LogChanged() override {}

    TPaneView* Pane = nullptr;
};

// The filter's pane has a ruler of its rows too: a tick for each row at
// error, and a click on one makes its row current at the top.
TEST_F(WinPaneViewTest, TheFiltersRulerStandsRightOfItsRowsAndAClickOnATickGoesToItsRow) {
    // Every hundredth line, from 37 on, is at error: 20 of the 2,000, all with odd numbers. Only
    // even lines end in " even", so a filter on that word keeps 1,000 rows and none of the errors,
    // while one on "line" keeps everything.
    ByteString plain;
    for (int i = 0; i < 2000; ++i) {
        plain += "2024-05-01 12:00:00,000 " + std::string(i % 100 == 37 ? "ERROR" : "INFO ") +
                 " [main] line " + std::to_string(i) + (i % 2 == 0 ? " even" : "") + "\r\n";
    }
    TFilterRecordingHost host;
    host.Pane = fPane.get();
    TFilterViewModel filter(host, fShaper);
    fPane->SetModel(&filter);
    // The even lines: 1,000 rows, those of lines 137, 237 ... 1937 none.
    filter.Start(
        std::make_shared<TLogDocument>(std::make_unique<TFile>(WriteLog(plain)), 1252, kPassphrase),
        MakeNeedleMatcher(u"even", false, false), false, u"even");
    // The end of filtering isn't enough: the ruler is fed the rows' levels as well, and the
    // picture is complete only when it has taken in all 1,000 rows.
    ASSERT_TRUE(WaitFor([&] { return !filter.Filtering() && filter.FilterRuler().Fed() == 1000; }));
    const HWND strip = fPane->Ruler().Handle();
    EXPECT_TRUE(IsWindowVisible(strip));
    RECT client{};
    GetClientRect(View(), &client);
    std::vector<TRulerTick> errors;
    for (const TRulerTick& tick : filter.Ruler()->RulerPicture(kRulerWidth, client.bottom).Ticks) {
        if (tick.Kind == ETick::Error) {
            errors.push_back(tick);
        }
    }
    ASSERT_TRUE(errors.empty()) << "the odd lines are at error";
    // The filter is detached and stopped before it is used again with a second log and needle, so
    // the pane asks nothing of it in between.
    fPane->SetModel(nullptr);
    filter.Stop();
    // Every line: rows at error 37, 137 ...
    fPane->SetModel(&filter);
    filter.Start(
        std::make_shared<TLogDocument>(std::make_unique<TFile>(WriteLog(plain)), 1252, kPassphrase),
        MakeNeedleMatcher(u"line", false, false), false, u"line");
    ASSERT_TRUE(WaitFor([&] { return !filter.Filtering() && filter.FilterRuler().Fed() == 2000; }));
    for (const TRulerTick& tick : filter.Ruler()->RulerPicture(kRulerWidth, client.bottom).Ticks) {
        if (tick.Kind == ETick::Error) {
            errors.push_back(tick);
        }
    }
    ASSERT_EQ(errors.size(), 20U);
    // The errors are 100 rows apart, and the list follows the rows: the one at index 12 is row 37
    // + 12 * 100 = 1237. Every line matched, so row and line numbers agree.
    const TRulerTick& tick = errors[12];
    EXPECT_EQ(tick.FirstUnit, 1237U);
    const LPARAM at = MAKELPARAM(static_cast<int>(tick.Left + tick.Width / 2),
                                 static_cast<int>(tick.Top + tick.Height / 2));
    SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(strip, WM_LBUTTONUP, 0, at);
    Pump();
    EXPECT_EQ(filter.CurrentRow(), 1237U);
    EXPECT_EQ(filter.TopRow(), 1237U);
    // The filter and its host live only in this test, while the pane belongs to the fixture.
    // Without detaching, the pane would keep a pointer to a destroyed model until TearDown.
    fPane->SetModel(nullptr);
    filter.Stop();
}

TEST_F(WinPaneViewTest, ShowsTheFirstRowsTheEndAndTheMiddleOfTheLog) {
    Open(NumberedLines(5000));
    ASSERT_TRUE(fModel->IsOpen());
    EXPECT_TRUE(GetWindowLongW(View(), GWL_STYLE) & WS_VSCROLL);
    // SetUp allows for this sunken edge when it computes the height for thirty rows.
    EXPECT_TRUE(GetWindowLongW(View(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

    // A page of whole rows, none clipped, and nothing beyond them.
    const std::vector<std::u16string> first = fModel->VisibleRows();
    ASSERT_EQ(first.size(), static_cast<std::size_t>(kPageRows));
    for (int i = 0; i < kPageRows; ++i) {
        EXPECT_EQ(first[static_cast<std::size_t>(i)], Line(i));
    }
    // What another process reads of the view.
    std::wstring joined;
    // CR LF stands between the rows and not after the last one.
    for (int i = 0; i < kPageRows; ++i) {
        const std::u16string line = Line(i);
        joined += (i > 0 ? L"\r\n" : L"") + std::wstring(line.begin(), line.end());
    }
    EXPECT_EQ(WindowText(), joined);
    EXPECT_EQ(Bar().nPos, 0);

    // The index counts 5000 lines and the empty one after the last break.
    WaitIndexed();
    EXPECT_EQ(fModel->ParagraphCount(), 5001u);

    Key(VK_END, false, true);
    const std::vector<std::u16string> last = fModel->VisibleRows();
    ASSERT_EQ(last.size(), static_cast<std::size_t>(kPageRows));
    // The last page ends with the empty paragraph after the final CR LF, so the last numbered line
    // is one row above the bottom.
    EXPECT_EQ(last[kPageRows - 2], Line(4999));
    EXPECT_EQ(last.back(), u"");
    EXPECT_EQ(Bar().nPos, LastPosition(Bar()));

    // The bar counts bytes: its middle is line 2500 of 11 bytes each.
    DragThumb(LastPosition(Bar()) / 2);
    EXPECT_EQ(FirstRow(), Line(2500));
    EXPECT_EQ(Bar().nPos, LastPosition(Bar()) / 2);
    DragThumb(LastPosition(Bar()));
    EXPECT_EQ(fModel->VisibleRows()[kPageRows - 2], Line(4999));

    Key(VK_HOME, false, true);
    EXPECT_EQ(FirstRow(), Line(0));
    EXPECT_EQ(Bar().nPos, 0);
}

// The text is painted where the mouse finds it: from the left margin on,
// none of it in the margin.
TEST_F(WinPaneViewTest, RowsArePaintedFromTheMarginTheMouseCountsFrom) {
    Open(NumberedLines(100));
    // Paints what is still due at once; the pixels read below are those on the display.
    UpdateWindow(View());
    HDC dc = GetDC(View());
    const COLORREF back = GetSysColor(COLOR_WINDOW);
    int inMargin = 0;
    int inText = 0;
    // Three rows are scanned. Columns 0 to 2 must show nothing but the window colour; from column
    // 4 on, where rows begin, some pixel must differ from it.
    for (int y = kMarginY; y < kMarginY + 3 * fLineHeight; ++y) {
        for (int x = 0; x < 3; ++x) {
            inMargin += GetPixel(dc, x, y) != back ? 1 : 0;
        }
        for (int x = 4; x < 4 + 3 * fLineHeight; ++x) {
            inText += GetPixel(dc, x, y) != back ? 1 : 0;
        }
    }
    ReleaseDC(View(), dc);
    EXPECT_EQ(inMargin, 0);
    EXPECT_GT(inText, 0);
    // A click just right of the margin is before the first character.
    Mouse(WM_LBUTTONDOWN, 5, RowY(0), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 5, RowY(0));
    // Shift+End selects from the caret to the end of the row. The copy starts with the "l" only if
    // the click put the caret before it; one column further right and the first letter would be
    // missing.
    Key(VK_END, true);
    Key('C', false, true);
    EXPECT_EQ(ClipboardText(), L"line 0000");
}

TEST_F(WinPaneViewTest, ScrollsByRowsPagesAndTheWheel) {
    Open(NumberedLines(5000));
    UINT wheelLines = 3;
    // A notch scrolls as many rows as the user has set in Windows, so the expected top is taken
    // from the setting; 3 stands in if it can't be read.
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &wheelLines, 0);
    const int notch = static_cast<int>(wheelLines);
    // 5,000 lines and the empty one after them make 5,001 rows; with 30 on the last page its top
    // row is 4971.
    const int endTop = 5001 - kPageRows;
    struct Case {
        const char* Name;
        std::function<void()> Act;
        int Top;
    };
    // Top is the number of the line expected at the top after the action. A page moves by 29 of
    // its 30 rows, keeping one in view: two pages down and one up give 58 - 29 = 29. Half a notch
    // moves nothing by itself but is remembered, so two halves make a full one. Scrolling stops at
    // both ends.
    const Case cases[] = {
        {"bar arrow down", [&] { Scroll(SB_LINEDOWN); }, 1},
        {"bar page down", [&] { Scroll(SB_PAGEDOWN); }, kPageRows - 1},
        {"bar page down and up", [&] { Scroll(SB_PAGEDOWN), Scroll(SB_PAGEUP); }, 0},
        {"bar bottom, arrow up", [&] { Scroll(SB_BOTTOM), Scroll(SB_LINEUP); }, endTop - 1},
        {"Page Down", [&] { Key(VK_NEXT); }, kPageRows - 1},
        {"Page Down twice, Page Up", [&] { Key(VK_NEXT), Key(VK_NEXT), Key(VK_PRIOR); },
         kPageRows - 1},
        {"Down past the last row of the page",
         [&] {
             for (int i = 0; i < kPageRows; ++i) {
                 Key(VK_DOWN);
             }
         },
         1},
        {"wheel a notch down", [&] { Wheel(-WHEEL_DELTA); }, notch},
        {"wheel two half notches down", [&] { Wheel(-WHEEL_DELTA / 2), Wheel(-WHEEL_DELTA / 2); },
         notch},
        {"wheel half a notch", [&] { Wheel(-WHEEL_DELTA / 2); }, 0},
        {"wheel up at the top", [&] { Wheel(WHEEL_DELTA); }, 0},
        {"wheel down at the end", [&] { Scroll(SB_BOTTOM), Wheel(-WHEEL_DELTA); }, endTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reopening puts the top row and the caret back at the start, so no case depends on the
        // one before.
        Open(NumberedLines(5000));
        c.Act();
        EXPECT_EQ(FirstRow(), Line(c.Top));
    }
}

TEST_F(WinPaneViewTest, SelectionWithKeysAndMouseIsCopiedWithCrLf) {
    Open(NumberedLines(3000));
    SetFocus(View());
    struct Case {
        const char* Name;
        std::function<void()> Select;
        std::wstring Copied;
    };
    // Rows begin at x = 4, so a press at 2 lands before the first character and one at 500 after
    // the last. A double-click there takes the row's last word, "0005". Two word steps take "line
    // " and then "0000". The copies end without CR LF, since none of these selections reaches past
    // the end of its last row.
    const Case cases[] = {
        {"Shift+Down twice, Shift+End",
         [&] { Key(VK_DOWN, true), Key(VK_DOWN, true), Key(VK_END, true); },
         L"line 0000\r\nline 0001\r\nline 0002"},
        {"Shift+Right, Shift+Left",
         [&] { Key(VK_RIGHT, true), Key(VK_RIGHT, true), Key(VK_LEFT, true); }, L"l"},
        {"drag from the start of a row into the next",
         [&] {
             Mouse(WM_LBUTTONDOWN, 2, RowY(1), MK_LBUTTON);
             Mouse(WM_MOUSEMOVE, 500, RowY(2), MK_LBUTTON);
             Mouse(WM_LBUTTONUP, 500, RowY(2));
         },
         L"line 0001\r\nline 0002"},
        {"click and Shift+click",
         [&] {
             Mouse(WM_LBUTTONDOWN, 2, RowY(3), MK_LBUTTON);
             Mouse(WM_LBUTTONUP, 2, RowY(3));
             Mouse(WM_LBUTTONDOWN, 500, RowY(4), MK_LBUTTON | MK_SHIFT);
             Mouse(WM_LBUTTONUP, 500, RowY(4));
         },
         L"line 0003\r\nline 0004"},
        {"double-click on a word", [&] { Mouse(WM_LBUTTONDBLCLK, 500, RowY(5), MK_LBUTTON); },
         L"0005"},
        {"double-click, then a drag extends by words",
         [&] {
             // The double-click selects "line" of row 5. While the button stays down the selection
             // grows by whole words, and the point right of row 6 brings in everything up to its
             // "0006".
             Mouse(WM_LBUTTONDBLCLK, 2, RowY(5), MK_LBUTTON);
             Mouse(WM_MOUSEMOVE, 500, RowY(6), MK_LBUTTON);
             Mouse(WM_LBUTTONUP, 500, RowY(6));
         },
         L"line 0005\r\nline 0006"},
        {"Ctrl+Shift+Right by words", [&] { Key(VK_RIGHT, true, true), Key(VK_RIGHT, true, true); },
         L"line 0000"},
        {"drag below the bottom scrolls",
         [&] {
             // The pointer stays still below the last row, so no further mouse message arrives;
             // scrolling goes on by a timer, which runs while WaitFor pumps. The button is
             // released only after the top row has changed.
             Mouse(WM_LBUTTONDOWN, 2, RowY(0), MK_LBUTTON);
             Mouse(WM_MOUSEMOVE, 2, RowY(kPageRows + 2), MK_LBUTTON);
             const std::u16string top = FirstRow();
             WaitFor([&] { return FirstRow() != top; });
             Mouse(WM_LBUTTONUP, 2, RowY(kPageRows + 2));
         },
         // Where it stopped depends on the timer: checked below.
         L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(NumberedLines(3000));
        // A known text is put there first, so a copy that does nothing can't pass on what the
        // previous case left behind.
        SetClipboardText(L"before");
        c.Select();
        Key('C', false, true);
        if (c.Copied.empty()) {
            const std::wstring copied = ClipboardText();
            // A search from the back limited to position 0 asks whether the text starts with these
            // lines. The selection must still begin where the drag did, although that row has
            // scrolled out of view.
            EXPECT_EQ(copied.rfind(L"line 0000\r\nline 0001\r\n", 0), 0u) << copied.size();
            EXPECT_NE(FirstRow(), Line(0));
            continue;
        }
        EXPECT_EQ(ClipboardText(), c.Copied);
    }

    // Everything: every line with its CR LF.
    Key('A', false, true);
    Key('C', false, true);
    // The empty paragraph after the last break adds no characters: 3000 * 11 = 33,000.
    EXPECT_EQ(ClipboardText().size(), 3000u * 11);
}

TEST_F(WinPaneViewTest, ASelectionOverTheCopyLimitIsRefusedWithAMessage) {
    EXPECT_EQ(CopyLimitMessage(fModel->CopyLimit()),
              u"The selection is too large to copy: at most 16 MiB of the log can be copied at a "
              u"time");
    Open(NumberedLines(3000));
    SetClipboardText(L"before");
    // The log has 33,000 bytes, far over this lowered limit, so selecting everything is enough to
    // be refused.
    fModel->SetCopyLimit(1000);
    Key('A', false, true);
    // Has to be armed before the key: the box opens while Key is running, and Key can't return
    // until something closes it.
    TBoxWatch watch;
    Key('C', false, true);
    EXPECT_EQ(watch.Boxes(), 1);
    // The box adds the full stop; the text CopyLimitMessage makes ends without one. A limit too
    // small for MiB is given in bytes.
    EXPECT_EQ(watch.Text(), L"The selection is too large to copy: at most 1000 bytes of the log "
                            L"can be copied at a time.");
    EXPECT_EQ(ClipboardText(), L"before");
    // Within the limit it is copied.
    fModel->SetCopyLimit(TLargeViewModel::kCopyLimit);
    Key('C', false, true);
    EXPECT_EQ(ClipboardText().size(), 3000u * 11);
}

TEST_F(WinPaneViewTest, FindsForwardAndBackwardAroundTheLog) {
    // The two matches differ in case: "Needle" comes first, "needle" eleven lines later. A search
    // that ignores case sees both, one that matches case sees one. Thousands of lines lie before
    // and after, so a match comes into view only by scrolling.
    ByteString plain = NumberedLines(4000);
    plain += "the Needle is here\r\n" + NumberedLines(10) + "a needle again\r\n";
    plain += NumberedLines(4000);
    Open(plain);
    // Selected is given in the log's spelling, not the needle's. Shown is a row that has to be
    // somewhere on the page, not necessarily at the top.
    struct Step {
        const char* Name;
        std::function<void()> Before;
        const char16_t* Needle;
        bool MatchCase;
        bool Backward;
        bool Found;
        const char16_t* Selected;
        const char16_t* Shown;
        // The find badge once the matches are counted.
        const char16_t* Badge;
    };
    const auto home = [&] { Key(VK_HOME, false, true); };
    const auto end = [&] { Key(VK_END, false, true); };
    // The steps form a chain: each search goes on from the selection the one before left, except
    // where Before jumps to the start or the end. From the second match, "next" passes the end and
    // takes the first again; going backward from there passes the start and takes the second. The
    // last step finds nothing, so the selection of the step before it stays and the badge is
    // empty.
    const Step steps[] = {
        {"first from the start", home, u"needle", false, false, true, u"Needle",
         u"the Needle is here", u"Match 1 of 2"},
        {"next", [] {}, u"needle", false, false, true, u"needle", u"a needle again",
         u"Match 2 of 2"},
        {"past the last, the first", [] {}, u"needle", false, false, true, u"Needle",
         u"the Needle is here", u"Passed the end; continued from the start. Match 1 of 2"},
        {"before the first, the last", [] {}, u"needle", false, true, true, u"needle",
         u"a needle again", u"Passed the start; continued from the end. Match 2 of 2"},
        {"previous", [] {}, u"needle", false, true, true, u"Needle", u"the Needle is here",
         u"Match 1 of 2"},
        {"matching case from the start", home, u"needle", true, false, true, u"needle",
         u"a needle again", u"Match 1 of 1"},
        {"backward from the end", end, u"NEEDLE", false, true, true, u"needle", u"a needle again",
         u"Match 2 of 2"},
        {"matching case backward from the end", end, u"Needle", true, true, true, u"Needle",
         u"the Needle is here", u"Match 1 of 1"},
        {"nowhere in the log", [] {}, u"no such needle", false, false, false, u"Needle",
         u"the Needle is here", u""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Name);
        s.Before();
        fFinds.clear();
        fModel->Find({s.Needle, s.MatchCase}, s.Backward);
        // Find only starts the search; its result comes through the host while messages are
        // pumped.
        ASSERT_TRUE(WaitFor([&] { return !fFinds.empty(); }));
        EXPECT_FALSE(fModel->Finding());
        ASSERT_EQ(fFinds.size(), 1u);
        EXPECT_EQ(fFinds[0].first, s.Found);
        EXPECT_EQ(fFinds[0].second, s.Needle);
        EXPECT_EQ(*fModel->SelectedText(), s.Selected);
        const auto rows = fModel->VisibleRows();
        EXPECT_NE(std::find(rows.begin(), rows.end(), s.Shown), rows.end());
        // The badge is complete only once the matches are counted, which may be after the find
        // itself has ended, hence a wait of its own.
        EXPECT_TRUE(WaitFor([&] { return fModel->FindBadge() == s.Badge; }))
            << std::string(fModel->FindBadge().begin(), fModel->FindBadge().end());
    }

    // Esc cancels a running find: nothing is told.
    Key(VK_HOME, false, true);
    fFinds.clear();
    fModel->Find({u"not there", true}, false);
    // The search can't be over yet, since no message has been pumped after it was started. That
    // leaves Esc something to cancel.
    EXPECT_TRUE(fModel->Finding());
    Key(VK_ESCAPE);
    EXPECT_FALSE(fModel->Finding());
    // Leaves time for a result that was already on its way, then dispatches it; it would show up
    // in the list.
    Sleep(100);
    Pump();
    EXPECT_TRUE(fFinds.empty());
}

TEST_F(WinPaneViewTest, ALogChangedOnDiskClosesTheViewAndIsToldOnce) {
    Open(NumberedLines(3000));
    WaitIndexed();
    DragThumb(LastPosition(Bar()) / 2);
    ASSERT_EQ(FirstRow(), Line(1500));
    // Windows lets nobody write a log the view holds open; its time can
    // still be set.
    HANDLE file = CreateFileW(fPath.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Only the last write time is set: the null pointers leave the creation and access times as
    // they are.
    FILETIME time{0x12345678, 0x01d00000};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
    // Working on meanwhile never tells it twice.
    ASSERT_TRUE(WaitFor([&] {
        // These calls are part of the condition, so they are repeated on each check until the
        // change is told. Scrolling, moving the caret and reading rows all touch the log while its
        // change is being noticed.
        Wheel(-WHEEL_DELTA);
        Key(VK_END, false, true);
        fModel->VisibleRows();
        return !fChanged.empty();
    }));
    // A second report would come with a later poll or posted step, so some time passes before the
    // count is checked.
    Sleep(400);
    Pump();
    ASSERT_EQ(fChanged.size(), 1u);
    EXPECT_EQ(fChanged[0], DisplayName(fPath));
    EXPECT_FALSE(fModel->IsOpen());
    EXPECT_TRUE(fModel->VisibleRows().empty());
    EXPECT_EQ(WindowText(), L"");

    // The next log opens as ever.
    Open(NumberedLines(100));
    EXPECT_EQ(FirstRow(), Line(0));
}

// A pane's model that records what the widget tells it and says what the
// test sets: the widget's own part, whichever model it drives.
class TFakeModel final : public TPaneModel {
public:
    // Comparing by members lets a test check the key and both modifiers at once.
    struct TKey {
        EViewKey Key;
        bool Shift;
        bool Control;
        bool operator==(const TKey&) const = default;
    };

    // Keeps the latest size only. The tests read its height to see the rows give way to the
    // horizontal bar.
    void SetViewport(double Width, double Height, double, double) override {
        Viewport = {Width, Height};
    }
    void LayoutChanged() override {}
    // Always open, so the widget treats the rows, keys and bars as those of a shown log without
    // any document.
    bool IsOpen() const noexcept override { return true; }
    std::vector<TPaintRow> PaintRows(bool) override { return Painted; }
    std::vector<std::u16string> VisibleRows() override { return Rows; }
    std::vector<std::u16string> Badges() const override { return BadgeTexts; }
    int BarMaximum() const override { return 100000; }
    int BarValue() const override { return 0; }
    int BarPageStep() const override { return 10; }
    int AcrossMaximum() const override { return Across; }
    int AcrossPageStep() const override { return 100; }
    // Records the key and claims it. What is missing from Keys was therefore held back by the
    // widget, not refused here.
    bool Key(EViewKey Key, bool Shift, bool Control) override {
        Keys.push_back({Key, Shift, Control});
        return true;
    }
    // An empty Wanted equals no key, so by default nothing is wanted.
    bool Wants(EViewKey Key) const override { return Wanted == Key; }
    void Press(double, double, bool) override {}
    void DoubleClick(double, double) override {}
    void Drag(double, double) override {}
    void Release() noexcept override {}
    bool Dragging() const noexcept override { return false; }
    void Wheel(int Delta, int LinesPerNotch) override { Wheels.push_back({Delta, LinesPerNotch}); }
    // Both bars write to one list, marked with the bar's Windows constant, so a test sees which
    // side was told and in what order.
    void BarAction(EBarAction Action) override { Actions.push_back({SB_VERT, Action}); }
    void BarMoved(int) override {}
    void AcrossAction(EBarAction Action) override { Actions.push_back({SB_HORZ, Action}); }
    void Poll() override { ++Polls; }
    TRulerModel* Ruler() noexcept override { return RulerModel; }

    std::vector<std::u16string> Rows;
    std::vector<TPaintRow> Painted;
    std::vector<std::u16string> BadgeTexts;
    // How far the rows can be scrolled sideways; 0 means nothing lies across and no horizontal bar
    // is due.
    int Across = 0;
    std::optional<EViewKey> Wanted;
    std::pair<double, double> Viewport;
    std::vector<TKey> Keys;
    std::vector<std::pair<int, int>> Wheels;
    std::vector<std::pair<int, EBarAction>> Actions;
    int Polls = 0;
    // Not owned. While it is null the pane shows no strip, and the rows reach to the view's right
    // edge.
    TRulerModel* RulerModel = nullptr;
};

// A ruler that gives a picture set beforehand.
class TPictureRuler final : public TRulerModel {
public:
    // The size asked for is ignored, so the ticks stay at exactly the pixels a test has given
    // them.
    TRulerPicture RulerPicture(double /*Width*/, double /*Height*/) override { return Picture; }
    void RulerPress(double /*X*/, double /*Y*/, double /*Height*/) override {}
    void RulerDrag(double /*Y*/, double /*Height*/) override {}

    TRulerPicture Picture;
};

class WinPaneViewOverAFakeModelTest : public WinPaneViewTest {
protected:
    // The base fixture first builds everything with the real model, which stays alive but
    // unattached. The base TearDown detaches the fake, and members are destroyed only after that,
    // so the pane never outlives its model.
    void SetUp() override {
        WinPaneViewTest::SetUp();
        fPane->SetModel(&fFake);
        Pump();
    }
    // What WM_GETDLGCODE answers for a key pressed.
    LRESULT DialogCode(WPARAM Key) {
        // Windows asks this way for each key in a dialog-like window, passing the pending message
        // along. The view can thus answer for one key and not another.
        MSG message{View(), WM_KEYDOWN, Key, 0, 0, {}};
        return SendMessageW(View(), WM_GETDLGCODE, Key, reinterpret_cast<LPARAM>(&message));
    }
    bool HorizontalBarShown() const {
        return (GetWindowLongW(View(), GWL_STYLE) & WS_HSCROLL) != 0;
    }

    TFakeModel fFake;
};

// The pixels of Window's client area, read back at once (GetPixel goes to
// the display for each one).
class TWindowPixels {
public:
    // Copies what is on the display now, so the window has to be visible and painted before; tests
    // redraw at once and build this right after. The picture doesn't follow later changes.
    explicit TWindowPixels(HWND Window) {
        RECT client{};
        GetClientRect(Window, &client);
        fWidth = client.right;
        fHeight = client.bottom;
        fPixels.resize(static_cast<std::size_t>(fWidth) * static_cast<std::size_t>(fHeight));
        HDC dc = GetDC(Window);
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, fWidth, fHeight);
        const HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, fWidth, fHeight, dc, 0, 0, SRCCOPY);
        // GetDIBits requires that the bitmap isn't selected into a device context, so the memory
        // context gets its first bitmap back before the pixels are read.
        SelectObject(memory, previous);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = fWidth;
        // A negative height asks for the top row first; otherwise the rows would come bottom up.
        // At 32 bits a pixel they have no padding, so Y * width + X finds a pixel.
        info.bmiHeader.biHeight = -fHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        GetDIBits(memory, bitmap, 0, static_cast<UINT>(fHeight), fPixels.data(), &info,
                  DIB_RGB_COLORS);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(Window, dc);
    }
    // The pixel at (X, Y) as red, green and blue.
    TRgb At(int X, int Y) const {
        // Each value holds blue in its lowest byte, then green and red: 0x001565C0 is red 15,
        // green 65, blue C0 in hex. X and Y aren't checked and must lie inside the client area.
        const std::uint32_t bgrx =
            fPixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(fWidth) +
                    static_cast<std::size_t>(X)];
        return {static_cast<std::uint8_t>(bgrx >> 16), static_cast<std::uint8_t>(bgrx >> 8),
                static_cast<std::uint8_t>(bgrx)};
    }
    // The pixel of the rectangle [Left, Right) x [Top, Bottom) that differs
    // most from Background: the heart of a glyph's stroke, unblended.
    TRgb Farthest(int Left, int Top, int Right, int Bottom, TRgb Background) const {
        // Smoothed edges are mixtures of text and background, so the pixel farthest away, by the
        // sum of the three channel differences, comes closest to the pure text colour. The
        // rectangle is cut to the client area. If nothing is left of it, or nothing is painted in
        // it, the result is Background, and a test expecting another colour fails.
        TRgb farthest = Background;
        int most = -1;
        for (int y = std::max(0, Top); y < std::min(fHeight, Bottom); ++y) {
            for (int x = std::max(0, Left); x < std::min(fWidth, Right); ++x) {
                const TRgb pixel = At(x, y);
                const int distance = std::abs(pixel.R - Background.R) +
                                     std::abs(pixel.G - Background.G) +
                                     std::abs(pixel.B - Background.B);
                if (distance > most) {
                    most = distance;
                    farthest = pixel;
                }
            }
        }
        return farthest;
    }

private:
    int fWidth = 0;
    int fHeight = 0;
    std::vector<std::uint32_t> fPixels;
};

TRgb SystemRgb(int Index) {
    const COLORREF colour = GetSysColor(Index);
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

std::string Hex(TRgb Colour) {
    // Seven characters, as in "#1565C0", and the terminating null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", Colour.R, Colour.G, Colour.B);
    return text;
}

// Each channel is compared by itself. Smoothing may leave even a stroke's heart a little off: 21
// against 45 still passes, 21 against 46 doesn't.
bool Near(TRgb Seen, TRgb Expected) {
    constexpr int kTolerance = 24;
    return std::abs(Seen.R - Expected.R) <= kTolerance &&
           std::abs(Seen.G - Expected.G) <= kTolerance &&
           std::abs(Seen.B - Expected.B) <= kTolerance;
}

TEST_F(WinPaneViewOverAFakeModelTest,
       EachRowIsDrawnInItsLevelsColourAndItsSelectionInTheHighlightsText) {
    // Large bold letters: their strokes hold pixels of the text colour alone.
    HFONT font =
        CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    ASSERT_NE(font, nullptr);
    fShaper.SetFont(font);
    // The pane doesn't notice a new font in the shaper by itself; it has to be told that the
    // layout is different.
    fPane->LayoutChanged();
    // Taken anew for the large font, as the fixture's line height belongs to the default one.
    const int height = static_cast<int>(fShaper.LineHeight());
    const TRgb window = SystemRgb(COLOR_WINDOW);
    const TRgb plain = SystemRgb(COLOR_WINDOWTEXT);
    const TRgb highlight = SystemRgb(COLOR_HIGHLIGHT);
    const TRgb highlighted = SystemRgb(COLOR_HIGHLIGHTTEXT);
    // A row of each level, its first four columns selected; the last one
    // selected whole.
    const ELevel levels[] = {ELevel::None,  ELevel::Debug, ELevel::Info, ELevel::Warning,
                             ELevel::Error, ELevel::Fatal, ELevel::Error};
    constexpr std::ptrdiff_t kSelected = 4;
    const std::u16string text = u"MMMMMMMMMM";
    for (std::size_t i = 0; i < std::size(levels); ++i) {
        TPaintRow row;
        const auto length = static_cast<std::uint64_t>(text.size());
        row.Row.Laid = std::make_shared<const TLaidParagraph>(
            TParagraph{0, length, length, true, text}, fShaper, 500.0);
        // The fake does no layout: each row is placed by hand, one line height below the last, at
        // the left margin.
        row.Row.Top = kMarginY + static_cast<double>(i) * height;
        row.Left = 4;
        row.Level = levels[i];
        row.SelectedFrom = 0;
        row.SelectedTo = kSelected;
        row.WholeRow = i + 1 == std::size(levels);
        fFake.Painted.push_back(row);
    }
    ASSERT_EQ(GetFocus(), View());
    // Paints before it returns, so the picture taken next shows these rows.
    fPane->Redraw(true);
    const TWindowPixels pixels(View());
    for (const TPaintRow& row : fFake.Painted) {
        SCOPED_TRACE(std::string(LevelName(row.Level)) + (row.WholeRow ? " whole row" : ""));
        // One pixel is left out at the top and the bottom, so no neighbouring row is measured.
        const int top = static_cast<int>(row.Row.Top) + 1;
        const int bottom = static_cast<int>(row.Row.Top) + height - 1;
        const int left = static_cast<int>(row.Left);
        // The x at which column 4 begins, where the selected letters end. CaretX counts from the
        // row's left edge, so Left is added.
        const int split = left + static_cast<int>(row.Row.Laid->CaretX(0, kSelected));
        const int end = left + static_cast<int>(row.Row.Laid->CaretX(0, row.Row.Laid->Length()));
        // The level colours do not reach 4.5:1 on the system's highlights:
        // selected text keeps the highlight's own text colour.
        const TRgb expected = row.WholeRow ? highlighted : LevelColour(row.Level).value_or(plain);
        // The part after the split is compared with the background it really lies on: the window's
        // colour, or the highlight where the whole row is selected. A row without a level has no
        // colour of its own and falls back to the system's text colour.
        const TRgb seen =
            pixels.Farthest(split + 1, top, end, bottom, row.WholeRow ? highlight : window);
        EXPECT_TRUE(Near(seen, expected)) << Hex(seen) << " for " << Hex(expected);
        const TRgb seenSelected = pixels.Farthest(left + 1, top, split - 1, bottom, highlight);
        EXPECT_TRUE(Near(seenSelected, highlighted))
            << Hex(seenSelected) << " for " << Hex(highlighted) << " on " << Hex(highlight);
    }
    // The rows were laid out with the test's font, so they go first. Then the shaper gets the
    // default font back and the pane lays out anew; only after that may the font be deleted.
    fFake.Painted.clear();
    fShaper.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    fPane->LayoutChanged();
    DeleteObject(font);
}

// A filter's row of context is drawn in its level's colour faded toward the
// window's, a row that matched in the colour itself.
TEST_F(WinPaneViewOverAFakeModelTest, ARowOfContextIsDrawnFaded) {
    HFONT font =
        CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    ASSERT_NE(font, nullptr);
    fShaper.SetFont(font);
    fPane->LayoutChanged();
    const int height = static_cast<int>(fShaper.LineHeight());
    const TRgb window = SystemRgb(COLOR_WINDOW);
    const TRgb plain = SystemRgb(COLOR_WINDOWTEXT);
    const std::u16string text = u"MMMMMMMMMM";
    // The row that matched is the measure: the same level with and without context shows that
    // fading comes from Context alone, and the error row that a level's colour is faded as well.
    const struct {
        ELevel Level;
        bool Context;
    } cases[] = {{ELevel::None, false}, {ELevel::None, true}, {ELevel::Error, true}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TPaintRow row;
        const auto length = static_cast<std::uint64_t>(text.size());
        row.Row.Laid = std::make_shared<const TLaidParagraph>(
            TParagraph{0, length, length, true, text}, fShaper, 500.0);
        row.Row.Top = kMarginY + static_cast<double>(i) * height;
        row.Left = 4;
        row.Level = cases[i].Level;
        row.Context = cases[i].Context;
        fFake.Painted.push_back(row);
    }
    fPane->Redraw(true);
    const TWindowPixels pixels(View());
    for (const TPaintRow& row : fFake.Painted) {
        SCOPED_TRACE(std::string(LevelName(row.Level)) + (row.Context ? " context" : ""));
        const int top = static_cast<int>(row.Row.Top) + 1;
        const int bottom = static_cast<int>(row.Row.Top) + height - 1;
        const int left = static_cast<int>(row.Left);
        const int end = left + static_cast<int>(row.Row.Laid->CaretX(0, row.Row.Laid->Length()));
        const TRgb own = LevelColour(row.Level).value_or(plain);
        // The expected colour starts from the row's own, level or system text, and is moved toward
        // the window's background.
        const TRgb expected = row.Context ? FadedText(own, window) : own;
        const TRgb seen = pixels.Farthest(left + 1, top, end, bottom, window);
        EXPECT_TRUE(Near(seen, expected)) << Hex(seen) << " for " << Hex(expected);
    }
    fFake.Painted.clear();
    fShaper.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    fPane->LayoutChanged();
    DeleteObject(font);
}

TEST_F(WinPaneViewOverAFakeModelTest,
       ARulesColourIsDrawnOverTheLevelsAndTheSelectionKeepsItsTextColour) {
    HFONT font =
        CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    ASSERT_NE(font, nullptr);
    fShaper.SetFont(font);
    fPane->LayoutChanged();
    const int height = static_cast<int>(fShaper.LineHeight());
    const TRgb window = SystemRgb(COLOR_WINDOW);
    const TRgb highlight = SystemRgb(COLOR_HIGHLIGHT);
    const TRgb highlighted = SystemRgb(COLOR_HIGHLIGHTTEXT);
    const TRgb red = *LevelColour(ELevel::Error);
    const TRgb blue{0x15, 0x65, 0xC0};
    // "MMMMMMMMMMMM" of an error: columns 4 to 8 in a rule's blue, 8 to 10
    // selected.
    const std::u16string text = u"MMMMMMMMMMMM";
    TPaintRow row;
    const auto length = static_cast<std::uint64_t>(text.size());
    row.Row.Laid = std::make_shared<const TLaidParagraph>(TParagraph{0, length, length, true, text},
                                                          fShaper, 500.0);
    row.Row.Top = kMarginY;
    row.Left = 4;
    row.Level = ELevel::Error;
    // From column 4 up to but not including 8. The selection starts right at 8, so the two touch
    // without overlapping.
    row.Colours = {{4, 8, blue}};
    row.SelectedFrom = 8;
    row.SelectedTo = 10;
    fFake.Painted.push_back(row);
    ASSERT_EQ(GetFocus(), View());
    fPane->Redraw(true);
    const TWindowPixels pixels(View());
    const int top = static_cast<int>(row.Row.Top) + 1;
    const int bottom = static_cast<int>(row.Row.Top) + height - 1;
    const auto x = [&](std::ptrdiff_t Column) {
        return static_cast<int>(row.Left) + static_cast<int>(row.Row.Laid->CaretX(0, Column));
    };
    // The spans cover the row from left to right. The level's colour has to return after the
    // selection, so neither the rule's colour nor the highlight's may carry on to the end.
    const struct {
        const char* Name;
        std::ptrdiff_t From;
        std::ptrdiff_t To;
        TRgb Back;
        TRgb Expected;
    } spans[] = {
        {"level", 0, 4, window, red},
        {"rule", 4, 8, window, blue},
        {"selected", 8, 10, highlight, highlighted},
        {"level after", 10, 12, window, red},
    };
    for (const auto& span : spans) {
        SCOPED_TRACE(span.Name);
        // One pixel is left off at each side, because an edge of a neighbouring letter would bring
        // in the next span's colour.
        const TRgb seen = pixels.Farthest(x(span.From) + 1, top, x(span.To) - 1, bottom, span.Back);
        EXPECT_TRUE(Near(seen, span.Expected)) << Hex(seen) << " for " << Hex(span.Expected);
    }
    fFake.Painted.clear();
    fShaper.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    fPane->LayoutChanged();
    DeleteObject(font);
}

TEST_F(WinPaneViewOverAFakeModelTest, MarkedRowsAreDrawnOverTheTintWithTheSelectionOverIt) {
    const int height = static_cast<int>(fShaper.LineHeight());
    const TRgb window = SystemRgb(COLOR_WINDOW);
    const TRgb highlight = SystemRgb(COLOR_HIGHLIGHT);
    // Rows: marked, marked with two columns selected, marked and selected
    // whole, plain.
    struct TCase {
        const char* Name;
        bool Marked;
        std::ptrdiff_t SelectedTo;
        bool WholeRow;
        TRgb Beyond;
    };
    // Beyond is the colour expected to the right of the text. Two selected columns cover only
    // themselves, so the tint still shows there; a whole selected row hides it from edge to edge.
    const TCase cases[] = {
        {"marked", true, 0, false, kMarkTint},
        {"marked, two columns selected", true, 2, false, kMarkTint},
        {"marked, selected whole", true, 0, true, highlight},
        {"plain", false, 0, false, window},
    };
    const std::u16string text = u"MMMM";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TPaintRow row;
        const auto length = static_cast<std::uint64_t>(text.size());
        row.Row.Laid = std::make_shared<const TLaidParagraph>(
            TParagraph{0, length, length, true, text}, fShaper, 500.0);
        row.Row.Top = kMarginY + static_cast<double>(i) * height;
        row.Left = 4;
        row.Marked = cases[i].Marked;
        row.SelectedTo = cases[i].WholeRow ? row.Row.Laid->Length() : cases[i].SelectedTo;
        row.WholeRow = cases[i].WholeRow;
        fFake.Painted.push_back(row);
    }
    ASSERT_EQ(GetFocus(), View());
    fPane->Redraw(true);
    const TWindowPixels pixels(View());
    RECT client{};
    GetClientRect(View(), &client);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const TPaintRow& row = fFake.Painted[i];
        const int middle = static_cast<int>(row.Row.Top) + height / 2;
        // Across the pane past the text.
        EXPECT_EQ(pixels.At(client.right - 3, middle), cases[i].Beyond)
            << Hex(pixels.At(client.right - 3, middle));
        // The row selected whole has 0 in its case and is skipped here: its highlight has already
        // been checked beyond the text.
        if (cases[i].SelectedTo > 0) {
            // The selected columns on the highlight, not the tint.
            const int left = static_cast<int>(row.Left);
            // Just inside the row's upper left corner, above the letter's strokes, where only the
            // background is painted.
            EXPECT_EQ(pixels.At(left + 1, static_cast<int>(row.Row.Top) + 1), highlight);
        }
    }
    fFake.Painted.clear();
}

TEST_F(WinPaneViewOverAFakeModelTest, KeysReachTheModelAsTheViewsKeys) {
    using TKey = TFakeModel::TKey;
    // Told is what the model must get; without a value the key must not reach it at all. Copy has
    // two combinations, and "C" and Insert count only with Ctrl. The modifiers are passed on even
    // where they are already part of the combination.
    const struct {
        const char* Name;
        WPARAM Key;
        bool Shift;
        bool Control;
        std::optional<TKey> Told;
    } cases[] = {
        {"Ctrl+C", 'C', false, true, TKey{EViewKey::Copy, false, true}},
        {"Ctrl+Insert", VK_INSERT, false, true, TKey{EViewKey::Copy, false, true}},
        {"Ctrl+A", 'A', false, true, TKey{EViewKey::SelectAll, false, true}},
        {"Enter", VK_RETURN, false, false, TKey{EViewKey::Enter, false, false}},
        {"Esc", VK_ESCAPE, false, false, TKey{EViewKey::Escape, false, false}},
        {"Ctrl+End", VK_END, false, true, TKey{EViewKey::End, false, true}},
        {"Shift+Page Down", VK_NEXT, true, false, TKey{EViewKey::PageDown, true, false}},
        {"Shift+Left", VK_LEFT, true, false, TKey{EViewKey::Left, true, false}},
        {"C alone", 'C', false, false, std::nullopt},
        {"Insert alone", VK_INSERT, false, false, std::nullopt},
        {"A letter", 'Q', false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fFake.Keys.clear();
        Key(c.Key, c.Shift, c.Control);
        if (c.Told) {
            ASSERT_EQ(fFake.Keys.size(), 1u);
            EXPECT_TRUE(fFake.Keys[0] == *c.Told);
        } else {
            EXPECT_TRUE(fFake.Keys.empty());
        }
    }
}

// The main window is dialog-like: an Esc or Enter the pane does not claim
// goes to it (Esc leaves nothing to stop; Enter is nobody's).
TEST_F(WinPaneViewOverAFakeModelTest, EscAndEnterAreThePanesOnlyWhileItsModelWantsThem) {
    // Only the very key that is wanted is claimed: with Esc wanted, Enter still goes to the main
    // window. Tab is left to it even while another key is wanted.
    const struct {
        const char* Name;
        std::optional<EViewKey> Wanted;
        WPARAM Key;
        bool Claimed;
    } cases[] = {
        {"Esc, nothing wanted", std::nullopt, VK_ESCAPE, false},
        {"Esc wanted", EViewKey::Escape, VK_ESCAPE, true},
        {"Enter, Esc wanted", EViewKey::Escape, VK_RETURN, false},
        {"Enter wanted", EViewKey::Enter, VK_RETURN, true},
        {"Tab, Enter wanted", EViewKey::Enter, VK_TAB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fFake.Wanted = c.Wanted;
        const LRESULT code = DialogCode(c.Key);
        EXPECT_EQ((code & DLGC_WANTMESSAGE) != 0, c.Claimed);
        // The arrows are the view's in every case, or a dialog-like window would use them to move
        // the focus.
        EXPECT_NE(code & DLGC_WANTARROWS, 0);
    }
}

TEST_F(WinPaneViewOverAFakeModelTest, TheHorizontalBarShowsOnlyWhileThereIsSomethingAcross) {
    EXPECT_FALSE(HorizontalBarShown());
    // Kept to check that the rows give up height for the bar and get exactly the same height back
    // when it goes.
    const double height = fFake.Viewport.second;
    fFake.Across = 500;
    fPane->BarChanged();
    Pump();
    ASSERT_TRUE(HorizontalBarShown());
    // The rows make room for it.
    EXPECT_LT(fFake.Viewport.second, height);
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(View(), SB_HORZ, &info);
    // The fake's page is 100, so the range has to run to 599 for the thumb to stop at 500.
    EXPECT_EQ(info.nMax - static_cast<int>(info.nPage) + 1, 500);

    // Each bar's actions go to its own side of the model.
    SendMessageW(View(), WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
    SendMessageW(View(), WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), 0);
    SendMessageW(View(), WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    const std::vector<std::pair<int, EBarAction>> told{{SB_HORZ, EBarAction::RowDown},
                                                       {SB_HORZ, EBarAction::ToStart},
                                                       {SB_VERT, EBarAction::PageDown}};
    EXPECT_EQ(fFake.Actions, told);

    fFake.Across = 0;
    fPane->BarChanged();
    Pump();
    EXPECT_FALSE(HorizontalBarShown());
    EXPECT_EQ(fFake.Viewport.second, height);
}

// The badges are painted at the upper right corner and the window is named
// after them, so that another process reads them; the rows are its text.
TEST_F(WinPaneViewOverAFakeModelTest, RowsAreTheTextAndBadgesTheNameLinesJoinedByCrLf) {
    // Empty rows keep their place, the first one too.
    fFake.Rows = {u"", u"second", u"", u"fourth"};
    fFake.BadgeTexts = {u"Indexing 12%", u"Match 1 of 2"};
    fPane->Redraw(true);
    // Four rows are joined by three breaks. The empty first row shows as a leading CR LF, and the
    // empty third as two in a row.
    EXPECT_EQ(WindowText(), L"\r\nsecond\r\n\r\nfourth");
    wchar_t name[64] = {};
    // Reads the name Windows stores for the window without sending WM_GETTEXT, so it gives the
    // badges where WindowText gives the rows.
    InternalGetWindowText(View(), name, 64);
    EXPECT_STREQ(name, L"Indexing 12%\r\nMatch 1 of 2");
    // Something is painted in the corner.
    HDC dc = GetDC(View());
    RECT client{};
    GetClientRect(View(), &client);
    EXPECT_NE(GetPixel(dc, client.right - kBadgeGap - 1, kBadgeGap + 1), GetSysColor(COLOR_WINDOW));
    ReleaseDC(View(), dc);

    fFake.BadgeTexts.clear();
    fPane->Redraw(true);
    InternalGetWindowText(View(), name, 64);
    EXPECT_STREQ(name, L"");
}

TEST_F(WinPaneViewOverAFakeModelTest, TheWheelThePollAndPostedStepsReachTheModel) {
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    Wheel(-WHEEL_DELTA);
    const std::vector<std::pair<int, int>> wheels{{-WHEEL_DELTA, static_cast<int>(lines)}};
    EXPECT_EQ(fFake.Wheels, wheels);

    fPane->SetPolling(true);
    // Several polls show that the timer repeats and isn't a single shot.
    EXPECT_TRUE(WaitFor([&] { return fFake.Polls >= 3; }));
    fPane->SetPolling(false);
    Pump();
    // Counted only after the pump, so a tick that was already waiting when polling ended isn't
    // taken for a new one. Four further periods must then add nothing.
    const int polls = fFake.Polls;
    Sleep(4 * TPaneModel::kPollMs);
    Pump();
    EXPECT_EQ(fFake.Polls, polls);

    // A step runs once the current message is over; what it throws goes to
    // the error box, as a change of the log on disk does.
    bool ran = false;
    fPane->Post([&] { ran = true; });
    EXPECT_FALSE(ran);
    Pump();
    EXPECT_TRUE(ran);
    // Armed before the pump that runs the step, since the error box would otherwise stay open and
    // hold the test up.
    TBoxWatch watch;
    fPane->Post([] { throw Exception("The log has changed"); });
    EXPECT_TRUE(WaitFor([&] { return watch.Boxes() == 1; }));
    // The box ends the exception's text with a full stop.
    EXPECT_EQ(watch.Text(), L"The log has changed.");
}

// Detached, the window does what any window does, and tells nobody.
TEST_F(WinPaneViewOverAFakeModelTest, ADetachedPaneLeavesItsModelAlone) {
    fFake.Rows = {u"row"};
    // Polling is on when the model is taken away, so the wait below proves that detaching also
    // keeps the timer from reaching it.
    fPane->SetPolling(true);
    fPane->SetModel(nullptr);
    Key(VK_DOWN);
    Wheel(-WHEEL_DELTA);
    SendMessageW(View(), WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    Sleep(4 * TPaneModel::kPollMs);
    Pump();
    EXPECT_TRUE(fFake.Keys.empty());
    EXPECT_TRUE(fFake.Wheels.empty());
    EXPECT_TRUE(fFake.Actions.empty());
    EXPECT_EQ(fFake.Polls, 0);
    EXPECT_NE(WindowText(), L"row");
}

// A tick is painted at its strength: a full one in its kind's colour, a weak
// one that much of the way from the strip's face to it.
TEST_F(WinPaneViewOverAFakeModelTest, TheRulersTicksArePaintedAtTheirStrength) {
    TPictureRuler ruler;
    // The first tick covers rows 10 to 30 of the strip, the other two 50 to 70, side by side: the
    // error from x = 1 to 4, the warning from 4 to 7. The points sampled below lie inside them,
    // away from the edges.
    ruler.Picture.Ticks = {{ETick::Error, 1, 10, 3, 20, 0, 1, 1},
                           {ETick::Error, 1, 50, 3, 20, 1, 2, kLoneTickStrength},
                           {ETick::Warning, 4, 50, 3, 20, 1, 2, 0.6}};
    fFake.RulerModel = &ruler;
    // Set again so that the pane asks the model for its ruler, which was still null when SetUp
    // attached it.
    fPane->SetModel(&fFake);
    Pump();
    const HWND strip = fPane->Ruler().Handle();
    ASSERT_TRUE(IsWindowVisible(strip));
    // Paints the strip before its pixels are read; it is a window of its own.
    RedrawWindow(strip, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const TWindowPixels pixels(strip);
    const TRgb face = SystemRgb(COLOR_BTNFACE);
    struct TCase {
        const char* Name;
        int X;
        int Y;
        ETick Kind;
        double Strength;
    };
    for (const TCase c : {TCase{"full", 2, 20, ETick::Error, 1},
                          TCase{"lone", 2, 60, ETick::Error, kLoneTickStrength},
                          TCase{"between", 5, 60, ETick::Warning, 0.6}}) {
        SCOPED_TRACE(c.Name);
        const TRgb colour = TickColour(c.Kind);
        const TRgb shown = pixels.At(c.X, c.Y);
        // Each channel lies Strength of the way from the face to the kind's colour. A face of 240
        // and a colour of 100 at 0.6 give 240 - 84 = 156. The margin of 1.5 leaves room for
        // rounding.
        const auto expect = [&](int From, int To, int Seen) {
            EXPECT_NEAR(Seen, From + (To - From) * c.Strength, 1.5);
        };
        expect(face.R, colour.R, shown.R);
        expect(face.G, colour.G, shown.G);
        expect(face.B, colour.B, shown.B);
    }
    EXPECT_EQ(Hex(pixels.At(2, 40)), Hex(face)) << "between the ticks";
    // The ruler lives only in this test. Attaching the model again without it makes the pane let
    // go of it before it is destroyed.
    fFake.RulerModel = nullptr;
    fPane->SetModel(&fFake);
}

} // namespace
} // namespace vortelle

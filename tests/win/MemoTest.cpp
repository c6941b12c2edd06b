// The memo (a rich edit control) in the main window made in the test's own
// process: its rows coloured by their entries' levels as they come on
// screen, without the colouring touching the selection, the undo history,
// the modified flag or the find badge, and find and go to line selecting the
// right characters in a text of many lines, each break one position.

#include "crypto/Encryption.h"
#include "sysutil/Settings.h"
#include "tests/support/TempDir.h"
#include "tests/win/WindowDriver.h"
#include "view/HighlightRules.h"
#include "view/LevelColours.h"
#include "view/ViewTexts.h"
#include "win/RichMemo.h"
#include "win/uMain.h"

#include <gtest/gtest.h>

#include <richedit.h>
#include <richole.h>
#include <tom.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vortelle {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;
using test::WaitFor;

// The value shipped in vortelle.conf, which the test executable reads.
const ByteString kPassphrase = "3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3";
constexpr IID kTextDocumentId = {
    0x8CC497C0, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};

// Line Number (from 0) of the levels log, and its level: entries of INFO,
// ERROR with a stack trace line under it, WARN and DEBUG in turn.
std::string LevelLine(std::size_t Number) {
    static const char* const kinds[] = {"INFO", "ERROR", nullptr, "WARN", "DEBUG"};
    char text[96];
    const char* kind = kinds[Number % 5];
    if (kind == nullptr) {
        std::snprintf(text, sizeof text, "\tat a.B.c(B.java:%05u)", static_cast<unsigned>(Number));
    } else {
        std::snprintf(text, sizeof text, "2024-05-01 12:00:00,%03u %s [main] a - line %05u",
                      static_cast<unsigned>(Number % 1000), kind, static_cast<unsigned>(Number));
    }
    return text;
}

ELevel LevelOf(std::size_t Number) {
    static const ELevel levels[] = {ELevel::Info, ELevel::Error, ELevel::Error, ELevel::Warning,
                                    ELevel::Debug};
    return levels[Number % 5];
}

// Within the memo's limit of lines (TfrmMain::kMemoLineCount).
constexpr std::size_t kLines = 2400;

std::string LevelsLog() {
    std::string plain;
    for (std::size_t i = 0; i < kLines; ++i) {
        plain += LevelLine(i) + "\n";
    }
    return plain;
}

// The memo's text position where Line starts: one unit per break.
std::size_t StartOf(std::size_t Line) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < Line; ++i) {
        at += LevelLine(i).size() + 1;
    }
    return at;
}

// The settings the window reads while it lives: the default pass phrase and
// Highlight, the lines of a [Highlight] section; none: the shipped file.
class TSettings {
public:
    TSettings(TTempDir& Dir, const std::string& Highlight) : fUsed(!Highlight.empty()) {
        if (fUsed) {
            testing_seam::SetSettingsSearchPaths({Dir.Write(
                "vortelle.conf", "[Decryption]\nDefaultPassphrase=" + std::string(kPassphrase) +
                                     "\n[Highlight]\n" + Highlight)});
        }
    }
    ~TSettings() {
        if (fUsed) {
            testing_seam::ClearSettingsSearchPaths();
        }
    }
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

private:
    bool fUsed;
};

// The window with the levels log shown in its memo, and what a test reads
// of the memo.
class TMemoWindow {
public:
    explicit TMemoWindow(const std::string& Highlight = {})
        : fSettings(fDir, Highlight), fForm(GetModuleHandleW(nullptr)) {
        ShowWindow(fForm.Handle(), SW_SHOW);
        const fs::path log =
            fDir.Write("levels.log", EncryptData(LevelsLog(), kPassphrase, ByteString(), "SHA1"));
        fForm.LoadFile(log);
        Memo = fForm.memLog;
        IRichEditOle* ole = nullptr;
        SendMessageW(Memo, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
        if (ole != nullptr) {
            void* document = nullptr;
            if (SUCCEEDED(ole->QueryInterface(kTextDocumentId, &document))) {
                fDocument = static_cast<ITextDocument*>(document);
            }
            ole->Release();
        }
        Paint();
    }
    ~TMemoWindow() {
        if (fDocument != nullptr) {
            fDocument->Release();
        }
    }
    TMemoWindow(const TMemoWindow&) = delete;
    TMemoWindow& operator=(const TMemoWindow&) = delete;

    TfrmMain& Form() { return fForm; }
    bool Ready() const { return fDocument != nullptr; }

    // Dispatches what waits, then has the memo paint what is invalid.
    void Paint() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message != WM_QUIT && !fForm.PreTranslateMessage(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        UpdateWindow(Memo);
    }

    // The text colour of the character at At; none for the plain colour.
    std::optional<COLORREF> ColourAt(std::size_t At) const {
        ITextRange* range = nullptr;
        long colour = tomAutoColor;
        if (SUCCEEDED(fDocument->Range(static_cast<long>(At), static_cast<long>(At + 1), &range))) {
            ITextFont* font = nullptr;
            if (SUCCEEDED(range->GetFont(&font))) {
                font->GetForeColor(&colour);
                font->Release();
            }
            range->Release();
        }
        // The plain colour is read back as automatic or as what it stands for.
        return colour == tomAutoColor ||
                       static_cast<COLORREF>(colour) == GetSysColor(COLOR_WINDOWTEXT)
                   ? std::nullopt
                   : std::optional<COLORREF>(static_cast<COLORREF>(colour));
    }

    // The colour Line's characters should have; none for the plain colour.
    static std::optional<COLORREF> Expected(ELevel Level) {
        const auto rgb = [](COLORREF Colour) {
            return TRgb{GetRValue(Colour), GetGValue(Colour), GetBValue(Colour)};
        };
        const TRgb plain = rgb(GetSysColor(COLOR_WINDOWTEXT));
        const TRgb colour = LevelTextColour(Level, rgb(GetSysColor(COLOR_WINDOW)), plain);
        return colour == plain ? std::nullopt
                               : std::optional<COLORREF>(RGB(colour.R, colour.G, colour.B));
    }

    // Each of the lines [First, Last) has its level's colour, at its start,
    // middle and last character.
    void ExpectColoured(std::size_t First, std::size_t Last) const {
        for (std::size_t line = First; line < Last; ++line) {
            SCOPED_TRACE("line " + std::to_string(line));
            const std::size_t start = StartOf(line);
            const std::size_t size = LevelLine(line).size();
            for (const std::size_t at : {start, start + size / 2, start + size - 1}) {
                EXPECT_EQ(ColourAt(at), Expected(LevelOf(line))) << "at " << at;
            }
        }
    }

    CHARRANGE Selection() const {
        CHARRANGE range{};
        SendMessageW(Memo, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        return range;
    }
    std::wstring SelectedText() const {
        const CHARRANGE range = Selection();
        std::wstring text(static_cast<std::size_t>(range.cpMax - range.cpMin) + 1, L'\0');
        const auto got =
            SendMessageW(Memo, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(got));
        return text;
    }
    // The text as the control holds it, one CR per break.
    std::wstring Text() const {
        GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, 1200};
        std::wstring text(static_cast<std::size_t>(SendMessageW(
                              Memo, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0)) +
                              1,
                          L'\0');
        GETTEXTEX get{};
        get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        get.codepage = 1200;
        text.resize(static_cast<std::size_t>(SendMessageW(Memo, EM_GETTEXTEX,
                                                          reinterpret_cast<WPARAM>(&get),
                                                          reinterpret_cast<LPARAM>(text.data()))));
        return text;
    }
    LRESULT TopRow() const { return SendMessageW(Memo, EM_GETFIRSTVISIBLELINE, 0, 0); }

    // The memo's marks as the window's model sees them.
    std::vector<std::uint64_t> Marks() { return fForm.Memo().Marks(); }
    void Select(std::size_t First, std::size_t Last) {
        CHARRANGE range{static_cast<LONG>(First), static_cast<LONG>(Last)};
        SendMessageW(Memo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }
    // Line (from 0) of the control's text, one CR per break.
    std::wstring Line(std::size_t Number) const {
        const std::wstring text = Text();
        std::size_t start = 0;
        for (std::size_t i = 0; i < Number && start != std::wstring::npos; ++i) {
            start = text.find(L'\r', start);
            start = start == std::wstring::npos ? start : start + 1;
        }
        if (start == std::wstring::npos) {
            return L"<none>";
        }
        return text.substr(start, text.find(L'\r', start) - start);
    }
    // Where the control's line Number starts.
    std::size_t LineStart(std::size_t Number) const {
        return static_cast<std::size_t>(SendMessageW(Memo, EM_LINEINDEX, 0, 0)) + [&] {
            const std::wstring text = Text();
            std::size_t at = 0;
            for (std::size_t i = 0; i < Number; ++i) {
                at = text.find(L'\r', at) + 1;
            }
            return at;
        }();
    }
    // Keys typed into the memo as the keyboard would, then what they did
    // dispatched and painted.
    void Type(std::initializer_list<WORD> Keys) {
        SetForegroundWindow(fForm.Handle());
        SetFocus(Memo);
        const std::wstring before = Text();
        test::PressKeys(Keys);
        WaitFor(
            [&] {
                Paint();
                return Text() != before;
            },
            std::chrono::seconds(5));
        Paint();
    }
    // The pixel at the right of the text area on the row of unit At.
    COLORREF PixelRightOf(std::size_t At) const {
        POINTL place{0, 0};
        SendMessageW(Memo, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&place),
                     static_cast<LPARAM>(At));
        RECT area{};
        SendMessageW(Memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        HDC dc = GetDC(Memo);
        const COLORREF pixel = GetPixel(dc, area.right - 8, place.y + 3);
        ReleaseDC(Memo, dc);
        return pixel;
    }

    HWND Memo = nullptr;

private:
    TTempDir fDir;
    TSettings fSettings;
    TfrmMain fForm;
    ITextDocument* fDocument = nullptr;
};

std::wstring Wide(const std::string& Text) {
    return std::wstring(Text.begin(), Text.end());
}

// The levels log as the memo shows it, one CR per break.
std::wstring Shown() {
    std::wstring text = Wide(LevelsLog());
    std::replace(text.begin(), text.end(), L'\n', L'\r');
    return text;
}

TEST(Memo, RowsOnScreenAndRowsScrolledToTakeTheirLevelsColoursAndNothingElseChanges) {
    TMemoWindow window;
    ASSERT_TRUE(window.Ready());
    HWND memo = window.Memo;
    ASSERT_EQ(window.Form().Model().Shown(), EPane::Memo);
    EXPECT_EQ(_wcsicmp(test::ClassName(memo).c_str(), L"RICHEDIT50W"), 0);
    EXPECT_NE(GetWindowLongPtrW(memo, GWL_STYLE) & ES_DISABLENOSCROLL, 0);

    // The first screen: an INFO line plain, the error and the trace line
    // under it red, the warning amber, the debug line grey.
    window.ExpectColoured(0, 10);
    EXPECT_NE(window.ColourAt(StartOf(1)), std::nullopt);
    // Far below the screen nothing is coloured yet.
    EXPECT_EQ(window.ColourAt(StartOf(2501)), std::nullopt);
    EXPECT_EQ(SendMessageW(memo, EM_CANUNDO, 0, 0), 0);
    EXPECT_EQ(SendMessageW(memo, EM_GETMODIFY, 0, 0), 0);

    // A find leaves its badge; a selection of the user's own.
    window.Form().Model().Find({u"line 00013"}, false);
    ASSERT_TRUE(WaitFor([&] {
        window.Paint();
        return !window.Form().Model().MemoCounting();
    }));
    const std::u16string badge = window.Form().Model().MemoBadge();
    EXPECT_FALSE(badge.empty());
    CHARRANGE selection{static_cast<LONG>(StartOf(3)), static_cast<LONG>(StartOf(3) + 7)};
    SendMessageW(memo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));

    // Scrolled by the scroll bar, by lines and by the wheel's messages: the
    // rows coming on screen are coloured, the rest is as it was.
    SendMessageW(memo, EM_LINESCROLL, 0, 2500 - window.TopRow());
    const LRESULT top = window.TopRow();
    window.Paint();
    EXPECT_EQ(window.TopRow(), top);
    window.ExpectColoured(static_cast<std::size_t>(top), static_cast<std::size_t>(top) + 10);
    SendMessageW(memo, WM_VSCROLL, SB_BOTTOM, 0);
    window.Paint();
    window.ExpectColoured(kLines - 10, kLines);

    const CHARRANGE after = window.Selection();
    EXPECT_EQ(after.cpMin, selection.cpMin);
    EXPECT_EQ(after.cpMax, selection.cpMax);
    EXPECT_EQ(SendMessageW(memo, EM_CANUNDO, 0, 0), 0);
    EXPECT_EQ(SendMessageW(memo, EM_GETMODIFY, 0, 0), 0);
    EXPECT_EQ(window.Form().Model().MemoBadge(), badge);
    EXPECT_EQ(window.Text(), Shown());
}

TEST(Memo, CtrlEndAndTheThumbDraggedFarDownColourTheScreenTheyShow) {
    TMemoWindow window;
    ASSERT_TRUE(window.Ready());
    HWND memo = window.Memo;
    SetForegroundWindow(window.Form().Handle());
    SetFocus(memo);
    test::PressKeys({VK_CONTROL, VK_END});
    ASSERT_TRUE(WaitFor([&] {
        window.Paint();
        return window.Selection().cpMin == static_cast<LONG>(window.Text().size());
    }));
    window.ExpectColoured(kLines - 10, kLines);
    // The thumb let go two thirds down: the rows it shows, and no more.
    SendMessageW(memo, WM_VSCROLL, SB_TOP, 0);
    window.Paint();
    SCROLLINFO bar{};
    bar.cbSize = sizeof(bar);
    bar.fMask = SIF_ALL;
    GetScrollInfo(memo, SB_VERT, &bar);
    const int thumb = bar.nMin + (bar.nMax - bar.nMin) * 2 / 3;
    SendMessageW(memo, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, thumb), 0);
    SendMessageW(memo, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, thumb), 0);
    window.Paint();
    const auto top = static_cast<std::size_t>(window.TopRow());
    EXPECT_GT(top, kLines / 2);
    window.ExpectColoured(top, top + 10);
    EXPECT_EQ(window.ColourAt(StartOf(kLines / 3 + 1)), std::nullopt);
    EXPECT_EQ(SendMessageW(memo, EM_CANUNDO, 0, 0), 0);
    EXPECT_EQ(SendMessageW(memo, EM_GETMODIFY, 0, 0), 0);

    // Emptied (as View does first), whole, with nothing to undo.
    window.Form().Model().Clear();
    window.Paint();
    EXPECT_EQ(window.Text(), L"");
    EXPECT_EQ(SendMessageW(memo, EM_CANUNDO, 0, 0), 0);
    EXPECT_EQ(SendMessageW(memo, EM_GETMODIFY, 0, 0), 0);
}

TEST(Memo, AnEditColoursItsLinesAgainAndUndoTakesBackTheEdit) {
    TMemoWindow window;
    ASSERT_TRUE(window.Ready());
    HWND memo = window.Memo;
    // The warning's level token becomes ERROR, as typed over a selection.
    const std::size_t warn = StartOf(3) + LevelLine(3).find("WARN");
    CHARRANGE token{static_cast<LONG>(warn), static_cast<LONG>(warn + 4)};
    SendMessageW(memo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&token));
    SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"ERROR"));
    window.Paint();
    EXPECT_EQ(window.ColourAt(StartOf(3)), TMemoWindow::Expected(ELevel::Error));
    EXPECT_EQ(window.ColourAt(StartOf(3) + 40), TMemoWindow::Expected(ELevel::Error));
    // The lines after it are moved on by one unit and keep their colours.
    EXPECT_EQ(window.ColourAt(StartOf(4) + 1), TMemoWindow::Expected(ELevel::Debug));
    EXPECT_EQ(window.ColourAt(StartOf(6) + 1), TMemoWindow::Expected(ELevel::Error));
    EXPECT_NE(SendMessageW(memo, EM_GETMODIFY, 0, 0), 0);

    // A new line typed under the error is a trace line of it: red.
    const std::size_t end = StartOf(2) - 1;
    CHARRANGE at{static_cast<LONG>(end), static_cast<LONG>(end)};
    SendMessageW(memo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
    SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r  caused by x"));
    window.Paint();
    EXPECT_EQ(window.ColourAt(end + 3), TMemoWindow::Expected(ELevel::Error));

    // Undo twice takes back both edits, not the colouring.
    SendMessageW(memo, EM_UNDO, 0, 0);
    window.Paint();
    SendMessageW(memo, EM_UNDO, 0, 0);
    window.Paint();
    EXPECT_EQ(window.Text(), Shown());
    EXPECT_EQ(window.ColourAt(StartOf(3)), TMemoWindow::Expected(ELevel::Warning));
}

TEST(Memo, FindAndGoToLineSelectTheRightCharactersInATextOfManyLines) {
    TMemoWindow window;
    ASSERT_TRUE(window.Ready());
    // Far down the text: with each break counted as CR LF the selection
    // would be as many units off as the lines before it.
    const std::string needle = LevelLine(kLines - 10).substr(LevelLine(kLines - 10).find("line "));
    window.Form().Model().Find({std::u16string(needle.begin(), needle.end())}, false);
    window.Paint();
    EXPECT_EQ(window.SelectedText(), Wide(needle));
    const CHARRANGE found = window.Selection();
    EXPECT_EQ(static_cast<std::size_t>(found.cpMin),
              StartOf(kLines - 10) + LevelLine(kLines - 10).find("line "));

    // Go to line: the line selected at the top.
    window.Form().Model().GoToLine(2000);
    window.Paint();
    EXPECT_EQ(window.SelectedText(), Wide(LevelLine(1999)));
    EXPECT_EQ(SendMessageW(window.Memo, EM_LINEINDEX, static_cast<WPARAM>(window.TopRow()), 0),
              static_cast<LRESULT>(StartOf(1999)));
    window.ExpectColoured(1999, 2005);
}

constexpr COLORREF kTint = RGB(kMarkTint.R, kMarkTint.G, kMarkTint.B);

// Puts Text on the clipboard as plain text, and as rich text that pasting
// must not take.
void PutOnClipboard(const std::wstring& Text, HWND Owner) {
    ASSERT_TRUE(OpenClipboard(Owner));
    EmptyClipboard();
    const auto put = [](UINT Format, const void* Data, std::size_t Bytes) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, Bytes);
        std::memcpy(GlobalLock(memory), Data, Bytes);
        GlobalUnlock(memory);
        SetClipboardData(Format, memory);
    };
    put(CF_UNICODETEXT, Text.c_str(), (Text.size() + 1) * sizeof(wchar_t));
    const std::string rtf = "{\\rtf1\\ansi {\\b RICH}}";
    put(RegisterClipboardFormatW(L"Rich Text Format"), rtf.c_str(), rtf.size() + 1);
    CloseClipboard();
}

std::wstring ClipboardText(HWND Owner) {
    std::wstring text = L"<nothing>";
    if (!WaitFor([&] { return OpenClipboard(Owner) != FALSE; }, std::chrono::seconds(5))) {
        return text;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

TEST(MemoMarks, MarksStayWithTheirLinesThroughTypingPasteDeleteAndEnterAndAreTinted) {
    TMemoWindow window;
    ASSERT_TRUE(window.Ready());
    TMainWindowModel& model = window.Form().Model();
    // Ctrl+M on lines 3, 6 and 9, then on a selection of lines 12 to 13.
    for (const std::size_t line : {3, 6, 9}) {
        window.Select(StartOf(line) + 2, StartOf(line) + 2);
        model.ToggleMark();
    }
    window.Select(StartOf(12) + 4, StartOf(13) + 4);
    model.ToggleMark();
    window.Paint();
    EXPECT_EQ(window.Marks(), (std::vector<std::uint64_t>{3, 6, 9, 12, 13}));
    // Tinted across the width, the lines around them not.
    EXPECT_EQ(window.PixelRightOf(StartOf(3)), kTint);
    EXPECT_EQ(window.PixelRightOf(StartOf(13)), kTint);
    EXPECT_EQ(window.PixelRightOf(StartOf(4)), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(SendMessageW(window.Memo, EM_CANUNDO, 0, 0), 0);
    EXPECT_EQ(SendMessageW(window.Memo, EM_GETMODIFY, 0, 0), 0);

    // Typed in line 1, above the marks: they stay.
    window.Select(StartOf(1) + 1, StartOf(1) + 1);
    window.Type({'X'});
    EXPECT_EQ(window.Marks(), (std::vector<std::uint64_t>{3, 6, 9, 12, 13}));
    // Enter inside marked line 3: the mark stays on its first part, the
    // lines below move down.
    window.Select(window.LineStart(3) + 10, window.LineStart(3) + 10);
    window.Type({VK_RETURN});
    EXPECT_EQ(window.Line(3), Wide(LevelLine(3).substr(0, 10)));
    EXPECT_EQ(window.Marks(), (std::vector<std::uint64_t>{3, 7, 10, 13, 14}));
    // Two lines pasted at the start: every mark two lines down.
    PutOnClipboard(L"pasted one\r\npasted two\r\n", window.Form().Handle());
    window.Select(0, 0);
    window.Type({VK_CONTROL, 'V'});
    EXPECT_EQ(window.Line(0), L"pasted one");
    EXPECT_EQ(window.Marks(), (std::vector<std::uint64_t>{5, 9, 12, 15, 16}));
    // Deleted from the middle of line 11 to the middle of marked line 12:
    // that mark goes with its line's start.
    window.Select(window.LineStart(11) + 5, window.LineStart(12) + 5);
    window.Type({VK_DELETE});
    EXPECT_EQ(window.Marks(), (std::vector<std::uint64_t>{5, 9, 14, 15}));
    // Marked line 14 deleted whole, its break with it: its mark is lost,
    // the marked line after it takes its place.
    const std::wstring fifteen = window.Line(15);
    window.Select(window.LineStart(14), window.LineStart(15));
    window.Type({VK_DELETE});
    EXPECT_EQ(window.Line(14), fifteen);
    EXPECT_EQ(window.Marks(), (std::vector<std::uint64_t>{5, 9, 14}));
    EXPECT_EQ(window.PixelRightOf(window.LineStart(14)), kTint);
    EXPECT_EQ(window.PixelRightOf(window.LineStart(15)), GetSysColor(COLOR_WINDOW));

    // Ctrl+M again on a marked line unmarks it; a new text has no marks.
    window.Select(window.LineStart(9), window.LineStart(9));
    model.ToggleMark();
    EXPECT_EQ(window.Marks(), (std::vector<std::uint64_t>{5, 14}));
    model.Clear();
    EXPECT_TRUE(window.Marks().empty());
}

TEST(MemoMarks, F2GoesRoundTheMarksCtrlShiftCCopiesThemNumberedAndTheFilterSeesThem) {
    TMemoWindow window;
    ASSERT_TRUE(window.Ready());
    SetForegroundWindow(window.Form().Handle());
    SetFocus(window.Memo);
    TMainWindowModel& model = window.Form().Model();
    const auto press = [&](std::initializer_list<WORD> Keys) {
        test::PressKeys(Keys);
        for (int i = 0; i < 5; ++i) {
            window.Paint();
            Sleep(20);
        }
    };
    press({VK_F2});
    EXPECT_EQ(model.MemoBadge(), NoMarkText());

    for (const std::size_t line : {5, 20}) {
        window.Select(StartOf(line), StartOf(line));
        press({VK_CONTROL, 'M'});
    }
    ASSERT_EQ(window.Marks(), (std::vector<std::uint64_t>{5, 20}));
    window.Select(StartOf(30), StartOf(30));
    press({VK_F2});
    EXPECT_EQ(window.SelectedText(), Wide(LevelLine(5)));
    EXPECT_EQ(model.MemoBadge(), WrapText(false));
    press({VK_F2});
    EXPECT_EQ(window.SelectedText(), Wide(LevelLine(20)));
    EXPECT_EQ(model.MemoBadge(), u"");
    press({VK_SHIFT, VK_F2});
    EXPECT_EQ(window.SelectedText(), Wide(LevelLine(5)));
    press({VK_SHIFT, VK_F2});
    EXPECT_EQ(window.SelectedText(), Wide(LevelLine(20)));
    EXPECT_EQ(model.MemoBadge(), WrapText(true));

    press({VK_CONTROL, VK_SHIFT, 'C'});
    EXPECT_EQ(ClipboardText(window.Form().Handle()),
              L"6: " + Wide(LevelLine(5)) + L"\r\n21: " + Wide(LevelLine(20)));

    // Marked lines only, with no text: the two marked lines.
    model.Filter({u""}, false, true);
    ASSERT_TRUE(WaitFor([&] {
        window.Paint();
        return model.FilterView().IsOpen() && !model.FilterView().Filtering();
    }));
    EXPECT_EQ(model.FilterView().Count(), 2U);
}

TEST(MemoRuler, TheStripStandsInsideTheMemoWithTicksAndAClickOnAMarkShowsItsLine) {
    TMemoWindow window;
    ASSERT_TRUE(window.Ready());
    TRichMemo& memo = window.Form().Memo();
    HWND strip = memo.RulerHandle();
    // At the right of the memo's client area, left of its scroll bar, the
    // text clear of it.
    RECT client{};
    GetClientRect(window.Memo, &client);
    RECT box{};
    GetWindowRect(strip, &box);
    MapWindowPoints(nullptr, window.Memo, reinterpret_cast<POINT*>(&box), 2);
    EXPECT_TRUE(IsWindowVisible(strip));
    EXPECT_EQ(GetParent(strip), window.Memo);
    EXPECT_EQ(box.right, client.right);
    EXPECT_EQ(box.right - box.left, kRulerWidth);
    EXPECT_EQ(box.top, client.top);
    EXPECT_EQ(box.bottom, client.bottom);
    RECT area{};
    SendMessageW(window.Memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    EXPECT_LE(area.right, box.left);

    window.Select(StartOf(2000), StartOf(2000));
    window.Form().Model().ToggleMark();
    window.Form().Model().Find({u"line 01234"}, false);
    ASSERT_TRUE(WaitFor([&] {
        window.Paint();
        return !window.Form().Model().MemoCounting();
    }));
    window.Paint();
    SendMessageW(window.Memo, WM_VSCROLL, SB_TOP, 0);
    window.Paint();
    UpdateWindow(strip);
    RECT inside{};
    GetClientRect(strip, &inside);
    const TRulerPicture picture = memo.Ruler().RulerPicture(inside.right, inside.bottom);
    const auto tick = [&](ETick Kind) {
        return std::find_if(picture.Ticks.begin(), picture.Ticks.end(),
                            [&](const TRulerTick& Tick) { return Tick.Kind == Kind; });
    };
    for (const ETick kind : {ETick::Error, ETick::Warning, ETick::Match, ETick::Mark}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_NE(tick(kind), picture.Ticks.end());
    }
    const auto mark = tick(ETick::Mark);
    ASSERT_NE(mark, picture.Ticks.end());
    // Painted in the mark's colour; pressed at its right, in the lane of
    // the matches, as the warnings' ticks of this log join in a run down
    // their lane.
    const int x = static_cast<int>(mark->Left + mark->Width) - 1;
    const int y = static_cast<int>(mark->Top + mark->Height / 2);
    HDC dc = GetDC(strip);
    const TRgb colour = TickColour(ETick::Mark);
    EXPECT_EQ(GetPixel(dc, x, y), RGB(colour.R, colour.G, colour.B));
    ReleaseDC(strip, dc);
    // A click on it: line 2001 at the top.
    SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(strip, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    window.Paint();
    EXPECT_EQ(SendMessageW(window.Memo, EM_LINEINDEX, static_cast<WPARAM>(window.TopRow()), 0),
              static_cast<LRESULT>(StartOf(2000)));
    window.ExpectColoured(2000, 2005);
}

TEST(MemoRules, AHighlightRuleColoursOverTheLevelsOnScreenAndABadRuleIsNamedInTheNotice) {
    TMemoWindow window("Rule.Lines=purple: line 0000\nRule.Trace=teal line: B.java\n"
                       "Rule.Bad=pinkish: x\n");
    ASSERT_TRUE(window.Ready());
    const auto colourOf = [](const char* Name) {
        const TRgb rgb = *NamedColour(Name);
        return std::optional<COLORREF>(RGB(rgb.R, rgb.G, rgb.B));
    };
    // "line 0000" of line 3 (a warning) in purple, the rest of it amber.
    const std::size_t match = StartOf(3) + LevelLine(3).find("line 0000");
    EXPECT_EQ(window.ColourAt(match), colourOf("purple"));
    EXPECT_EQ(window.ColourAt(match + 8), colourOf("purple"));
    EXPECT_EQ(window.ColourAt(StartOf(3)), TMemoWindow::Expected(ELevel::Warning));
    // The trace line teal, whole; an info line's match too.
    EXPECT_EQ(window.ColourAt(StartOf(2)), colourOf("teal"));
    EXPECT_EQ(window.ColourAt(StartOf(2) + 10), colourOf("teal"));
    EXPECT_EQ(window.ColourAt(LevelLine(0).find("line 0000")), colourOf("purple"));
    EXPECT_EQ(window.ColourAt(0), std::nullopt);
    // Far down, once scrolled to.
    const std::size_t below = StartOf(2002);
    EXPECT_EQ(window.ColourAt(below), std::nullopt);
    window.Form().Model().GoToLine(2001);
    window.Paint();
    EXPECT_EQ(window.ColourAt(below), colourOf("teal"));
    EXPECT_EQ(SendMessageW(window.Memo, EM_CANUNDO, 0, 0), 0);
    EXPECT_EQ(SendMessageW(window.Memo, EM_GETMODIFY, 0, 0), 0);
    // The rule that cannot be used is named.
    EXPECT_NE(window.Form().Model().Notice().find(u"\"Bad\""), std::u16string::npos);
    EXPECT_NE(test::WindowText(window.Form().lblNotice).find(L"\"Bad\""), std::wstring::npos);
}

// A screen with more stretches to colour than a slice takes: the rest comes
// on the memo's timer, the window's messages served in between.
TEST(MemoRules, AScreensColoursComeASliceAtATimeAndAllOfThemArrive) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800,
                                  600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    {
        // One stretch a slice.
        TRichMemo memo(parent, 1, WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, 0, TRichMemo::kEmptyLines,
                       TRichMemo::kRulerSamples, std::chrono::milliseconds(0));
        MoveWindow(memo.Handle(), 0, 0, 780, 560, TRUE);
        std::vector<TRefusedRule> refused;
        const std::vector<THighlightRuleLine> lines{{"Line", "purple: line 000"}};
        memo.SetRules(std::make_shared<const THighlightRules>(
            lines, [](const TFindWhat& What) { return MakeNeedleOnlyMatcher(What); }, refused));
        const std::string plain = LevelsLog();
        memo.SetText(std::u16string(plain.begin(), plain.end()));
        UpdateWindow(memo.Handle());
        EXPECT_TRUE(memo.Colouring());
        const auto pump = [] {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        };
        ASSERT_TRUE(WaitFor([&] {
            pump();
            return !memo.Colouring();
        }));
        ITextDocument* document = nullptr;
        IRichEditOle* ole = nullptr;
        SendMessageW(memo.Handle(), EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
        ASSERT_NE(ole, nullptr);
        void* found = nullptr;
        ASSERT_TRUE(SUCCEEDED(ole->QueryInterface(kTextDocumentId, &found)));
        ole->Release();
        document = static_cast<ITextDocument*>(found);
        const auto colourAt = [&](std::size_t At) {
            ITextRange* range = nullptr;
            long colour = tomAutoColor;
            if (SUCCEEDED(
                    document->Range(static_cast<long>(At), static_cast<long>(At + 1), &range))) {
                ITextFont* font = nullptr;
                if (SUCCEEDED(range->GetFont(&font))) {
                    font->GetForeColor(&colour);
                    font->Release();
                }
                range->Release();
            }
            return colour;
        };
        const TRgb purple = *NamedColour("purple");
        for (std::size_t line = 0; line < 10; ++line) {
            SCOPED_TRACE(line);
            if (line % 5 == 2) {
                // A stack trace line: no match.
                continue;
            }
            EXPECT_EQ(colourAt(StartOf(line) + LevelLine(line).find("line 000")),
                      static_cast<long>(RGB(purple.R, purple.G, purple.B)));
        }
        const std::optional<COLORREF> error = TMemoWindow::Expected(ELevel::Error);
        EXPECT_EQ(colourAt(StartOf(6)), static_cast<long>(*error));
        document->Release();
    }
    DestroyWindow(parent);
}

TEST(MemoMenu, TheRightButtonsMenuHasTheEditCommandsAndPastesPlainText) {
    TMemoWindow window;
    ASSERT_TRUE(window.Ready());
    TRichMemo& memo = window.Form().Memo();
    const auto states = [&] {
        HMENU menu = memo.MakeContextMenu();
        std::wstring shown;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = L"";
            GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            shown += (state & MF_SEPARATOR) != 0
                         ? L"-"
                         : std::wstring(text) + ((state & MF_GRAYED) != 0 ? L"(off)" : L"");
            shown += L" ";
        }
        DestroyMenu(menu);
        return shown;
    };
    PutOnClipboard(L"plain", window.Form().Handle());
    window.Select(0, 0);
    EXPECT_EQ(states(), L"&Undo(off) - Cu&t(off) &Copy(off) &Paste &Delete(off) - Select &All ");
    // A selection: cut, copy and delete.
    window.Select(0, 4);
    EXPECT_EQ(states(), L"&Undo(off) - Cu&t &Copy &Paste &Delete - Select &All ");
    memo.RunMenuCommand(TRichMemo::kMenuCopy);
    EXPECT_EQ(ClipboardText(window.Form().Handle()), L"2024");
    memo.RunMenuCommand(TRichMemo::kMenuDelete);
    window.Paint();
    EXPECT_EQ(window.Line(0), Wide(LevelLine(0).substr(4)));
    EXPECT_EQ(states(), L"&Undo - Cu&t(off) &Copy(off) &Paste &Delete(off) - Select &All ");
    memo.RunMenuCommand(TRichMemo::kMenuUndo);
    window.Paint();
    EXPECT_EQ(window.Text(), Shown());
    // Paste takes the plain text of a clipboard that holds rich text too.
    PutOnClipboard(L"plain", window.Form().Handle());
    window.Select(0, 4);
    memo.RunMenuCommand(TRichMemo::kMenuPaste);
    window.Paint();
    EXPECT_EQ(window.Line(0), L"plain" + Wide(LevelLine(0).substr(4)));
    memo.RunMenuCommand(TRichMemo::kMenuCut);
    window.Paint();
    memo.RunMenuCommand(TRichMemo::kMenuSelectAll);
    EXPECT_EQ(window.Selection().cpMin, 0);
    // The control's selection of all runs past its last break.
    EXPECT_GE(static_cast<std::size_t>(window.Selection().cpMax), window.Text().size());
    EXPECT_EQ(states(), L"&Undo - Cu&t &Copy &Paste &Delete - Select &All(off) ");
}

} // namespace
} // namespace vortelle

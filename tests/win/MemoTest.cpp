// The memo (a rich edit control) in the main window made in the test's own
// process: its rows coloured by their entries' levels as they come on
// screen, without the colouring touching the selection, the undo history,
// the modified flag or the find badge, and find and go to line selecting the
// right characters in a text of many lines, each break one position.

#include "crypto/Encryption.h"
#include "tests/support/TempDir.h"
#include "tests/win/WindowDriver.h"
#include "view/LevelColours.h"
#include "win/uMain.h"

#include <gtest/gtest.h>

#include <richedit.h>
#include <richole.h>
#include <tom.h>

#include <algorithm>
#include <cstdio>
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

// The window with the levels log shown in its memo, and what a test reads
// of the memo.
class TMemoWindow {
public:
    TMemoWindow() : fForm(GetModuleHandleW(nullptr)) {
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

    HWND Memo = nullptr;

private:
    TTempDir fDir;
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

} // namespace
} // namespace vortelle

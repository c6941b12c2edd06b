#include "win/RichMemo.h"

#include "crypto/CryptBase.h"
#include "view/EditText.h"
#include "view/LevelColours.h"

#include <commctrl.h>
#include <richedit.h>
#include <richole.h>
#include <tom.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vortelle {

namespace {

// The Text Object Model's document interface (tom.h).
constexpr IID kTextDocumentId = {
    0x8CC497C0, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};
constexpr UINT_PTR kSubclassId = 1;
// Rich edit's code page for UTF-16.
constexpr UINT kUtf16 = 1200;

// The rest of a text streamed into the control.
struct TStreamSource {
    const char16_t* Data = nullptr;
    std::size_t Units = 0;
};

DWORD CALLBACK ReadSource(DWORD_PTR Cookie, LPBYTE Buffer, LONG Bytes, LONG* Done) noexcept {
    auto& source = *reinterpret_cast<TStreamSource*>(Cookie);
    const std::size_t units =
        std::min(source.Units, static_cast<std::size_t>(std::max<LONG>(Bytes, 0)) / 2);
    std::memcpy(Buffer, source.Data, units * sizeof(char16_t));
    source.Data += units;
    source.Units -= units;
    *Done = static_cast<LONG>(units * sizeof(char16_t));
    return 0;
}

// Keys that with Ctrl held edit, move or select as in an edit control; with
// the rest, rich text would take formats (alignment, line spacing, scripts,
// capitals) that a log's text has no use for.
bool EditingKey(WPARAM Key) noexcept {
    switch (Key) {
    case 'A':
    case 'C':
    case 'X':
    case 'Y':
    case 'Z':
    case VK_INSERT:
    case VK_DELETE:
    case VK_BACK:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_TAB:
    case VK_RETURN:
    case VK_SHIFT:
    case VK_CONTROL:
        return true;
    default:
        return Key >= VK_F1 && Key <= VK_F24;
    }
}

bool Down(int Key) noexcept {
    return GetKeyState(Key) < 0;
}

COLORREF Colour(TRgb Rgb) noexcept {
    return RGB(Rgb.R, Rgb.G, Rgb.B);
}

TRgb Rgb(COLORREF Colour) noexcept {
    return {GetRValue(Colour), GetGValue(Colour), GetBValue(Colour)};
}

} // namespace

TRichMemo::TRichMemo(HWND Parent, int Id, DWORD Style, DWORD ExStyle, std::size_t EmptyLines)
    : fEmptyLines(std::max<std::size_t>(EmptyLines, 1)) {
    // Loaded once for the life of the process: the control's class lives in it.
    static const HMODULE library = LoadLibraryW(L"Msftedit.dll");
    if (library == nullptr) {
        throw Exception("Cannot load Msftedit.dll");
    }
    fMemo = CreateWindowExW(ExStyle, MSFTEDIT_CLASS, L"", WS_CHILD | Style | ES_DISABLENOSCROLL, 0,
                            0, 0, 0, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
                            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Parent, GWLP_HINSTANCE)),
                            nullptr);
    if (fMemo == nullptr) {
        throw Exception("Cannot create the window");
    }
    // No limit but memory: the memo limits decide what the memo takes.
    SendMessageW(fMemo, EM_EXLIMITTEXT, 0, std::numeric_limits<LONG>::max());
    // Edits, and caret moves for the badge's time.
    SendMessageW(fMemo, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
    IRichEditOle* ole = nullptr;
    SendMessageW(fMemo, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    if (ole != nullptr) {
        void* document = nullptr;
        if (SUCCEEDED(ole->QueryInterface(kTextDocumentId, &document))) {
            fDocument = static_cast<ITextDocument*>(document);
        }
        ole->Release();
    }
    SetWindowSubclass(fMemo, MemoProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

TRichMemo::~TRichMemo() {
    if (IsWindow(fMemo)) {
        RemoveWindowSubclass(fMemo, MemoProc, kSubclassId);
    }
    if (fDocument != nullptr) {
        fDocument->Release();
    }
}

TWiped<std::u16string> TRichMemo::RichText() const {
    GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, kUtf16};
    const auto units = static_cast<std::size_t>(std::max<LRESULT>(
        SendMessageW(fMemo, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0), 0));
    TWiped<std::u16string> text(std::in_place, units + 1, u'\0');
    GETTEXTEX get{};
    get.cb = static_cast<DWORD>(text->size() * sizeof(char16_t));
    get.flags = GT_DEFAULT;
    get.codepage = kUtf16;
    const LRESULT got = SendMessageW(fMemo, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                     reinterpret_cast<LPARAM>(text->data()));
    text->resize(std::min(static_cast<std::size_t>(std::max<LRESULT>(got, 0)), units));
    return text;
}

bool TRichMemo::SetText(std::u16string_view Shown) {
    const TWiped<std::u16string> text = ForRichEdit(Shown);
    if (*RichText() == *text) {
        return false;
    }
    fOwnChange = true;
    // Emptied from its end a few lines at a time, undo suspended and not
    // drawn meanwhile: wine's rich edit moves every paragraph after a
    // deleted break on by one, so a text deleted from its start costs the
    // square of its lines.
    if (fDocument != nullptr) {
        fDocument->Undo(tomSuspend, nullptr);
    }
    SendMessageW(fMemo, WM_SETREDRAW, FALSE, 0);
    for (LRESULT lines = SendMessageW(fMemo, EM_GETLINECOUNT, 0, 0); lines > 1;) {
        lines = std::max<LRESULT>(lines - static_cast<LRESULT>(fEmptyLines), 0);
        const LRESULT from = SendMessageW(fMemo, EM_LINEINDEX, static_cast<WPARAM>(lines), 0);
        CHARRANGE tail{static_cast<LONG>(std::max<LRESULT>(from, 0)), -1};
        SendMessageW(fMemo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&tail));
        SendMessageW(fMemo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    SetWindowTextW(fMemo, L"");
    SendMessageW(fMemo, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(fMemo, nullptr, TRUE);
    if (fDocument != nullptr) {
        fDocument->Undo(tomResume, nullptr);
    }
    // All of it in the plain colour: the text streamed in takes the format
    // of the place it goes to.
    CHARFORMAT2W plain{};
    plain.cbSize = sizeof(plain);
    plain.dwMask = CFM_COLOR;
    plain.dwEffects = CFE_AUTOCOLOR;
    SendMessageW(fMemo, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&plain));
    // Streamed in as plain text: a text that starts as rich text format does
    // is still shown as it is.
    TStreamSource source{text->data(), text->size()};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadSource;
    SendMessageW(fMemo, EM_STREAMIN, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
    CHARRANGE start{0, 0};
    SendMessageW(fMemo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
    SendMessageW(fMemo, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(fMemo, EM_SETMODIFY, FALSE, 0);
    fOwnChange = false;
    fLevels.SetText(*text, true);
    fStale = false;
    ColourScreen();
    return true;
}

TWiped<std::u16string> TRichMemo::Text() const {
    return FromRichEdit(*RichText());
}

std::pair<std::size_t, std::size_t> TRichMemo::Selection() const noexcept {
    CHARRANGE range{};
    SendMessageW(fMemo, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return {static_cast<std::size_t>(std::max<LONG>(range.cpMin, 0)),
            static_cast<std::size_t>(std::max<LONG>(range.cpMax, 0))};
}

void TRichMemo::Select(std::size_t First, std::size_t Last) noexcept {
    const auto cp = [](std::size_t At) {
        return static_cast<LONG>(std::min<std::size_t>(At, std::numeric_limits<LONG>::max()));
    };
    CHARRANGE range{cp(First), cp(Last)};
    SendMessageW(fMemo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

bool TRichMemo::Edited() noexcept {
    if (fOwnChange) {
        return false;
    }
    fStale = true;
    InvalidateRect(fMemo, nullptr, FALSE);
    return true;
}

std::pair<std::size_t, std::size_t> TRichMemo::ScreenRange() const noexcept {
    RECT area{};
    SendMessageW(fMemo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    const LRESULT top = SendMessageW(fMemo, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT first = SendMessageW(fMemo, EM_LINEINDEX, static_cast<WPARAM>(top), 0);
    POINTL corner{area.right - 1, area.bottom - 1};
    const LRESULT at = SendMessageW(fMemo, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner));
    const LRESULT bottom = SendMessageW(fMemo, EM_EXLINEFROMCHAR, 0, at);
    const LRESULT end = SendMessageW(fMemo, EM_LINEINDEX, static_cast<WPARAM>(bottom + 1), 0);
    return {static_cast<std::size_t>(std::max<LRESULT>(first, 0)),
            end < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(end)};
}

void TRichMemo::ColourScreen() {
    if (fDocument == nullptr) {
        return;
    }
    if (fStale) {
        fLevels.SetText(*RichText(), false);
        fStale = false;
    }
    const auto [first, last] = ScreenRange();
    const std::vector<TLevelRun> runs = fLevels.Uncoloured(first, last);
    if (runs.empty()) {
        return;
    }
    const TRgb background = Rgb(GetSysColor(COLOR_WINDOW));
    const TRgb plain = Rgb(GetSysColor(COLOR_WINDOWTEXT));
    const bool modified = SendMessageW(fMemo, EM_GETMODIFY, 0, 0) != 0;
    fOwnChange = true;
    fDocument->Undo(tomSuspend, nullptr);
    ITextRange* range = nullptr;
    ITextFont* pen = nullptr;
    if (SUCCEEDED(fDocument->Range(0, 0, &range))) {
        ITextFont* font = nullptr;
        if (SUCCEEDED(range->GetFont(&font))) {
            if (FAILED(font->GetDuplicate(&pen)) || pen == nullptr ||
                FAILED(pen->Reset(tomUndefined))) {
                if (pen != nullptr) {
                    pen->Release();
                }
                pen = nullptr;
            }
            font->Release();
        }
    }
    if (pen != nullptr) {
        for (const TLevelRun& run : runs) {
            const TRgb colour = LevelTextColour(run.Level, background, plain);
            pen->SetForeColor(colour == plain ? static_cast<long>(tomAutoColor)
                                              : static_cast<long>(Colour(colour)));
            if (SUCCEEDED(
                    range->SetRange(static_cast<long>(run.First), static_cast<long>(run.Last)))) {
                range->SetFont(pen);
            }
        }
        pen->Release();
    }
    if (range != nullptr) {
        range->Release();
    }
    fDocument->Undo(tomResume, nullptr);
    if (!modified) {
        SendMessageW(fMemo, EM_SETMODIFY, FALSE, 0);
    }
    fOwnChange = false;
}

LRESULT CALLBACK TRichMemo::MemoProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam,
                                     UINT_PTR, DWORD_PTR Self) noexcept {
    auto& self = *reinterpret_cast<TRichMemo*>(Self);
    switch (Message) {
    case WM_PAINT:
        // The rows about to be drawn get their colours first.
        try {
            self.ColourScreen();
        } catch (...) {
            // Out of memory: the rows are drawn uncoloured.
        }
        break;
    case WM_KEYDOWN:
        if ((Down(VK_CONTROL) && WParam == 'V') ||
            (Down(VK_SHIFT) && !Down(VK_CONTROL) && WParam == VK_INSERT)) {
            return SendMessageW(Window, WM_PASTE, 0, 0);
        }
        if (Down(VK_CONTROL) && !Down(VK_MENU) && !EditingKey(WParam)) {
            return 0;
        }
        break;
    case WM_PASTE:
        // Pasted as plain text, whatever else the clipboard offers.
        return SendMessageW(Window, EM_PASTESPECIAL, CF_UNICODETEXT, 0);
    case WM_MOUSEWHEEL:
        // Ctrl+wheel would zoom the text; the memo keeps the window's font.
        if ((GET_KEYSTATE_WPARAM(WParam) & MK_CONTROL) != 0) {
            return 0;
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(Window, MemoProc, kSubclassId);
        break;
    default:
        break;
    }
    return DefSubclassProc(Window, Message, WParam, LParam);
}

} // namespace vortelle

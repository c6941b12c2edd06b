#include "win/RichMemo.h"

#include "crypto/CryptBase.h"
#include "view/EditText.h"
#include "view/LevelColours.h"
#include "view/MemoMarkEdits.h"

#include <commctrl.h>
#include <richedit.h>
#include <richole.h>
#include <tom.h>

#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace vortelle {

namespace {

// The Text Object Model's document interface (tom.h).
constexpr IID kTextDocumentId = {
    0x8CC497C0, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};
constexpr UINT_PTR kSubclassId = 1;
// The timer that colours what a screen left to colour.
constexpr UINT_PTR kColourTimer = 0x564D;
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

// A colour as the Text Object Model takes it: the plain colour as automatic.
long TomColour(TRgb Rgb, TRgb Plain) noexcept {
    return Rgb == Plain ? static_cast<long>(tomAutoColor) : static_cast<long>(Colour(Rgb));
}

// Messages with which the control edits at its selection.
bool EditsAtSelection(UINT Message) noexcept {
    switch (Message) {
    case WM_CHAR:
    case WM_IME_CHAR:
    case WM_IME_COMPOSITION:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case EM_REPLACESEL:
        return true;
    default:
        return false;
    }
}

// The DSPDxax raster operation: the brush where the source is white, the
// destination where it is black.
constexpr DWORD kBrushWhereWhite = 0x00E20746;

} // namespace

TRichMemo::TRichMemo(HWND Parent, int Id, DWORD Style, DWORD ExStyle, std::size_t EmptyLines,
                     std::size_t RulerSamples, std::chrono::milliseconds ColourSlice)
    : fEmptyLines(std::max<std::size_t>(EmptyLines, 1)), fColourSlice(ColourSlice),
      fRulerSamples(std::max<std::size_t>(RulerSamples, 1)) {
    // Loaded once for the life of the process: the control's class lives in it.
    static const HMODULE library = LoadLibraryW(L"Msftedit.dll");
    if (library == nullptr) {
        throw Exception("Cannot load Msftedit.dll");
    }
    // The ruler is a child the control must not paint over.
    fMemo = CreateWindowExW(
        ExStyle, MSFTEDIT_CLASS, L"", WS_CHILD | WS_CLIPCHILDREN | Style | ES_DISABLENOSCROLL, 0, 0,
        0, 0, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Parent, GWLP_HINSTANCE)), nullptr);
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
    fStrip = std::make_unique<TRulerStrip>(fMemo, [this]() -> TRulerModel* { return &fRuler; });
    FindLineStarts();
    SetWindowSubclass(fMemo, MemoProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    PlaceRuler();
}

TRichMemo::~TRichMemo() {
    fStrip.reset();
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
    *fText = *text;
    FindLineStarts();
    fPending.clear();
    fMarks.clear();
    fTinted = false;
    // Rules colour lines of every level: each line needs its run.
    fLevels.SetText(*fText, fRules == nullptr || fRules->Empty());
    fStale = false;
    TellRuler();
    ColourScreen();
    return true;
}

void TRichMemo::FindLineStarts() {
    fStarts.assign(1, 0);
    for (std::size_t at = fText->find(u'\r'); at != std::u16string::npos;
         at = fText->find(u'\r', at + 1)) {
        fStarts.push_back(at + 1);
    }
    fLineTops.clear();
    fRulerStep = std::max<std::size_t>(1, (fStarts.size() + fRulerSamples - 1) / fRulerSamples);
}

std::size_t TRichMemo::LineOf(std::size_t At) const noexcept {
    return static_cast<std::size_t>(std::upper_bound(fStarts.begin(), fStarts.end(), At) -
                                    fStarts.begin()) -
           1;
}

bool TRichMemo::LineMarked(std::size_t Line) const noexcept {
    return std::binary_search(fMarks.begin(), fMarks.end(), static_cast<std::uint64_t>(Line));
}

void TRichMemo::Refresh() {
    if (!fStale) {
        return;
    }
    fLevels.SetText(*fText, false);
    fStale = false;
    TellRuler();
}

void TRichMemo::ColourAnew() {
    Refresh();
    fLevels.SetText(*fText, false);
    fPending.clear();
    InvalidateRect(fMemo, nullptr, FALSE);
}

void TRichMemo::TellRuler() {
    fRuler.TextShown(fText->size());
    auto mark = fMarks.begin();
    for (std::size_t line = 0; line < fStarts.size(); ++line) {
        while (mark != fMarks.end() && *mark < line) {
            ++mark;
        }
        fRuler.AddLine(fStarts[line], fLevels.LineLevel(line),
                       mark != fMarks.end() && *mark == line);
    }
    fStrip->Redraw();
}

void TRichMemo::SetMarked(std::span<const std::uint64_t> Lines, bool Marked) {
    bool changed = false;
    for (const std::uint64_t line : Lines) {
        if (line >= fStarts.size()) {
            continue;
        }
        const auto at = std::lower_bound(fMarks.begin(), fMarks.end(), line);
        const bool marked = at != fMarks.end() && *at == line;
        if (Marked && !marked) {
            fMarks.insert(at, line);
            changed = true;
        } else if (!Marked && marked) {
            fMarks.erase(at);
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    fTinted = true;
    ColourAnew();
    TellRuler();
}

void TRichMemo::SetRules(std::shared_ptr<const THighlightRules> Rules) {
    const auto none = [](const std::shared_ptr<const THighlightRules>& Some) {
        return Some == nullptr || Some->Empty();
    };
    if (Rules == fRules || (none(Rules) && none(fRules))) {
        return;
    }
    fRules = std::move(Rules);
    ColourAnew();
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

bool TRichMemo::Edited() {
    if (fOwnChange) {
        return false;
    }
    TWiped<std::u16string> after = RichText();
    if (!fMarks.empty()) {
        const TTextEdit edit = EditBetween(*fText, *after, fEditAt);
        fMarks = MarksAfterEdit(*fText, *after, edit, fMarks, u'\r');
    }
    fText = std::move(after);
    FindLineStarts();
    // Its places are gone: the lines are coloured anew as they come on
    // screen.
    fPending.clear();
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
    Refresh();
    const auto [first, last] = ScreenRange();
    const std::vector<TLevelRun> runs = fLevels.Uncoloured(first, last);
    if (runs.empty()) {
        return;
    }
    const TRgb background = Rgb(GetSysColor(COLOR_WINDOW));
    const TRgb plain = Rgb(GetSysColor(COLOR_WINDOWTEXT));
    const TLevelPalette palette(background, plain, Rgb(GetSysColor(COLOR_HIGHLIGHT)),
                                Rgb(GetSysColor(COLOR_HIGHLIGHTTEXT)));
    const bool rules = fRules != nullptr && !fRules->Empty();
    // The stretches to colour, in order and apart, those that touch in one
    // colour joined: each costs the control a call that lays its paragraph
    // out again.
    std::vector<TSpan> spans;
    const auto add = [&](std::size_t First, std::size_t Last, long Fore, std::optional<long> Back) {
        if (First >= Last) {
            return;
        }
        if (!spans.empty() && spans.back().Last == First && spans.back().Fore == Fore &&
            spans.back().Back == Back) {
            spans.back().Last = Last;
            return;
        }
        spans.push_back({First, Last, Fore, Back});
    };
    for (const TLevelRun& run : runs) {
        const long colour = TomColour(LevelTextColour(run.Level, background, plain), plain);
        if (!fTinted && !rules) {
            add(run.First, run.Last, colour, std::nullopt);
            continue;
        }
        // Line by line: a marked line on the tint, in colours readable
        // there; the rules' colours over the level's.
        for (std::size_t line = LineOf(run.First);
             line < fStarts.size() && fStarts[line] < run.Last; ++line) {
            const std::size_t start = fStarts[line];
            const std::size_t next = line + 1 < fStarts.size() ? fStarts[line + 1] : fText->size();
            const std::size_t from = std::max(start, run.First);
            const std::size_t to = std::min(next, run.Last);
            const bool marked = LineMarked(line);
            const long fore = marked ? TomColour(palette.MarkedText(run.Level), plain) : colour;
            std::optional<long> back;
            if (fTinted) {
                back =
                    marked ? static_cast<long>(Colour(kMarkTint)) : static_cast<long>(tomAutoColor);
            }
            std::size_t at = from;
            if (rules) {
                // The line without its break.
                const std::size_t end = line + 1 < fStarts.size() ? next - 1 : next;
                const std::u16string_view text =
                    std::u16string_view(*fText).substr(start, end - start);
                for (const TColourRun& colourRun : fRules->LineRuns(text)) {
                    const std::size_t runFrom =
                        std::max(at, start + static_cast<std::size_t>(colourRun.First));
                    const std::size_t runTo =
                        std::min(to, start + static_cast<std::size_t>(colourRun.Last));
                    if (runFrom < runTo) {
                        add(at, runFrom, fore, back);
                        add(runFrom, runTo, static_cast<long>(Colour(colourRun.Colour)), back);
                        at = runTo;
                    }
                }
            }
            add(at, to, fore, back);
        }
    }
    // The screen's own first, then what screens before it left.
    spans.insert(spans.end(), fPending.begin(), fPending.end());
    fPending = std::move(spans);
    ColourPending();
}

void TRichMemo::ColourPending() {
    if (fPending.empty() || fDocument == nullptr) {
        return;
    }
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
    // A slice at a time: the rest waits for the next turn of the message
    // loop, so that stretches the control is slow to lay out again (many in
    // long lines without spaces) do not hold the window.
    std::size_t done = 0;
    if (pen != nullptr) {
        const auto start = std::chrono::steady_clock::now();
        while (done < fPending.size() &&
               (done == 0 || std::chrono::steady_clock::now() - start < fColourSlice)) {
            const TSpan& span = fPending[done++];
            pen->SetForeColor(span.Fore);
            if (span.Back) {
                pen->SetBackColor(*span.Back);
            }
            if (SUCCEEDED(
                    range->SetRange(static_cast<long>(span.First), static_cast<long>(span.Last)))) {
                range->SetFont(pen);
            }
        }
        pen->Release();
    } else {
        done = fPending.size();
    }
    fPending.erase(fPending.begin(), fPending.begin() + static_cast<std::ptrdiff_t>(done));
    if (fPending.empty()) {
        KillTimer(fMemo, kColourTimer);
    } else {
        SetTimer(fMemo, kColourTimer, USER_TIMER_MINIMUM, nullptr);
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

LONG TRichMemo::TopOf(std::size_t At) const noexcept {
    POINTL place{0, 0};
    SendMessageW(fMemo, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&place), static_cast<LPARAM>(At));
    return place.y;
}

void TRichMemo::TintMarkedRows() const {
    if (fMarks.empty()) {
        return;
    }
    RECT client{};
    GetClientRect(fMemo, &client);
    RECT strip{};
    GetWindowRect(fStrip->Handle(), &strip);
    MapWindowPoints(nullptr, fMemo, reinterpret_cast<POINT*>(&strip), 2);
    if (IsWindowVisible(fStrip->Handle())) {
        client.right = std::min(client.right, strip.left);
    }
    const auto [first, last] = ScreenRange();
    HDC dc = GetDC(fMemo);
    TEXTMETRICW metrics{};
    const HGDIOBJ font =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(fMemo, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, font);
    HDC maskDc = CreateCompatibleDC(dc);
    const HBRUSH tint = CreateSolidBrush(Colour(kMarkTint));
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // The caret is drawn by inverting: hidden while its pixels change.
    HideCaret(fMemo);
    for (const std::uint64_t mark : fMarks) {
        const auto line = static_cast<std::size_t>(mark);
        if (line >= fStarts.size() || fStarts[line] > last) {
            break;
        }
        const std::size_t next = line + 1 < fStarts.size() ? fStarts[line + 1] : fText->size();
        if (next < first) {
            continue;
        }
        const LONG top = std::max(client.top, TopOf(fStarts[line]));
        const LONG bottom = std::min(client.bottom, line + 1 < fStarts.size()
                                                        ? TopOf(fStarts[line + 1])
                                                        : TopOf(fText->size()) + metrics.tmHeight);
        const int width = client.right - client.left;
        const int height = bottom - top;
        if (width <= 0 || height <= 0) {
            continue;
        }
        // A mask of the pixels in the window's colour, then the tint put
        // where the mask is white.
        HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
        const HGDIOBJ oldMask = SelectObject(maskDc, mask);
        SetBkColor(dc, window);
        BitBlt(maskDc, 0, 0, width, height, dc, client.left, top, SRCCOPY);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
        const HGDIOBJ oldBrush = SelectObject(dc, tint);
        BitBlt(dc, client.left, top, width, height, maskDc, 0, 0, kBrushWhereWhite);
        SelectObject(dc, oldBrush);
        SelectObject(maskDc, oldMask);
        DeleteObject(mask);
    }
    ShowCaret(fMemo);
    DeleteObject(tint);
    DeleteDC(maskDc);
    ReleaseDC(fMemo, dc);
}

void TRichMemo::PlaceRuler() {
    RECT client{};
    GetClientRect(fMemo, &client);
    const int left = fStrip->Place(client, true);
    // The text keeps clear of the strip: its default rectangle less the
    // strip's width (wine's control takes no right margin of EM_SETMARGINS).
    SendMessageW(fMemo, EM_SETRECTNP, 0, 0);
    RECT area{};
    SendMessageW(fMemo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    area.right = std::max<LONG>(area.left, std::min<LONG>(area.right, left - 2));
    SendMessageW(fMemo, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&area));
    fLineTops.clear();
}

TRulerBar TRichMemo::MemoBar() const {
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_ALL;
    GetScrollInfo(fMemo, SB_VERT, &bar);
    const int page = std::max<int>(static_cast<int>(bar.nPage), 1);
    POINT scroll{};
    SendMessageW(fMemo, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    return {std::max(bar.nMax - bar.nMin - page + 1, 0), page, static_cast<int>(scroll.y)};
}

double TRichMemo::LineTop(std::size_t Line) const {
    if (fLineTops.size() != fStarts.size()) {
        fLineTops.assign(fStarts.size(), -1);
    }
    if (fLineTops[Line] < 0) {
        // The first row's top is the bar's value.
        POINT scroll{};
        SendMessageW(fMemo, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
        RECT area{};
        SendMessageW(fMemo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        fLineTops[Line] =
            std::max(static_cast<double>(TopOf(fStarts[Line]) - area.top + scroll.y), 0.0);
    }
    return fLineTops[Line];
}

double TRichMemo::MemoRowOf(std::size_t Unit) const {
    const std::size_t line = LineOf(Unit);
    if (Unit == fStarts[line]) {
        return LineTop(line);
    }
    // Between two of the sampled lines, as far down as the unit is between
    // their starts: asking the control for a place costs a walk of the lines
    // before it.
    const std::size_t lo = line / fRulerStep * fRulerStep;
    const std::size_t hi = std::min(lo + fRulerStep, fStarts.size() - 1);
    if (hi == lo) {
        return LineTop(lo);
    }
    const double share =
        static_cast<double>(Unit - fStarts[lo]) / static_cast<double>(fStarts[hi] - fStarts[lo]);
    return LineTop(lo) + std::floor(share * (LineTop(hi) - LineTop(lo)));
}

void TRichMemo::ScrollMemoTo(int Value) {
    POINT scroll{};
    SendMessageW(fMemo, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    scroll.y = std::max(Value, 0);
    SendMessageW(fMemo, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    fStrip->Redraw();
}

std::size_t TRichMemo::MemoLineFrom(std::size_t First, std::size_t End, ETick Kind) const {
    for (auto line = static_cast<std::size_t>(
             std::lower_bound(fStarts.begin(), fStarts.end(), First) - fStarts.begin());
         line < fStarts.size() && fStarts[line] < End; ++line) {
        const ELevel level = fLevels.LineLevel(line);
        if (Kind == ETick::Mark    ? LineMarked(line)
            : Kind == ETick::Error ? level >= ELevel::Error
                                   : level == ELevel::Warning) {
            return fStarts[line];
        }
    }
    return First;
}

HMENU TRichMemo::MakeContextMenu() const {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        throw Exception("Cannot create the menu");
    }
    const auto [first, last] = Selection();
    const bool selected = first != last;
    GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, kUtf16};
    const auto units = static_cast<std::size_t>(std::max<LRESULT>(
        SendMessageW(fMemo, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0), 0));
    const bool readOnly = (GetWindowLongPtrW(fMemo, GWL_STYLE) & ES_READONLY) != 0;
    const auto item = [&](UINT Command, const wchar_t* Text, bool Enabled) {
        AppendMenuW(menu, MF_STRING | (Enabled ? MF_ENABLED : MF_GRAYED), Command, Text);
    };
    item(kMenuUndo, L"&Undo", !readOnly && SendMessageW(fMemo, EM_CANUNDO, 0, 0) != 0);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(kMenuCut, L"Cu&t", !readOnly && selected);
    item(kMenuCopy, L"&Copy", selected);
    item(kMenuPaste, L"&Paste", !readOnly && IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE);
    item(kMenuDelete, L"&Delete", !readOnly && selected);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(kMenuSelectAll, L"Select &All", units > 0 && !(first == 0 && last >= units));
    return menu;
}

void TRichMemo::RunMenuCommand(UINT Command) {
    switch (Command) {
    case kMenuUndo:
        SendMessageW(fMemo, WM_UNDO, 0, 0);
        break;
    case kMenuCut:
        SendMessageW(fMemo, WM_CUT, 0, 0);
        break;
    case kMenuCopy:
        SendMessageW(fMemo, WM_COPY, 0, 0);
        break;
    case kMenuPaste:
        SendMessageW(fMemo, WM_PASTE, 0, 0);
        break;
    case kMenuDelete:
        SendMessageW(fMemo, WM_CLEAR, 0, 0);
        break;
    case kMenuSelectAll:
        SendMessageW(fMemo, EM_SETSEL, 0, -1);
        break;
    default:
        break;
    }
}

void TRichMemo::ShowContextMenu(LPARAM At) {
    POINT place{GET_X_LPARAM(At), GET_Y_LPARAM(At)};
    if (place.x == -1 && place.y == -1) {
        // From the keyboard: at the caret.
        POINTL caret{0, 0};
        SendMessageW(fMemo, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&caret),
                     static_cast<LPARAM>(Selection().second));
        place = {caret.x, caret.y};
        ClientToScreen(fMemo, &place);
    }
    SetFocus(fMemo);
    HMENU menu = MakeContextMenu();
    const auto command = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, place.x, place.y, 0, fMemo, nullptr));
    DestroyMenu(menu);
    RunMenuCommand(command);
}

LRESULT CALLBACK TRichMemo::MemoProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam,
                                     UINT_PTR, DWORD_PTR Self) noexcept {
    auto& self = *reinterpret_cast<TRichMemo*>(Self);
    switch (Message) {
    case WM_PAINT: {
        // The rows about to be drawn get their colours first, the marked
        // rows their tint after.
        try {
            self.ColourScreen();
        } catch (...) {
            // Out of memory: the rows are drawn uncoloured.
        }
        const LRESULT painted = DefSubclassProc(Window, Message, WParam, LParam);
        self.TintMarkedRows();
        POINT scroll{};
        SendMessageW(Window, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
        if (scroll.x != self.fPainted.x || scroll.y != self.fPainted.y) {
            self.fPainted = scroll;
            self.fStrip->Redraw();
        }
        return painted;
    }
    case WM_SIZE:
    case WM_SETFONT: {
        const LRESULT result = DefSubclassProc(Window, Message, WParam, LParam);
        self.PlaceRuler();
        return result;
    }
    case WM_TIMER:
        if (WParam == kColourTimer) {
            try {
                self.ColourPending();
            } catch (...) {
                // Out of memory: the rest stays uncoloured.
            }
            return 0;
        }
        break;
    case WM_CONTEXTMENU:
        try {
            self.ShowContextMenu(LParam);
        } catch (...) {
            // No menu: nothing shows.
        }
        return 0;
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
    // An edit at the selection: where it began, for the marks to move with
    // it (the unit before an empty selection for a backspace).
    const bool key =
        Message == WM_KEYDOWN && (WParam == VK_BACK || WParam == VK_DELETE || WParam == VK_RETURN);
    if (self.fDepth == 0 && (key || EditsAtSelection(Message))) {
        const auto [first, last] = self.Selection();
        std::size_t at = std::min(first, last);
        if ((Message == WM_KEYDOWN || Message == WM_CHAR) && WParam == VK_BACK && first == last &&
            at > 0) {
            at -= 1;
        }
        self.fEditAt = at;
    }
    ++self.fDepth;
    const LRESULT result = DefSubclassProc(Window, Message, WParam, LParam);
    if (--self.fDepth == 0) {
        self.fEditAt.reset();
    }
    return result;
}

} // namespace vortelle

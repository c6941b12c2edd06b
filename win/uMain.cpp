#include "win/uMain.h"

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"
#include "sysutil/SystemUtils.h"
#include "view/DialogDesigns.h"
#include "view/DialogPlacement.h"
#include "view/EditText.h"
#include "view/ViewTexts.h"
#include "win/DialogIds.h"
#include "win/ErrorBox.h"
#ifdef VORTELLE_HAS_REGEX
#include "logcore/RegexMatcher.h"
#endif

#include <commdlg.h>
#include <dlgs.h>
#include <richedit.h>
#include <windowsx.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vortelle {

namespace {

// The form's design at 96 DPI: the client area, the View button and the text
// area, in pixels.
constexpr int kClientWidth = 794;
constexpr int kClientHeight = 771;
constexpr RECT kViewBounds{10, 10, 10 + 75, 10 + 25};
constexpr RECT kLogBounds{10, 45, 10 + 775, 45 + 717};
constexpr int kFontHeight = -11;
// The large view's laid-out paragraphs kept: several screens of short lines,
// and little memory for long ones.
constexpr std::size_t kCacheSize = 512;

// There is no sizing border, so the layout has to change only with the DPI. ApplyDpi passes the
// same two style values to AdjustWindowRectExForDpi; if they differed from the window's own, the
// client area would come out at the wrong size.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;

// Commands of the keyboard accelerators.
constexpr WORD kFindCommand = 201;
constexpr WORD kFindNextCommand = 202;
constexpr WORD kFindPreviousCommand = 203;
constexpr WORD kFilterCommand = 204;
constexpr WORD kGoToLineCommand = 205;
constexpr WORD kPassphraseCommand = 206;
constexpr WORD kNextErrorCommand = 207;
constexpr WORD kPreviousErrorCommand = 208;
constexpr WORD kNextWarningCommand = 209;
constexpr WORD kPreviousWarningCommand = 210;
constexpr WORD kMarkCommand = 211;
constexpr WORD kNextMarkCommand = 212;
constexpr WORD kPreviousMarkCommand = 213;
constexpr WORD kCopyMarkedCommand = 214;
constexpr WORD kTimelineCommand = 215;
// The timer of the memo's count.
constexpr UINT_PTR kMemoCountTimer = 1;
// Where the main window keeps the control that had the focus.
constexpr const wchar_t* kFocusProperty = L"VortelleFocus";

LPCWSTR Wide(const std::u16string& Shown) noexcept {
    return reinterpret_cast<LPCWSTR>(Shown.c_str());
}

// A window's text, its buffer wiped when it goes.
TWiped<std::u16string> WindowText(HWND Window) {
    TWiped<std::u16string> text;
    text->resize(static_cast<std::size_t>(GetWindowTextLengthW(Window)) + 1);
    const int got = GetWindowTextW(Window, reinterpret_cast<LPWSTR>(text->data()),
                                   static_cast<int>(text->size()));
    text->resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

// What the Find or the Filter dialog Dialog asks for, its text in the box
// TextId.
TFindWhat WhatIn(HWND Dialog, int TextId) {
    const auto checked = [&](int Id) { return IsDlgButtonChecked(Dialog, Id) == BST_CHECKED; };
    return {*WindowText(GetDlgItem(Dialog, TextId)), checked(IDC_MATCHCASE), checked(IDC_WHOLEWORD),
            checked(IDC_REGEX)};
}

// Shows the modeless Dialog, active, with its text box TextId all selected.
void ShowDialog(HWND Dialog, int TextId) {
    ShowWindow(Dialog, SW_SHOW);
    SetActiveWindow(Dialog);
    if (HWND text = GetDlgItem(Dialog, TextId)) {
        SetFocus(text);
        SendMessageW(text, EM_SETSEL, 0, -1);
    }
}

} // namespace

TfrmMain::TfrmMain(HINSTANCE Instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = Instance;
    windowClass.hIcon = LoadIconW(Instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(Instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Exception("Cannot register the window class");
    }

    fWindow =
        CreateWindowExW(kExStyle, kClassName, L"Vortelle", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        kClientWidth, kClientHeight, nullptr, nullptr, Instance, this);
    if (fWindow == nullptr) {
        throw Exception("Cannot create the window");
    }
    try {
        const auto child = [&](const wchar_t* Class, const wchar_t* Caption, DWORD Style,
                               DWORD ExStyle, int Id) {
            HWND control = CreateWindowExW(
                ExStyle, Class, Caption, WS_CHILD | Style, 0, 0, 0, 0, fWindow,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), Instance, nullptr);
            if (control == nullptr) {
                throw Exception("Cannot create the window");
            }
            return control;
        };
        // Creation order is the tab order: View, then the text.
        btnView = child(L"BUTTON", L"View", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, kViewId);
        fMemo = std::make_unique<TRichMemo>(fWindow, kLogId,
                                            WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_CLIPSIBLINGS |
                                                ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                                            WS_EX_CLIENTEDGE);
        memLog = fMemo->Handle();
        lvwLog = std::make_unique<TPaneView>(fWindow, kLargeViewId, fShaper);
        fvwFilter = std::make_unique<TPaneView>(fWindow, kFilterViewId, fShaper);
        // Over the text's corners, in tooltip colours as the views' badges; a
        // static lets clicks through.
        lblNotice = child(L"STATIC", L"", WS_BORDER | SS_CENTER | SS_NOPREFIX, 0, kNoticeId);
        lblFind = child(L"STATIC", L"", WS_BORDER | SS_CENTER | SS_NOPREFIX, 0, kFindBadgeId);
        fModel = std::make_unique<TMainWindowModel>(
            static_cast<TMainWindowHost&>(*this), *lvwLog, *fvwFilter, fShaper,
#ifdef VORTELLE_HAS_REGEX
            [](const TFindWhat& What) {
                return std::shared_ptr<const TTextMatcher>(MakeTextMatcher(What));
            },
#else
            MakeNeedleOnlyMatcher,
#endif
            TMemoLimits{kMemoCapacity, kMemoLineCount, kMemoLineLimit}, kCacheSize);
        fModel->SetMemoRuler(&fMemo->Ruler());
        lvwLog->SetModel(&fModel->Large());
        fvwFilter->SetModel(&fModel->FilterView());

        ACCEL keys[] = {
            {FVIRTKEY | FCONTROL, 'F', kFindCommand},
            {FVIRTKEY, VK_F3, kFindNextCommand},
            {FVIRTKEY | FSHIFT, VK_F3, kFindPreviousCommand},
            {FVIRTKEY | FCONTROL, 'L', kFilterCommand},
            {FVIRTKEY | FCONTROL, 'G', kGoToLineCommand},
            {FVIRTKEY, VK_F5, kPassphraseCommand},
            {FVIRTKEY, VK_F8, kNextErrorCommand},
            {FVIRTKEY | FSHIFT, VK_F8, kPreviousErrorCommand},
            {FVIRTKEY | FCONTROL, VK_F8, kNextWarningCommand},
            {FVIRTKEY | FCONTROL | FSHIFT, VK_F8, kPreviousWarningCommand},
            // Ctrl+M as well as Ctrl+F2, which some desktops take: the
            // accelerator comes before the edit control would type its
            // control character as a line break.
            {FVIRTKEY | FCONTROL, VK_F2, kMarkCommand},
            {FVIRTKEY | FCONTROL, 'M', kMarkCommand},
            {FVIRTKEY, VK_F2, kNextMarkCommand},
            {FVIRTKEY | FSHIFT, VK_F2, kPreviousMarkCommand},
            {FVIRTKEY | FCONTROL | FSHIFT, 'C', kCopyMarkedCommand},
            // No control here takes Ctrl+T.
            {FVIRTKEY | FCONTROL, 'T', kTimelineCommand},
        };
        fAccelerators = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));

        ApplyDpi(GetDpiForWindow(fWindow));
        PlaceOnScreen();
        FormCreate();
    } catch (...) {
        DestroyPanes();
        DestroyWindow(fWindow);
        throw;
    }
}

TfrmMain::~TfrmMain() {
    // The timeline asks the model: it goes first.
    dlgTimeline.reset();
    DestroyPanes();
    if (fWindow != nullptr) {
        SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
        DestroyWindow(fWindow);
    }
    if (fAccelerators != nullptr) {
        DestroyAcceleratorTable(fAccelerators);
    }
    if (fFont != nullptr) {
        DeleteObject(fFont);
    }
}

void TfrmMain::DestroyPanes() noexcept {
    for (TPaneView* pane : {lvwLog.get(), fvwFilter.get()}) {
        if (pane != nullptr) {
            pane->SetModel(nullptr);
        }
    }
    fModel.reset();
    fvwFilter.reset();
    lvwLog.reset();
}

void TfrmMain::FormCreate() {
    const Text version = GetFileVersionText(ExecutablePath());
    std::u16string caption = WindowText(fWindow)->c_str();
    caption += u" (" + std::u16string(version.begin(), version.end()) + u")";
    SetWindowTextW(fWindow, Wide(caption));
}

int TfrmMain::Scale(int Pixels) const noexcept {
    // MulDiv multiplies in 64 bits and rounds to the nearest integer: 75 pixels at 120 DPI are
    // 93.75 and become 94.
    return MulDiv(Pixels, static_cast<int>(fDpi), USER_DEFAULT_SCREEN_DPI);
}

void TfrmMain::ApplyDpi(UINT Dpi) {
    fDpi = Dpi == 0 ? USER_DEFAULT_SCREEN_DPI : Dpi;
    HFONT font = CreateFontW(Scale(kFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    for (HWND control : {btnView, memLog, lblNotice, lblFind}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    fShaper.SetFont(font);
    lvwLog->LayoutChanged();
    fvwFilter->LayoutChanged();
    if (fFont != nullptr) {
        DeleteObject(fFont);
    }
    fFont = font;

    RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, fDpi);
    SetWindowPos(fWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT log{Scale(kLogBounds.left), Scale(kLogBounds.top), Scale(kLogBounds.right),
                   Scale(kLogBounds.bottom)};
    MoveWindow(btnView, Scale(kViewBounds.left), Scale(kViewBounds.top),
               Scale(kViewBounds.right) - Scale(kViewBounds.left),
               Scale(kViewBounds.bottom) - Scale(kViewBounds.top), TRUE);
    MoveWindow(memLog, log.left, log.top, log.right - log.left, log.bottom - log.top, TRUE);
    lvwLog->SetBounds(log);
    fvwFilter->SetBounds(log);
    BadgesChanged();
    InvalidateRect(fWindow, nullptr, TRUE);
}

void TfrmMain::PlaceOnScreen() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // Without monitor data the window stays where the system put it.
    if (!GetMonitorInfoW(MonitorFromWindow(fWindow, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    const RECT work = monitor.rcWork;
    RECT frame{};
    GetWindowRect(fWindow, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // A window larger than the work area keeps its top-left corner (title
    // bar, system menu, View) on screen.
    const int left = std::max<int>(work.left, work.left + (work.right - work.left - width) / 2);
    // With a work area from 0 to 1040, a window 800 high gets its top at 120; one 1100 high would
    // get -30 and is held at 0.
    const int top = std::max<int>(work.top, work.top + (work.bottom - work.top - height) / 2);
    SetWindowPos(fWindow, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TfrmMain::PreTranslateMessage(MSG& Message) noexcept {
    if (fAccelerators != nullptr && TranslateAcceleratorW(fWindow, fAccelerators, &Message)) {
        return true;
    }
    if (dlgTimeline != nullptr && dlgTimeline->PreTranslateMessage(Message)) {
        return true;
    }
    // Esc in the memo is nobody's: the edit would close the window.
    if (Message.message == WM_KEYDOWN && Message.wParam == VK_ESCAPE && Message.hwnd == memLog) {
        return true;
    }
    for (HWND dialog : {dlgFind, dlgFilter, dlgGoToLine}) {
        if (dialog != nullptr && IsDialogMessageW(dialog, &Message)) {
            return true;
        }
    }
    return IsDialogMessageW(fWindow, &Message) != FALSE;
}

LRESULT CALLBACK TfrmMain::WindowProc(HWND Window, UINT Message, WPARAM WParam,
                                      LPARAM LParam) noexcept {
    if (Message == WM_NCCREATE) {
        const auto* const create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
        auto* const created = static_cast<TfrmMain*>(create->lpCreateParams);
        // The handle is stored here because CreateWindowExW has not returned yet, while
        // HandleMessage already needs fWindow for the messages sent during creation.
        created->fWindow = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* const self = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    // Messages sent before WM_NCCREATE, and those after the destructor has cleared the user data,
    // find no object.
    if (self == nullptr) {
        return DefWindowProcW(Window, Message, WParam, LParam);
    }
    // No exception may leave this procedure: it is called by the system and is noexcept, so one
    // that got out would end the program.
    return Guarded(Window, LRESULT{0},
                   [&] { return self->HandleMessage(Message, WParam, LParam); });
}

LRESULT TfrmMain::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
    switch (Message) {
    case WM_COMMAND:
        switch (LOWORD(WParam)) {
        case kViewId:
            if (HIWORD(WParam) == BN_CLICKED) {
                btnViewClick();
            }
            return 0;
        case kLogId:
            // A user's edit: the memo's last find is over.
            if (HIWORD(WParam) == EN_CHANGE && fMemo->Edited()) {
                fModel->MemoTextChanged();
            }
            return 0;
        case kFindCommand:
            ShowFind();
            return 0;
        case kFindNextCommand:
        case kFindPreviousCommand:
            FindAgain(LOWORD(WParam) == kFindPreviousCommand);
            return 0;
        case kFilterCommand:
            ShowFilter();
            return 0;
        case kGoToLineCommand:
            ShowGoToLine();
            return 0;
        case kPassphraseCommand:
            ClearTimeline();
            fModel->ShowWithNamedPassphrase();
            return 0;
        case kTimelineCommand:
            ShowTimeline();
            return 0;
        case kNextErrorCommand:
        case kPreviousErrorCommand:
        case kNextWarningCommand:
        case kPreviousWarningCommand:
            fModel->JumpToLevel(LOWORD(WParam) == kPreviousErrorCommand ||
                                    LOWORD(WParam) == kPreviousWarningCommand,
                                LOWORD(WParam) >= kNextWarningCommand ? ELevel::Warning
                                                                      : ELevel::Error);
            return 0;
        case kMarkCommand:
            fModel->ToggleMark();
            return 0;
        case kNextMarkCommand:
        case kPreviousMarkCommand:
            fModel->JumpToMark(LOWORD(WParam) == kPreviousMarkCommand);
            return 0;
        case kCopyMarkedCommand:
            fModel->CopyMarked();
            return 0;
        default:
            break;
        }
        break;
    case WM_TIMER:
        if (WParam == kMemoCountTimer) {
            // The count puts its matches on the memo's ruler as it finds them.
            fModel->PollMemoCount();
            fMemo->RulerChanged();
        }
        return 0;
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(LParam) == lblNotice ||
            reinterpret_cast<HWND>(LParam) == lblFind) {
            // Tooltip colours, as the views' badges.
            const auto dc = reinterpret_cast<HDC>(WParam);
            SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
            SetBkColor(dc, GetSysColor(COLOR_INFOBK));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
        }
        break;
    case WM_DPICHANGED: {
        const auto* const suggested = reinterpret_cast<const RECT*>(LParam);
        SetWindowPos(fWindow, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyDpi(HIWORD(WParam));
        return 0;
    }
    case WM_ACTIVATE:
        // The focus goes back where it was when the window is activated
        // again; a dialog-like window keeps it in a control.
        if (LOWORD(WParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(fWindow, focus)) {
                SetPropW(fWindow, kFocusProperty, focus);
            }
        } else {
            auto focus = static_cast<HWND>(GetPropW(fWindow, kFocusProperty));
            if (focus != nullptr && IsWindow(focus) && IsWindowVisible(focus)) {
                SetFocus(focus);
                return 0;
            }
        }
        break;
    case WM_NOTIFY:
        // The badge's time follows the memo's caret.
        if (const auto* header = reinterpret_cast<const NMHDR*>(LParam);
            header != nullptr && header->idFrom == kLogId && header->code == EN_SELCHANGE) {
            fModel->MemoCaretMoved();
        }
        break;
    case WM_DESTROY:
        RemovePropW(fWindow, kFocusProperty);
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(fWindow, Message, WParam, LParam);
}

void TfrmMain::btnViewClick() {
    // A new View ends whatever the last one still does in the background.
    ClearTimeline();
    fModel->Clear();

    std::error_code unknown;
    const std::wstring folder = std::filesystem::current_path(unknown).wstring();
    // Room for a long path.
    std::wstring fileName(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = nullptr;
    dialog.lpstrFilter = L"Log Files\0*.log\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName.data();
    dialog.nMaxFile = static_cast<DWORD>(fileName.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = L"What file do you want to view?";
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    // The dialog has no owner; the program's windows wait for it as for a
    // modal dialog (nothing in between throws: every procedure of ours that
    // runs meanwhile catches at its entry).
    std::vector<HWND> waiting{fWindow};
    for (HWND open : {dlgFind, dlgFilter, dlgGoToLine,
                      dlgTimeline != nullptr ? dlgTimeline->Handle() : nullptr}) {
        if (open != nullptr && IsWindowVisible(open)) {
            waiting.push_back(open);
        }
    }
    for (HWND window : waiting) {
        EnableWindow(window, FALSE);
    }
    const BOOL chosen = GetOpenFileNameW(&dialog);
    for (HWND window : waiting) {
        EnableWindow(window, TRUE);
    }
    SetActiveWindow(fWindow);
    if (!chosen) {
        return;
    }
    fileName.resize(fileName.find(L'\0'));
    LoadFile(std::filesystem::path(fileName));
}

// ---- The memo and the panes ------------------------------------------------------

void TfrmMain::SetMemoText(std::u16string_view Shown) {
    // The rules read with this log colour it (a log shown again unchanged
    // is coloured again when they changed).
    fMemo->SetRules(fModel->HighlightRules());
    if (fMemo->SetText(Shown)) {
        fModel->MemoTextChanged();
    }
}

TWiped<std::u16string> TfrmMain::MemoText() const {
    return fMemo->Text();
}

std::pair<std::size_t, std::size_t> TfrmMain::MemoSelection() const {
    return fMemo->Selection();
}

void TfrmMain::SelectInMemo(std::size_t First, std::size_t Last, bool AtTop) {
    fMemo->Select(First, Last);
    if (AtTop) {
        // The memo's lines are its wrapped rows: the first one's row scrolls
        // to the top.
        const auto row = SendMessageW(memLog, EM_EXLINEFROMCHAR, 0, static_cast<LPARAM>(First));
        const auto top = SendMessageW(memLog, EM_GETFIRSTVISIBLELINE, 0, 0);
        SendMessageW(memLog, EM_LINESCROLL, 0, row - top);
        return;
    }
    SendMessageW(memLog, EM_SCROLLCARET, 0, 0);
    // The rows from the first character's top to the last one's bottom.
    const auto topOf = [&](std::size_t At) {
        POINTL place{-1, -1};
        SendMessageW(memLog, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&place),
                     static_cast<LPARAM>(At));
        return place.y;
    };
    const LONG top = topOf(First);
    const LONG last = topOf(Last > First ? Last - 1 : First);
    KeepFindClear(EPane::Memo, std::min(top, last),
                  std::max(top, last) + static_cast<int>(fShaper.LineHeight()));
}

HWND TfrmMain::PaneWindow(EPane Pane) const noexcept {
    return Pane == EPane::Large    ? lvwLog->Handle()
           : Pane == EPane::Filter ? fvwFilter->Handle()
                                   : memLog;
}

void TfrmMain::Focus(EPane Pane) {
    SetFocus(PaneWindow(Pane));
    // Where the focus goes back to when the window is activated again.
    SetPropW(fWindow, kFocusProperty, PaneWindow(Pane));
}

void TfrmMain::PlaceOverMemo(HWND Label, std::u16string_view Badge, bool Top) {
    if (Badge.empty()) {
        ShowWindow(Label, SW_HIDE);
        return;
    }
    // The text area's corner, clear of its border, scroll bar and ruler.
    RECT client{};
    GetClientRect(memLog, &client);
    // (The panes' rulers stand where the memo's does.)
    RECT ruler{};
    GetWindowRect(fMemo->RulerHandle(), &ruler);
    MapWindowPoints(nullptr, memLog, reinterpret_cast<POINT*>(&ruler), 2);
    if (ruler.right > ruler.left) {
        client.right = std::min(client.right, ruler.left);
    }
    MapWindowPoints(memLog, fWindow, reinterpret_cast<POINT*>(&client), 2);
    // A static centres a single line only; two are set from the top.
    const bool lines = Badge.find(u'\n') != std::u16string_view::npos;
    const LONG_PTR style = GetWindowLongPtrW(Label, GWL_STYLE);
    SetWindowLongPtrW(Label, GWL_STYLE,
                      lines ? (style & ~LONG_PTR{SS_CENTERIMAGE}) : (style | SS_CENTERIMAGE));
    const TWiped<std::u16string> shown = WithCrLf(Badge);
    SetWindowTextW(Label, Wide(*shown));
    RECT size{0, 0, 0, 0};
    HDC dc = GetDC(Label);
    const HGDIOBJ old = SelectObject(dc, fFont);
    DrawTextW(dc, Wide(*shown), static_cast<int>(shown->size()), &size,
              DT_CALCRECT | (lines ? 0 : DT_SINGLELINE) | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(Label, dc);
    // The text with a margin of 3 pixels and an indent of 4, in a border of
    // one.
    const int width = size.right + Scale(2 * (3 + 4)) + 2;
    const int height = size.bottom + Scale(2 * 3) + 2;
    SetWindowPos(Label, HWND_TOP, client.right - width - Scale(Top ? 4 : 3),
                 Top ? client.top + Scale(4) : client.bottom - height - Scale(3), width, height,
                 SWP_SHOWWINDOW);
    InvalidateRect(Label, nullptr, TRUE);
}

void TfrmMain::BadgesChanged() {
    PlaceOverMemo(lblNotice, fModel->Notice(), false);
    PlaceOverMemo(lblFind, IsWindowVisible(memLog) ? fModel->MemoBadge() : u"", true);
}

void TfrmMain::SetMemoCounting(bool On) {
    if (On) {
        SetTimer(fWindow, kMemoCountTimer, TPaneModel::kPollMs, nullptr);
    } else {
        KillTimer(fWindow, kMemoCountTimer);
    }
}

void TfrmMain::SayNotFound(const std::u16string& Needle) {
    HWND owner = dlgFind != nullptr && IsWindowVisible(dlgFind) ? dlgFind : fWindow;
    const std::u16string text = NotFoundMessage(Needle);
    const std::wstring title = ApplicationTitle();
    MessageBoxW(owner, Wide(text), title.c_str(), MB_OK | MB_ICONINFORMATION);
}

// ---- Find ------------------------------------------------------------------------------

void TfrmMain::ShowFilter() {
    const bool made = dlgFilter != nullptr;
    OpenDialog(dlgFilter, IDD_FILTER, IDC_FILTERTEXT);
    if (!made) {
        // Lines of context: two digits at most (0 to 99), none at first.
        SendDlgItemMessageW(dlgFilter, IDC_CONTEXTLINES, EM_LIMITTEXT, 2, 0);
        SetDlgItemInt(dlgFilter, IDC_CONTEXTLINES, 0, FALSE);
    }
}

void TfrmMain::ShowFind() {
    const bool made = dlgFind != nullptr;
    OpenDialog(dlgFind, IDD_FIND, edt1);
    if (!made) {
        // As the system's Find dialog: down from the caret.
        CheckRadioButton(dlgFind, rad1, rad2, rad2);
    }
}

void TfrmMain::FindAgain(bool Backward) {
    if (dlgFind == nullptr || GetWindowTextLengthW(GetDlgItem(dlgFind, edt1)) == 0) {
        ShowFind();
        return;
    }
    fModel->Find(WhatIn(dlgFind, edt1), Backward);
}

void TfrmMain::KeepFindClear(EPane Pane, double Top, double Bottom) {
    KeepDialogClear(dlgFind, Pane, Top, Bottom);
}

void TfrmMain::KeepDialogClear(HWND Dialog, EPane Pane, double Top, double Bottom) {
    if (Dialog == nullptr || !IsWindowVisible(Dialog)) {
        return;
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(Dialog, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    // The rows in the pane's client area, clipped to it.
    HWND area = PaneWindow(Pane);
    RECT client{};
    GetClientRect(area, &client);
    RECT match{client.left, std::max(client.top, static_cast<LONG>(Top)), client.right,
               std::min(client.bottom, static_cast<LONG>(Bottom))};
    MapWindowPoints(area, nullptr, reinterpret_cast<POINT*>(&match), 2);
    RECT frame{};
    GetWindowRect(Dialog, &frame);
    const auto box = [](const RECT& Rect) {
        return TBox{Rect.left, Rect.top, Rect.right, Rect.bottom};
    };
    if (const std::optional<TBox> clear =
            DialogClearOf(box(frame), box(match), box(monitor.rcWork))) {
        SetWindowPos(Dialog, nullptr, clear->Left, clear->Top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// ---- The Find, Filter and Go to Line dialogs ------------------------------------

void TfrmMain::OpenDialog(HWND& Dialog, int Id, int TextId) {
    if (Dialog == nullptr) {
        Dialog = CreateDialogParamW(
            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(fWindow, GWLP_HINSTANCE)),
            MAKEINTRESOURCEW(Id), fWindow, DialogProc, reinterpret_cast<LPARAM>(this));
        if (Dialog == nullptr) {
            throw Exception("Cannot create the dialog");
        }
    }
    ShowDialog(Dialog, TextId);
}

void TfrmMain::LinesChanged() {
    if (dlgGoToLine != nullptr) {
        const std::u16string label = GoToLineLabel(fModel->Lines().Known);
        SetDlgItemTextW(dlgGoToLine, IDC_LINELABEL, Wide(label));
        HandleDialog(dlgGoToLine, WM_COMMAND, MAKEWPARAM(IDC_LINENUMBER, EN_CHANGE));
    }
}

INT_PTR CALLBACK TfrmMain::DialogProc(HWND Dialog, UINT Message, WPARAM WParam,
                                      LPARAM LParam) noexcept {
    if (Message == WM_INITDIALOG) {
        SetWindowLongPtrW(Dialog, DWLP_USER, LParam);
        return TRUE;
    }
    auto* const self = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(Dialog, DWLP_USER));
    if (self == nullptr) {
        return FALSE;
    }
    return Guarded(Dialog, INT_PTR{FALSE},
                   [&] { return self->HandleDialog(Dialog, Message, WParam); });
}

INT_PTR TfrmMain::HandleDialog(HWND Dialog, UINT Message, WPARAM WParam) {
    if (Message != WM_COMMAND) {
        return FALSE;
    }
    const bool find = Dialog == dlgFind;
    const bool filter = Dialog == dlgFilter;
    const auto text = [&] {
        const int id = find ? edt1 : filter ? IDC_FILTERTEXT : IDC_LINENUMBER;
        return std::u16string(*WindowText(GetDlgItem(Dialog, id)));
    };
    const auto checked = [&](int Id) { return IsDlgButtonChecked(Dialog, Id) == BST_CHECKED; };
    switch (LOWORD(WParam)) {
    case edt1:
    case IDC_FILTERTEXT:
    case IDC_LINENUMBER:
    case IDC_MARKEDONLY:
        if (HIWORD(WParam) == EN_CHANGE || LOWORD(WParam) == IDC_MARKEDONLY) {
            // The filter of marked lines only takes an empty text too.
            EnableWindow(GetDlgItem(Dialog, IDOK),
                         find || filter
                             ? !text().empty() || (filter && checked(IDC_MARKEDONLY))
                             : TMainWindowModel::LineEntered(text(), fModel->Lines()).has_value() ||
                                   TMainWindowModel::TimeEntered(text()).has_value());
        }
        return TRUE;
    case IDOK:
        // Find Next finds with the dialog open. The others close first: the
        // window the model then shows gets the focus.
        if (find) {
            FindAgain(checked(rad1));
        } else if (filter && (!text().empty() || checked(IDC_MARKEDONLY))) {
            const TFindWhat what = WhatIn(Dialog, IDC_FILTERTEXT);
            ShowWindow(Dialog, SW_HIDE);
            const TFilterOptions options = FilterOptionsAsked(
                [&](std::u16string_view Name) {
                    return Name == kWholeEntriesName && checked(IDC_WHOLEENTRIES);
                },
                static_cast<int>(GetDlgItemInt(Dialog, IDC_CONTEXTLINES, nullptr, FALSE)));
            fModel->Filter(what, checked(IDC_INVERT), checked(IDC_MARKEDONLY), options);
        } else if (!filter && (TMainWindowModel::LineEntered(text(), fModel->Lines()) ||
                               TMainWindowModel::TimeEntered(text()))) {
            // A line number or a time.
            ShowWindow(Dialog, SW_HIDE);
            fModel->GoToEntered(text());
        }
        return TRUE;
    case IDCANCEL:
        ShowWindow(Dialog, SW_HIDE);
        if (find) {
            // Closed or cancelled: a search still running ends.
            fModel->CancelFinds();
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- The timeline ----------------------------------------------------------------------

void TfrmMain::ShowTimeline() {
    if (dlgTimeline == nullptr) {
        dlgTimeline = std::make_unique<TTimelineWindow>(
            fWindow, fFont,
            [this](TTimelineModel& Timeline) {
                Timeline.Update(fModel->TimelineBuckets(),
                                fModel->TimelineScreen(MemoScreenLines()));
            },
            [this](std::int64_t Micros, std::size_t /*Bucket*/) {
                fModel->ShowTimelineTime(Micros);
                // The window moves off the line shown, as Find does off its
                // match.
                const HWND timeline = dlgTimeline->Handle();
                if (fModel->Shown() == EPane::Large) {
                    if (const auto rows = fModel->Large().CaretRowSpan()) {
                        KeepDialogClear(timeline, EPane::Large, rows->first, rows->second);
                    }
                } else if (fModel->Shown() == EPane::Memo) {
                    POINTL place{-1, -1};
                    SendMessageW(memLog, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&place),
                                 static_cast<LPARAM>(fMemo->Selection().first));
                    KeepDialogClear(timeline, EPane::Memo, place.y,
                                    place.y + static_cast<int>(fShaper.LineHeight()));
                }
            });
    }
    dlgTimeline->Open();
}

void TfrmMain::ClearTimeline() {
    if (dlgTimeline != nullptr) {
        dlgTimeline->Clear();
    }
}

std::pair<std::uint64_t, std::uint64_t> TfrmMain::MemoScreenLines() const {
    RECT client{};
    GetClientRect(memLog, &client);
    const auto charAt = [&](LONG Y) {
        POINTL place{1, Y};
        return static_cast<std::size_t>(
            SendMessageW(memLog, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&place)));
    };
    const std::size_t first = charAt(1);
    const std::size_t last = std::max(first, charAt(std::max<LONG>(1, client.bottom - 2)));
    // The control's rows are wrapped: its text's line breaks tell the lines.
    const TWiped<std::u16string> text = fMemo->Text();
    const auto linesBefore = [&](std::size_t At) {
        const auto end = text->begin() + static_cast<std::ptrdiff_t>(std::min(At, text->size()));
        return static_cast<std::uint64_t>(std::count(text->begin(), end, u'\n'));
    };
    return {linesBefore(first), linesBefore(last)};
}

} // namespace vortelle

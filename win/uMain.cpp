#include "win/uMain.h"

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"
#include "logcore/LogDocument.h"
#include "logcore/LogTextCheck.h"
#include "logcore/TextFind.h"
#include "sysutil/CodePage.h"
#include "sysutil/File.h"
#include "sysutil/Settings.h"
#include "sysutil/SystemUtils.h"
#include "win/ErrorBox.h"

#include <dlgs.h>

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

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;

// Commands of the keyboard accelerators.
constexpr WORD kFindCommand = 201;
constexpr WORD kFindNextCommand = 202;
constexpr WORD kFindPreviousCommand = 203;

// The edit control's text, its buffer wiped when it goes.
TWiped<std::wstring> WindowText(HWND Window) {
    TWiped<std::wstring> text;
    const int length = GetWindowTextLengthW(Window);
    if (length > 0) {
        text->resize(static_cast<std::size_t>(length) + 1);
        const int got = GetWindowTextW(Window, text->data(), length + 1);
        text->resize(static_cast<std::size_t>(std::max(got, 0)));
    }
    return text;
}

// Keeps windows disabled while a dialog without owner is shown, as a modal
// dialog of the application; enables them again however the dialog ends.
class TDisabledWindows {
public:
    explicit TDisabledWindows(std::vector<HWND> Windows) : fWindows(std::move(Windows)) {
        for (HWND window : fWindows) {
            EnableWindow(window, FALSE);
        }
    }
    ~TDisabledWindows() {
        for (HWND window : fWindows) {
            EnableWindow(window, TRUE);
        }
        if (!fWindows.empty()) {
            SetActiveWindow(fWindows.front());
        }
    }
    TDisabledWindows(const TDisabledWindows&) = delete;
    TDisabledWindows& operator=(const TDisabledWindows&) = delete;

private:
    std::vector<HWND> fWindows;
};

} // namespace

std::wstring TfrmMain::NotTextNotice() {
    return L"This does not look like text. The log may be encrypted with another pass phrase, or "
           L"not be an encrypted log.";
}

std::wstring TfrmMain::NotFoundMessage(std::wstring_view Needle) {
    return L"Cannot find \"" + std::wstring(Needle) + L"\"";
}

std::wstring TfrmMain::ChangedMessage(std::wstring_view FileName) {
    return L"File \"" + std::wstring(FileName) + L"\" was changed or replaced while it was shown";
}

std::wstring TfrmMain::EditText(std::u16string_view Shown) {
    const auto breaks = static_cast<std::size_t>(std::count(Shown.begin(), Shown.end(), u'\n'));
    std::wstring text;
    text.reserve(Shown.size() + breaks);
    for (const char16_t unit : Shown) {
        if (unit == u'\n') {
            text += L'\r';
        }
        text += static_cast<wchar_t>(unit);
    }
    return text;
}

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
    fFindMessage = RegisterWindowMessageW(FINDMSGSTRINGW);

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
        memLog = child(L"EDIT", L"",
                       WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_CLIPSIBLINGS | ES_MULTILINE |
                           ES_AUTOVSCROLL | ES_WANTRETURN,
                       WS_EX_CLIENTEDGE, kLogId);
        // No limit but memory: the memo limits decide what the edit takes.
        SendMessageW(memLog, EM_SETLIMITTEXT, 0, 0);
        lvwLog = std::make_unique<TLargeLogView>(
            fWindow, kLargeViewId,
            TLargeLogView::THandlers{
                [this](bool Found, const std::u16string& Needle) {
                    if (!Found) {
                        SayNotFound(std::wstring(Needle.begin(), Needle.end()));
                    }
                },
                [this](const std::u16string& FileName) { OnFileChanged(FileName); },
                [this](const TRepeatedBlocks& Found) {
                    if (lvwLog && lvwLog->IsOpen()) {
                        ShowBlocksNotice(Found, fShownSize);
                    }
                }});
        // Over the text's lower right corner, its text centred in the box
        // sized for it; a static lets clicks through.
        lblNotice = child(L"STATIC", NotTextNotice().c_str(),
                          WS_BORDER | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 0, kNoticeId);

        ACCEL keys[] = {
            {FVIRTKEY | FCONTROL, 'F', kFindCommand},
            {FVIRTKEY, VK_F3, kFindNextCommand},
            {FVIRTKEY | FSHIFT, VK_F3, kFindPreviousCommand},
        };
        fAccelerators = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));

        fFind.lStructSize = sizeof(fFind);
        fFind.hwndOwner = fWindow;
        fFind.hInstance = Instance;
        fFind.Flags = FR_DOWN | FR_HIDEWHOLEWORD;
        fFind.lpstrFindWhat = fFindWhat;
        fFind.wFindWhatLen = static_cast<WORD>(std::size(fFindWhat));

        ApplyDpi(GetDpiForWindow(fWindow));
        PlaceOnScreen();
        FormCreate();
    } catch (...) {
        lvwLog.reset();
        DestroyWindow(fWindow);
        throw;
    }
}

TfrmMain::~TfrmMain() {
    lvwLog.reset();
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

void TfrmMain::FormCreate() {
    const Text version = GetFileVersionText(ExecutablePath());
    std::wstring caption = WindowText(fWindow)->c_str();
    caption += L" (" + std::wstring(version.begin(), version.end()) + L")";
    SetWindowTextW(fWindow, caption.c_str());
}

int TfrmMain::Scale(int Pixels) const noexcept {
    return MulDiv(Pixels, static_cast<int>(fDpi), USER_DEFAULT_SCREEN_DPI);
}

void TfrmMain::ApplyDpi(UINT Dpi) {
    fDpi = Dpi == 0 ? USER_DEFAULT_SCREEN_DPI : Dpi;
    HFONT font = CreateFontW(Scale(kFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    for (HWND control : {btnView, memLog, lblNotice, lvwLog->Handle()}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    lvwLog->SetFont(font);
    if (fFont != nullptr) {
        DeleteObject(fFont);
    }
    fFont = font;

    RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, fDpi);
    SetWindowPos(fWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const auto place = [&](HWND Control, const RECT& Bounds) {
        MoveWindow(Control, Scale(Bounds.left), Scale(Bounds.top),
                   Scale(Bounds.right) - Scale(Bounds.left),
                   Scale(Bounds.bottom) - Scale(Bounds.top), TRUE);
    };
    place(btnView, kViewBounds);
    place(memLog, kLogBounds);
    lvwLog->SetBounds(RECT{Scale(kLogBounds.left), Scale(kLogBounds.top), Scale(kLogBounds.right),
                           Scale(kLogBounds.bottom)});
    if (IsWindowVisible(lblNotice)) {
        ShowNotice();
    }
    InvalidateRect(fWindow, nullptr, TRUE);
}

void TfrmMain::PlaceOnScreen() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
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
    const int top = std::max<int>(work.top, work.top + (work.bottom - work.top - height) / 2);
    SetWindowPos(fWindow, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TfrmMain::PreTranslateMessage(MSG& Message) noexcept {
    if (fAccelerators != nullptr && TranslateAcceleratorW(fWindow, fAccelerators, &Message)) {
        return true;
    }
    if (dlgFind != nullptr && IsDialogMessageW(dlgFind, &Message)) {
        return true;
    }
    return IsDialogMessageW(fWindow, &Message) != FALSE;
}

LRESULT CALLBACK TfrmMain::WindowProc(HWND Window, UINT Message, WPARAM WParam,
                                      LPARAM LParam) noexcept {
    if (Message == WM_NCCREATE) {
        const auto* const create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
        auto* const created = static_cast<TfrmMain*>(create->lpCreateParams);
        created->fWindow = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* const self = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(Window, Message, WParam, LParam);
    }
    return Guarded(Window, LRESULT{0},
                   [&] { return self->HandleMessage(Message, WParam, LParam); });
}

LRESULT TfrmMain::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
    if (Message == fFindMessage && fFindMessage != 0) {
        OnFindMessage(*reinterpret_cast<const FINDREPLACEW*>(LParam));
        return 0;
    }
    switch (Message) {
    case WM_COMMAND:
        switch (LOWORD(WParam)) {
        case kViewId:
            if (HIWORD(WParam) == BN_CLICKED) {
                btnViewClick();
            }
            return 0;
        case kFindCommand:
            ShowFind();
            return 0;
        case kFindNextCommand:
            FindAgain(false);
            return 0;
        case kFindPreviousCommand:
            FindAgain(true);
            return 0;
        default:
            break;
        }
        break;
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(LParam) == lblNotice) {
            // Tooltip colours, as the large view's badge.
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
                SetPropW(fWindow, L"VortelleFocus", focus);
            }
        } else {
            auto focus = static_cast<HWND>(GetPropW(fWindow, L"VortelleFocus"));
            if (focus != nullptr && IsWindow(focus) && IsWindowVisible(focus)) {
                SetFocus(focus);
                return 0;
            }
        }
        break;
    case WM_DESTROY:
        RemovePropW(fWindow, L"VortelleFocus");
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(fWindow, Message, WParam, LParam);
}

void TfrmMain::btnViewClick() {
    // A new View ends whatever the last one still does in the background.
    CloseLargeView();
    HideNotice();
    ClearText();

    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length);
    }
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
    BOOL chosen = FALSE;
    {
        // The dialog has no owner; the program's windows wait for it as for
        // a modal dialog.
        std::vector<HWND> waiting{fWindow};
        if (dlgFind != nullptr) {
            waiting.push_back(dlgFind);
        }
        const TDisabledWindows disabled(std::move(waiting));
        chosen = GetOpenFileNameW(&dialog);
    }
    if (!chosen) {
        return;
    }
    fileName.resize(fileName.find(L'\0'));
    LoadFile(std::filesystem::path(fileName));
}

void TfrmMain::LoadFile(const std::filesystem::path& FileName) {
    try {
        CloseLargeView();
        HideNotice();
        // The settings are read in the order their errors have always come:
        // the code page, then (once the log is open) the pass phrase, read
        // once for this View and keyed once into the document's cipher.
        const int codePage = AnsiCodePage();
        auto file = std::make_unique<TFile>(FileName, TFileSharing::Exclusive);
        const TWiped<ByteString> passphrase(LoadDefaultPassphrase());
        auto document = std::make_shared<TLogDocument>(std::move(file), codePage, *passphrase);
        const bool looksLikeText = LogLooksLikeText(*document);
        fShownSize = document->Size();
        if (std::optional<TWiped<std::u16string>> text = ReadMemoText(*document, fMemoLimits)) {
            // The memo's whole ciphertext is judged at once.
            ShowBlocksNotice(FindRepeatedBlocks(document->File()), fShownSize);
            document.reset();
            TWiped<std::wstring> shown(EditText(**text));
            text.reset();
            ShowInMemo(*shown);
            SetFocus(memLog);
        } else {
            // Too large for the edit: the large view reads only what it
            // shows and indexes the rest in the background.
            ClearText();
            ShowWindow(memLog, SW_HIDE);
            lvwLog->Open(std::move(document));
            ShowWindow(lvwLog->Handle(), SW_SHOW);
            SetFocus(lvwLog->Handle());
        }
        fNotText = !looksLikeText;
        if (fNotText) {
            ShowNotice();
        }
    } catch (...) {
        CloseLargeView();
        ClearText();
        throw;
    }
}

void TfrmMain::ClearText() noexcept {
    if (GetWindowTextLengthW(memLog) != 0) {
        SetWindowTextW(memLog, L"");
    }
}

void TfrmMain::ShowInMemo(const std::wstring& Shown) {
    const TWiped<std::wstring> before = WindowText(memLog);
    if (*before != Shown) {
        SetWindowTextW(memLog, Shown.c_str());
    }
}

void TfrmMain::ShowNotice() {
    // Lower right corner of the text area, clear of its border and scroll
    // bar.
    HWND area = lvwLog->IsOpen() ? lvwLog->Handle() : memLog;
    RECT client{};
    GetClientRect(area, &client);
    MapWindowPoints(area, fWindow, reinterpret_cast<POINT*>(&client), 2);

    // One line each: the runs are a fact about the file, the judgement of
    // the text still holds.
    std::wstring text = fNotText ? NotTextNotice() : std::wstring();
    if (!fBlocksNotice.empty()) {
        text += (text.empty() ? L"" : L"\r\n") + fBlocksNotice;
    }
    if (text.empty()) {
        return;
    }
    // A static centres a single line only; two are set from the top.
    const bool lines = text.find(L'\n') != std::wstring::npos;
    const LONG_PTR style = GetWindowLongPtrW(lblNotice, GWL_STYLE);
    SetWindowLongPtrW(lblNotice, GWL_STYLE,
                      lines ? (style & ~LONG_PTR{SS_CENTERIMAGE}) : (style | SS_CENTERIMAGE));
    SetWindowTextW(lblNotice, text.c_str());
    RECT size{0, 0, 0, 0};
    HDC dc = GetDC(lblNotice);
    const HGDIOBJ old = SelectObject(dc, fFont);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &size,
              DT_CALCRECT | (lines ? 0 : DT_SINGLELINE) | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(lblNotice, dc);
    // The text with a margin of 3 pixels and an indent of 4, in a border of
    // one.
    const int width = size.right + Scale(2 * (3 + 4)) + 2;
    const int height = size.bottom + Scale(2 * 3) + 2;
    SetWindowPos(lblNotice, HWND_TOP, client.right - width - Scale(3),
                 client.bottom - height - Scale(3), width, height, SWP_SHOWWINDOW);
    InvalidateRect(lblNotice, nullptr, TRUE);
}

void TfrmMain::HideNotice() noexcept {
    ShowWindow(lblNotice, SW_HIDE);
    fNotText = false;
    fBlocksNotice.clear();
}

void TfrmMain::ShowBlocksNotice(const TRepeatedBlocks& Found, std::uint64_t LogSize) {
    if (Found.Empty()) {
        return;
    }
    const std::string notice = RepeatedBlocksNotice(Found, LogSize);
    fBlocksNotice.assign(notice.begin(), notice.end());
    ShowNotice();
}

void TfrmMain::CloseLargeView() noexcept {
    if (lvwLog->IsOpen() || IsWindowVisible(lvwLog->Handle())) {
        const bool focused = GetFocus() == lvwLog->Handle();
        lvwLog->Close();
        ShowWindow(lvwLog->Handle(), SW_HIDE);
        ShowWindow(memLog, SW_SHOW);
        if (focused) {
            SetFocus(memLog);
        }
    }
}

void TfrmMain::OnFileChanged(const std::u16string& FileName) {
    CloseLargeView();
    HideNotice();
    ClearText();
    const std::wstring name(FileName.begin(), FileName.end());
    ShowErrorBox(fWindow, std::make_exception_ptr(Exception(Utf8FromWide(ChangedMessage(name)))));
}

void TfrmMain::ShowFind() {
    if (dlgFind == nullptr) {
        dlgFind = ::FindTextW(&fFind);
        if (dlgFind == nullptr) {
            throw std::bad_alloc();
        }
    }
    ShowWindow(dlgFind, SW_SHOW);
    SetActiveWindow(dlgFind);
    // The text to find, all selected, as the dialog opens.
    HWND what = GetDlgItem(dlgFind, edt1);
    if (what != nullptr) {
        SetFocus(what);
        SendMessageW(what, EM_SETSEL, 0, -1);
    }
}

void TfrmMain::FindAgain(bool Backward) {
    if (fFindWhat[0] == L'\0') {
        ShowFind();
        return;
    }
    SearchText(fFindWhat, (fFind.Flags & FR_MATCHCASE) != 0, Backward);
}

void TfrmMain::OnFindMessage(const FINDREPLACEW& Find) {
    if ((Find.Flags & FR_DIALOGTERM) != 0) {
        // Closed or cancelled: a search still running ends.
        dlgFind = nullptr;
        lvwLog->CancelFind();
        return;
    }
    if ((Find.Flags & FR_FINDNEXT) != 0 && Find.lpstrFindWhat[0] != L'\0') {
        SearchText(Find.lpstrFindWhat, (Find.Flags & FR_MATCHCASE) != 0,
                   (Find.Flags & FR_DOWN) == 0);
    }
}

void TfrmMain::SearchText(const std::wstring& Needle, bool MatchCase, bool Backward) {
    if (lvwLog->IsOpen()) {
        lvwLog->Find({std::u16string(Needle.begin(), Needle.end()), MatchCase}, Backward);
        return;
    }
    // The edit's own text, line breaks as CR LF: a needle holds no line
    // break, so it matches what it matches in the memo's text.
    const TWiped<std::wstring> text = WindowText(memLog);
    const std::u16string_view haystack(reinterpret_cast<const char16_t*>(text->data()),
                                       text->size());
    const std::u16string_view needle(reinterpret_cast<const char16_t*>(Needle.data()),
                                     Needle.size());
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(memLog, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    std::size_t at = std::u16string_view::npos;
    if (!Backward) {
        at = vortelle::FindText(haystack, needle, end, MatchCase);
    } else if (start >= needle.size()) {
        // A match that ends where the selection starts, or before.
        at = vortelle::FindLastText(haystack, needle, start - needle.size(), MatchCase);
    }
    if (at == std::u16string_view::npos) {
        SayNotFound(Needle);
        return;
    }
    SendMessageW(memLog, EM_SETSEL, at, at + needle.size());
    SendMessageW(memLog, EM_SCROLLCARET, 0, 0);
}

void TfrmMain::SayNotFound(const std::wstring& Needle) {
    HWND owner = dlgFind != nullptr && IsWindowVisible(dlgFind) ? dlgFind : fWindow;
    const std::wstring text = NotFoundMessage(Needle);
    const std::wstring title = ApplicationTitle();
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
}

} // namespace vortelle

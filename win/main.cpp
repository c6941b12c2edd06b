#include "sysutil/ProcessMemoryGuard.h"
#include "sysutil/Settings.h"
#include "win/ErrorBox.h"
#include "win/uMain.h"

#include <commctrl.h>

// The viewer's entry point. The command line is not read: the View button is
// the one way to a log.
int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int Show) {
    // Before any setting or file is read, and before a log is decrypted.
    vortelle::GuardProcessMemory("vortelle");
    vortelle::InstallDefaultPassphraseSource();
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    std::unique_ptr<vortelle::TfrmMain> frmMain;
    try {
        frmMain = std::make_unique<vortelle::TfrmMain>(Instance);
    } catch (...) {
        vortelle::ShowErrorBox(nullptr, std::current_exception());
        return 1;
    }
    // The main window is unowned: the taskbar button is its own.
    ShowWindow(frmMain->Handle(), Show);
    UpdateWindow(frmMain->Handle());

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!frmMain->PreTranslateMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}

#include "app/Application.h"
#include "app/uMain.h"
#include "sysutil/ProcessMemoryGuard.h"
#include "sysutil/Settings.h"

int main(int argc, char** argv) {
    // Before Qt reads any setting or file, and before a log is decrypted.
    vortelle::GuardProcessMemory("vortelle");
    vortelle::TApplication application(argc, argv);
    vortelle::InstallDefaultPassphraseSource();
    vortelle::TfrmMain frmMain;
    frmMain.show();
    return application.exec();
}

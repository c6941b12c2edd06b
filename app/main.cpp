#include "app/Application.h"
#include "app/uMain.h"
#include "sysutil/Settings.h"

int main(int argc, char** argv) {
    vortelle::TApplication application(argc, argv);
    vortelle::InstallDefaultPassphraseSource();
    vortelle::TfrmMain frmMain;
    frmMain.show();
    return application.exec();
}

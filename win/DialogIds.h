#pragma once

// The ids of the main window's own dialogs and their controls, shared by
// their templates (Dialogs.rc) and the code that runs them. The Find
// dialog's controls have the ids of the system's Find dialog (<dlgs.h>),
// and IDC_REGEX for its Regular expression box, as the Filter dialog's.

#define IDD_FILTER 200
#define IDD_GOTOLINE 201
#define IDD_FIND 202

#define IDC_FILTERTEXT 210
#define IDC_MATCHCASE 211
#define IDC_WHOLEWORD 212
#define IDC_REGEX 213
#define IDC_INVERT 214
#define IDC_LINELABEL 220
#define IDC_LINENUMBER 221

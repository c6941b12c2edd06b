#pragma once

// The ids of the main window's own dialogs and their controls, shared by
// their templates (Dialogs.rc) and the code that runs them. The Find
// dialog's controls have the ids of the system's Find dialog (<dlgs.h>);
// the Filter dialog's match boxes have the same ids as the Find dialog's.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <dlgs.h>

#define IDD_FILTER 200
#define IDD_GOTOLINE 201
#define IDD_FIND 202

#define IDC_FILTERTEXT 210
#define IDC_MATCHCASE chx2
#define IDC_WHOLEWORD chx1
#define IDC_REGEX 213
#define IDC_INVERT 214
#define IDC_MARKEDONLY 215
#define IDC_WHOLEENTRIES 216
#define IDC_CONTEXTLABEL 217
#define IDC_CONTEXTLINES 218
#define IDC_LINELABEL 220
#define IDC_LINENUMBER 221

#pragma once

// The main window's small dialogs, described once for both windows: the find,
// the filter and the go to line dialog are each a labelled text box, options,
// a default button that takes the text, and Cancel. A name is the control's
// (the object name the Qt window gives it); a text carries its mnemonic.

#include "logcore/FilterGroups.h"
#include "logcore/TextMatcher.h"

#include <functional>
#include <span>
#include <string_view>

namespace vortelle {

struct TNamedText {
    std::u16string_view Name{};
    std::u16string_view Text{};
};

// A small number field under the options: its label, its name, and the
// numbers it takes (its value at first the least). None when Name is empty.
struct TNumberField {
    TNamedText Label{};
    std::u16string_view Name{};
    int Least = 0;
    int Most = 0;
};

struct TDialogDesign {
    // The dialog's name and title; the label's name and text (the go to line
    // label is set as the lines are known: GoToLineLabel).
    TNamedText Dialog{};
    TNamedText Label{};
    std::u16string_view EditName{};
    TNamedText Default{};
    // The check boxes, top down. Without any, the label, the text box and the
    // buttons are stacked; else the options are below the text box and the
    // buttons at the right.
    std::span<const TNamedText> Checks{};
    // A "Direction" group of Up and Down (Down checked) beside the options.
    bool Direction = false;
    int EditMinWidth = 0;
    // Only decimal digits may be typed.
    bool DigitsOnly = false;
    // The default button closes the dialog before it takes the text (the
    // find dialog stays open).
    bool DefaultCloses = true;
    // The check box (by name) that lets the default button take an empty
    // text while it is checked; none when empty.
    std::u16string_view EmptyWith{};
    // Under the check boxes.
    TNumberField Number{};
};

// The options' names.
inline constexpr std::u16string_view kMatchCaseName = u"chkMatchCase";
inline constexpr std::u16string_view kWholeWordName = u"chkWholeWord";
inline constexpr std::u16string_view kRegexName = u"chkRegex";
inline constexpr std::u16string_view kInvertName = u"chkInvert";
// The filter's option of marked lines only (with an empty text: every
// marked line).
inline constexpr std::u16string_view kMarkedOnlyName = u"chkMarkedOnly";
// The filter's whole entries, and its lines of context.
inline constexpr std::u16string_view kWholeEntriesName = u"chkWholeEntries";
inline constexpr TNumberField kContextField{{u"lblContext", u"Con&text lines:"},
                                            u"spnContext",
                                            0,
                                            static_cast<int>(TFilterOptions::kMaxContextLines)};
// The Direction group's title and buttons, and Cancel.
inline constexpr std::u16string_view kDirectionTitle = u"Direction";
inline constexpr TNamedText kUpButton{u"rbUp", u"&Up"};
inline constexpr TNamedText kDownButton{u"rbDown", u"&Down"};
inline constexpr TNamedText kCancelButton{u"btnCancel", u"Cancel"};

extern const TDialogDesign kFindDialog;
extern const TDialogDesign kFilterDialog;
extern const TDialogDesign kGoToLineDialog;

// What the find or the filter dialog asks for: Text with the options that
// Checked (by name) says are on.
TFindWhat WhatAsked(std::u16string Text, const std::function<bool(std::u16string_view)>& Checked);
// What the filter dialog asks of the rows around what it keeps: whole
// entries as Checked says, and Context lines (held within the field's range).
TFilterOptions FilterOptionsAsked(const std::function<bool(std::u16string_view)>& Checked,
                                  int Context);

} // namespace vortelle

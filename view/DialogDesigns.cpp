/*
 * Holds the designs of the three dialogs as constant data and turns the state of their check boxes
 * into search options. The option names tie the two halves together: a design lists them for its
 * boxes, and the two functions hand the same constants to Checked to learn which are on.
 */
#include "view/DialogDesigns.h"

#include <algorithm>
#include <utility>

namespace vortelle {

namespace {

// The designs hold a span over these arrays, not a copy, so the arrays need static storage.
constexpr TNamedText kFindChecks[] = {{kMatchCaseName, u"Match &case"},
                                      {kWholeWordName, u"&Whole word"},
                                      {kRegexName, u"Regular e&xpression"}};
constexpr TNamedText kFilterChecks[] = {
    {kMatchCaseName, u"Match &case"},         {kWholeWordName, u"&Whole word"},
    {kRegexName, u"Regular e&xpression"},     {kInvertName, u"Lines that do &not match"},
    {kMarkedOnlyName, u"&Marked lines only"}, {kWholeEntriesName, u"Whole &entries"}};

} // namespace

const TDialogDesign kFindDialog{.Dialog = {u"dlgFind", u"Find"},
                                .Label = {{}, u"Fi&nd what:"},
                                .EditName = u"edtFind",
                                .Default = {u"btnFindNext", u"&Find Next"},
                                .Checks = kFindChecks,
                                .Direction = true,
                                .DefaultCloses = false};

// Direction and DefaultCloses keep their defaults: there is no Up and Down, and the dialog closes
// before its text is taken. EmptyWith has to name one of kFilterChecks.
const TDialogDesign kFilterDialog{.Dialog = {u"dlgFilter", u"Filter"},
                                  .Label = {{}, u"Show &lines with:"},
                                  .EditName = u"edtFilter",
                                  .Default = {u"btnOK", u"OK"},
                                  .Checks = kFilterChecks,
                                  .EditMinWidth = 220,
                                  .EmptyWith = kMarkedOnlyName,
                                  .Number = kContextField};

// With Checks left empty the dialog takes the stacked layout.
const TDialogDesign kGoToLineDialog{.Dialog = {u"dlgGoToLine", u"Go to Line"},
                                    .Label = {u"lblLine", {}},
                                    .EditName = u"edtLine",
                                    .Default = {u"btnGoTo", u"&Go To"}};

// Neither kInvertName nor kMarkedOnlyName is asked for here; a caller that needs them asks Checked
// itself.
TFindWhat WhatAsked(std::u16string Text, const std::function<bool(std::u16string_view)>& Checked) {
    // The values go in by position, so swapped options would still compile.
    return {std::move(Text), Checked(kMatchCaseName), Checked(kWholeWordName), Checked(kRegexName)};
}

TFilterOptions FilterOptionsAsked(const std::function<bool(std::u16string_view)>& Checked,
                                  int Context) {
    // Clamped while still signed: a Context of -3 becomes 0, where a bare cast would make it
    // 4294967293.
    return {Checked(kWholeEntriesName), static_cast<std::uint32_t>(std::clamp(
                                            Context, kContextField.Least, kContextField.Most))};
}

} // namespace vortelle

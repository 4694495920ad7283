// Showing a form set: the display of a form, the keys, the pop-ups, the driver's
// callbacks and the action requests they return.
#pragma once
#include "form_model.h"
#include "screen.h"

namespace browser {

// Shows the form set (its stores loaded) starting at FormId (0: the first form) until
// the user leaves it; *Request is the action the form's driver asked for last (RESET,
// SUBMIT, EXIT) or NONE.
EFI_STATUS RunFormSet(FormSet &Set, EFI_FORM_ID FormId, const Area &Where, EFI_BROWSER_ACTION_REQUEST *Request);

// Reads the form set FormSetGuid (NULL: the first) of a package list, with its driver's
// Config Access and stores. EFI_NOT_FOUND when the list has no such form set.
EFI_STATUS OpenFormSet(EFI_HII_HANDLE Hii, const EFI_GUID *FormSetGuid, FormSet *Out);
// Reads an open form set again when its driver changed its forms package (new opcodes
// between labels), keeping the stores' edit copies and the values of questions without a
// store. EFI_SUCCESS when it was read again; EFI_ALREADY_STARTED when nothing changed.
EFI_STATUS ReloadFormSet(FormSet &Set);

// The form set being shown (the innermost one when references lead into others), for
// BrowserCallback; NULL outside SendForm.
extern FormSet *gActiveFormSet;

}  // namespace browser

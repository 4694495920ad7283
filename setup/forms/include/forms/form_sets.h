// Changing a published form between two labels, and finding published form sets.
// They work through the HII database the support library located (gHiiDatabase).
#pragma once
#include "efi/hii_ifr.h"
#include "forms/opcode_buffer.h"

// Replaces what lies between two labels of a form: StartLabels begins with the start
// label, and its opcodes after the label go in after the form's own start label. With
// EndLabels (whose first opcode is the end label) the form's opcodes between the two
// labels are dropped; without, the form keeps them after the new ones. FormSetGuid
// NULL takes any form set. EFI_NOT_FOUND when no form has the labels.
EFI_STATUS UpdateFormBetweenLabels(EFI_HII_HANDLE HiiHandle, const EFI_GUID *FormSetGuid, EFI_FORM_ID FormId,
                                   const OpcodeBuffer *StartLabels, const OpcodeBuffer *EndLabels);

// Copies of the first FORM_SET opcode of each forms package of a package list, one after
// another, in a new pool buffer.
EFI_STATUS ExportFormSetOpcodes(EFI_HII_HANDLE HiiHandle, UINT8 **Opcodes, UINTN *Size);

// Whether a form set of the list carries ClassGuid among its classes; the first that does
// gives its title, help and GUID (each out-parameter may be NULL).
BOOLEAN FindFormSetByClass(EFI_HII_HANDLE HiiHandle, const EFI_GUID *ClassGuid, EFI_STRING_ID *Title,
                           EFI_STRING_ID *Help, EFI_GUID *FormSetGuid);

// The text of the device path of the list's driver handle, a new pool string, or NULL.
CHAR16 *GetPackageListDevicePathText(EFI_HII_HANDLE HiiHandle);

// Every package list of the database, a NULL-terminated pool array, or NULL.
EFI_HII_HANDLE *ListHiiHandles();

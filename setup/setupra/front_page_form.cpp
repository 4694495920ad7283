// The front page's fixed IFR: the form set, its one form with the nine banner lines, and
// the two labels the content goes between.
#include "base/memory.h"
#include "base/pool.h"
#include "efi/hii_package.h"
#include "forms/opcode_buffer.h"
#include "front_page.h"
#include "setupra_guids.h"

namespace {

#pragma pack(push, 1)
// The class GUID follows the form-set opcode directly, 23 + 16 = 39 bytes, so both are appended as
// one opcode.
struct FormSetWithClass {
  EFI_IFR_FORM_SET FormSet;
  EFI_GUID Class;
};
// A banner line: the form-extension GUID, extension 1.
struct BannerOpcode {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  UINT8 ExtendOpCode;
  EFI_STRING_ID Title;
  UINT16 LineNumber;
  UINT8 Alignment;
};
#pragma pack(pop)
// The structs are appended byte for byte, so padding would shift the fields; the banner adds up as
// 2 + 16 + 1 + 2 + 2 + 1 = 24.
static_assert(sizeof(FormSetWithClass) == 39 && sizeof(BannerOpcode) == 24);

constexpr UINT8 kBannerExtension = 1;
constexpr UINT8 kLeft = 0, kRight = 2;

struct BannerRow {
  EFI_STRING_ID Title;
  UINT16 Line;
  UINT8 Alignment;
};
constexpr BannerRow kBanner[] = {{3, 1, kLeft},  {4, 2, kLeft},   {5, 2, kRight}, {7, 3, kLeft},  {6, 3, kRight},
                                 {14, 4, kLeft}, {15, 4, kRight}, {16, 5, kLeft}, {17, 5, kRight}};

}  // namespace

UINT8 *BuildFrontPageFormsPackage() {
  OpcodeBuffer *buf = NewFormsPackageBuffer();
  if (!buf) return nullptr;
  // Once an append fails, ok stays false, the later appends are skipped and TakeFormsPackage is
  // told of the failure.
  bool ok = true;
  FormSetWithClass set{};
  set.FormSet.Guid = gFrontPageFormSetGuid;
  set.FormSet.FormSetTitle = 2;
  set.FormSet.Help = 2;
  // The low bits of Flags count the class GUIDs behind the opcode, here the one in Class.
  set.FormSet.Flags = 1;
  set.Class = gFrontPageFormSetGuid;
  ok = ok && AppendRawOpcode(buf, &set, EFI_IFR_FORM_SET_OP, sizeof set, 0, TRUE);
  EFI_IFR_FORM form{};
  form.FormId = kFrontPageFormId;
  form.FormTitle = 2;
  ok = ok && AppendRawOpcode(buf, &form, EFI_IFR_FORM_OP, sizeof form, 0, TRUE);
  for (const BannerRow &row : kBanner) {
    BannerOpcode banner{};
    banner.Guid = gFormExtensionGuid;
    banner.ExtendOpCode = kBannerExtension;
    banner.Title = row.Title;
    banner.LineNumber = row.Line;
    banner.Alignment = row.Alignment;
    ok = ok && AppendRawOpcode(buf, &banner, EFI_IFR_GUID_OP, sizeof banner, 0, FALSE);
  }
  ok = ok && CreateLabelOpcode(buf, kFrontPageLabelStart) && CreateLabelOpcode(buf, kFrontPageLabelEnd);
  // These close the form and then the form set, the two opcodes appended with TRUE.
  ok = ok && CreateEndOpcode(buf) && CreateEndOpcode(buf);
  return TakeFormsPackage(buf, ok);
}

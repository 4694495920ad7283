// Arbitrary database images through the loader and every token operation. Input: a
// 16-bit little-endian length L, L bytes of PEI image (none when L is 0), then the DXE
// section. The images must be refused or served without a read outside their bytes.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/globals.h"
#include "config_database.h"
#include "database_sources.h"
#include "efi_test/boot_services_fake.h"
#include "protocol_instances.h"
#include "token_access.h"

namespace {

// The firmware services the database calls: the shared pool and TPL, one variable store.
std::map<std::pair<std::u16string, std::string>, std::vector<uint8_t>> gVariables;

std::pair<std::u16string, std::string> Key(const CHAR16 *name, const EFI_GUID *guid) {
  return {name, std::string(reinterpret_cast<const char *>(guid), sizeof(*guid))};
}
EFI_STATUS EFIAPI FuzzGetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                                  VOID *data) {
  auto found = gVariables.find(Key(name, guid));
  if (found == gVariables.end()) return EFI_NOT_FOUND;
  if (*size < found->second.size()) {
    *size = found->second.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(data, found->second.data(), found->second.size());
  *size = found->second.size();
  if (attributes) *attributes = 3;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FuzzSetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32, UINTN size, const VOID *data) {
  const auto *bytes = static_cast<const uint8_t *>(data);
  gVariables[Key(name, guid)] = std::vector<uint8_t>(bytes, bytes + size);
  return EFI_SUCCESS;
}

EFI_RUNTIME_SERVICES gRuntime;

void InstallFakes() {
  // Untracked, so that a block an input leaks is left for the leak checker to find; a
  // firmware's pool is not endless: an image that asks for more is refused by allocation.
  efitest::BootServicesFake::Install({.TrackBlocks = false, .PoolLimit = 16 << 20});
  gRuntime.GetVariable = FuzzGetVariable;
  gRuntime.SetVariable = FuzzSetVariable;
  efitest::BootServicesFake::System().RuntimeServices = &gRuntime;
  gRT = &gRuntime;
}

// VPD values live at addresses the image names: reading them is the token's purpose and
// outside what the loader can check, so the harness leaves those reads out.
bool IsVpd(UINTN number) {
  knobstore::ImageToken token{};
  knobstore::ResolvedToken resolved{};
  return knobstore::TokenOf(number, &token) && knobstore::ResolveForSku(token, knobstore::CurrentSku(), &resolved) &&
         resolved.Word.Type() == knobstore::TokenType::Vpd;
}

VOID EFIAPI NoteSet(const EFI_GUID *, UINTN, VOID *, UINTN) {}

void Exercise(UINT8 selector) {
  PcdTokenProtocol &pcd = knobstore::gPcdTokenProtocol;
  GetPcdInfoProtocol &info = knobstore::gGetPcdInfoProtocol;
  const UINTN last = knobstore::gConfigDatabase.TotalCount + 1;
  for (UINTN n = 0; n <= last && n < 64; ++n) {
    if (!IsVpd(n)) {
      pcd.Get8ByNumber(n);
      pcd.Get16ByNumber(n);
      pcd.Get32ByNumber(n);
      pcd.Get64ByNumber(n);
      pcd.GetBoolByNumber(n);
    }
    pcd.GetPtrByNumber(n);
    pcd.GetSizeByNumber(n);
    EFI_PCD_INFO pcdInfo{};
    if (info.GetInfoByNumber(n, &pcdInfo) == EFI_SUCCESS) FreePool(pcdInfo.PcdName);
    pcd.CallbackOnSet(nullptr, n, NoteSet);
    pcd.Set8ByNumber(n, selector);
    pcd.Set16ByNumber(n, selector);
    pcd.Set32ByNumber(n, selector);
    pcd.Set64ByNumber(n, selector);
    UINT8 buffer[32];
    std::memset(buffer, selector, sizeof buffer);
    UINTN size = selector % sizeof buffer;
    pcd.SetPtrByNumber(n, &size, buffer);
    pcd.CancelCallback(nullptr, n, NoteSet);
  }
  // Every token space and its ex tokens.
  const EFI_GUID *space = nullptr;
  for (int spaces = 0; spaces < 16 && pcd.GetNextTokenSpace(&space) == EFI_SUCCESS; ++spaces) {
    UINTN ex = 0;
    for (int tokens = 0; tokens < 64 && pcd.GetNextToken(space, &ex) == EFI_SUCCESS; ++tokens) {
      if (!IsVpd(knobstore::ExTokenToLocal(space, ex))) pcd.Get64(space, ex);
      pcd.GetPtr(space, ex);
      pcd.Set32(space, ex, selector);
      EFI_PCD_INFO pcdInfo{};
      if (info.GetInfo(space, ex, &pcdInfo) == EFI_SUCCESS) FreePool(pcdInfo.PcdName);
    }
  }
  UINTN n = 0;
  for (int tokens = 0; tokens < 128 && pcd.GetNextToken(nullptr, &n) == EFI_SUCCESS; ++tokens) pcd.GetSizeByNumber(n);
  pcd.SetSku(selector);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  InstallFakes();
  gVariables.clear();
  const size_t peiSize = data[0] | data[1] << 8;
  if (2 + peiSize > size) return 0;
  // Own copies of exactly the given size, so any read past them is caught.
  std::vector<uint8_t> pei(data + 2, data + 2 + peiSize);
  std::vector<uint8_t> dxe(data + 2 + peiSize, data + size);
  UINT8 *copy = nullptr;
  if (EFI_ERROR(knobstore::CopyDxeDatabase(dxe.data(), dxe.size(), &copy))) return 0;
  if (EFI_ERROR(knobstore::PrepareConfigDatabase(copy, pei.empty() ? nullptr : pei.data(), pei.size()))) return 0;
  Exercise(size > 2 ? data[2] : 0);
  knobstore::ReleaseConfigDatabase();
  return 0;
}

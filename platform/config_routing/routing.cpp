// Routing: each part of a multi-part string goes to the Config Access protocol on the
// handle whose device path is the part's PATH.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "config_routing.h"
#include "config_text.h"
#include "efi/protocol/hii_config_access.h"
#include "support/device_path.h"

namespace config {

namespace {

// Turns the PATH digits into a device path and looks through the handles that carry Config Access
// for one whose own path has the same bytes. Null covers a malformed PATH, lack of memory and no
// match alike, so ForEachPart reports EFI_NOT_FOUND for each of them.
EFI_HII_CONFIG_ACCESS_PROTOCOL *FindConfigAccess(const Header &Head) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(HeaderDevicePath(Head));
  if (!path) return nullptr;
  const UINTN size = GetDevicePathSize(path.Get());
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiHiiConfigAccessProtocolGuid, nullptr, &count,
                                        handles.Receive())))
    return nullptr;
  for (UINTN i = 0; i < count; ++i) {
    const EFI_DEVICE_PATH_PROTOCOL *own = GetHandleDevicePath(handles[i]);
    // Sizes are compared first so that CompareMem does not run past the shorter path.
    if (!own || GetDevicePathSize(own) != size || CompareMem(own, path.Get(), size) != 0) continue;
    VOID *access = nullptr;
    if (gBS->HandleProtocol(handles[i], &gEfiHiiConfigAccessProtocolGuid, &access) == EFI_SUCCESS)
      return static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(access);
  }
  return nullptr;
}

// A NUL-terminated pool copy of [Start, End).
CHAR16 *CopyPart(const Section &Part) {
  const UINTN length = static_cast<UINTN>(Part.End - Part.Start);
  auto *copy = static_cast<CHAR16 *>(AllocatePool((length + 1) * sizeof(CHAR16)));
  if (!copy) return nullptr;
  CopyMem(copy, Part.Start, length * sizeof(CHAR16));
  copy[length] = 0;
  return copy;
}

// Where a driver's progress inside its copy of a part lies in the caller's string.
const CHAR16 *MapProgress(const Section &Part, const CHAR16 *Copy, const CHAR16 *DriverProgress) {
  const UINTN length = static_cast<UINTN>(Part.End - Part.Start);
  // A pointer outside the copy cannot be mapped and counts as no progress. The copy's NUL still
  // belongs to it, so a driver that got to the end maps to Part.End; offset 12 in the copy is
  // offset 12 in the part.
  if (DriverProgress < Copy || DriverProgress > Copy + length) return Part.Start;
  return Part.Start + (DriverProgress - Copy);
}

// Runs Work on each part of Text in turn, stopping at the first failure, whose place
// Work or the walk leaves in *Progress.
template <typename Work>
EFI_STATUS ForEachPart(const CHAR16 *Text, const CHAR16 **Progress, Work work) {
  const CHAR16 *at = Text;
  // Parts handled before a failure are not undone: with three parts and a failure in the second,
  // the first driver has already done its work and the third is not called.
  while (*at) {
    const Section part = SectionAt(at);
    Header header;
    *Progress = at;
    if (!ReadHeader(part, &header)) return EFI_INVALID_PARAMETER;
    EFI_HII_CONFIG_ACCESS_PROTOCOL *access = FindConfigAccess(header);
    if (!access) return EFI_NOT_FOUND;
    // The driver gets a string that ends with its own part, whereas the caller's text is const and
    // may run on into the next one.
    PoolPtr<CHAR16> copy(CopyPart(part));
    if (!copy) return EFI_OUT_OF_RESOURCES;
    // Preset to the start, so a driver that fails without setting it is reported at the beginning
    // of its part.
    const CHAR16 *driver_progress = copy.Get();
    EFI_STATUS status = work(access, copy.Get(), &driver_progress);
    if (EFI_ERROR(status)) {
      *Progress = MapProgress(part, copy.Get(), driver_progress);
      return status;
    }
    at = part.End;
    // The '&' joins two parts; the next must start right at GUID= for ReadHeader to accept it.
    if (*at == u'&') ++at;
  }
  *Progress = at;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *Request,
                                const CHAR16 **Progress, EFI_STRING *Results) {
  if (!Progress || !Results) return EFI_INVALID_PARAMETER;
  *Progress = Request;
  *Results = nullptr;
  if (!Request || !*Request) return EFI_INVALID_PARAMETER;
  TextBuilder out;
  EFI_STATUS status = ForEachPart(Request, Progress, [&](EFI_HII_CONFIG_ACCESS_PROTOCOL *access, const CHAR16 *part,
                                                         const CHAR16 **driver_progress) {
    EFI_STRING results = nullptr;
    EFI_STATUS extracted = access->ExtractConfig(access, part, driver_progress, &results);
    if (EFI_ERROR(extracted)) return extracted;
    if (results && *results) {
      // The separator goes between non-empty results, so a driver that returns nothing leaves no
      // stray '&'.
      if (out.Length() > 0) out.Add(u"&");
      out.Add(results);
    }
    FreePool(results);
    // Checked per part so that a failed addition ends the walk before more drivers are asked.
    return out.Failed() ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  });
  // The text gathered so far goes away with out, and *Results stays null.
  if (EFI_ERROR(status)) return status;
  *Results = out.Take();
  return *Results ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *Configuration,
                              const CHAR16 **Progress) {
  if (!Progress) return EFI_INVALID_PARAMETER;
  *Progress = Configuration;
  if (!Configuration || !*Configuration) return EFI_INVALID_PARAMETER;
  return ForEachPart(Configuration, Progress,
                     [](EFI_HII_CONFIG_ACCESS_PROTOCOL *access, const CHAR16 *part, const CHAR16 **driver_progress) {
                       return access->RouteConfig(access, part, driver_progress);
                     });
}

EFI_STATUS EFIAPI ExportConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, EFI_STRING *Results) {
  if (!Results) return EFI_INVALID_PARAMETER;
  *Results = nullptr;
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  TextBuilder out;
  if (gBS->LocateHandleBuffer(ByProtocol, &gEfiHiiConfigAccessProtocolGuid, nullptr, &count, handles.Receive()) ==
      EFI_SUCCESS) {
    for (UINTN i = 0; i < count; ++i) {
      VOID *interface = nullptr;
      if (gBS->HandleProtocol(handles[i], &gEfiHiiConfigAccessProtocolGuid, &interface) != EFI_SUCCESS) continue;
      auto *access = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(interface);
      // A driver asked for no part in particular gives all of its configuration.
      const CHAR16 *progress = nullptr;
      EFI_STRING results = nullptr;
      // One driver's failure does not spoil the export: it is left out and the loop goes on. With
      // no driver at all the result is an empty string and success.
      if (EFI_ERROR(access->ExtractConfig(access, nullptr, &progress, &results)) || !results) continue;
      if (*results) {
        if (out.Length() > 0) out.Add(u"&");
        out.Add(results);
      }
      FreePool(results);
    }
  }
  *Results = out.Take();
  return *Results ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// The initialiser goes by position, so the order here has to follow the protocol's member order.
EFI_HII_CONFIG_ROUTING_PROTOCOL gConfigRouting = {ExtractConfig, ExportConfig, RouteConfig,
                                                  BlockToConfig, ConfigToBlock, GetAltConfig};

}  // namespace config

// The HII services the helpers of this image go through.
#include "base/globals.h"
#include "support/hii.h"

EFI_HII_DATABASE_PROTOCOL *gHiiDatabase = nullptr;
EFI_HII_STRING_PROTOCOL *gHiiString = nullptr;
EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting = nullptr;
EFI_HII_FONT_PROTOCOL *gHiiFont = nullptr;
EFI_HII_IMAGE_PROTOCOL *gHiiImage = nullptr;

namespace {

template <typename Interface>
VOID Locate(const EFI_GUID &Guid, Interface **Pointer) {
  VOID *interface = nullptr;
  // A failed lookup stores null, replacing any earlier pointer, so a global is either usable or
  // null.
  if (gBS->LocateProtocol(&Guid, nullptr, &interface) != EFI_SUCCESS) interface = nullptr;
  *Pointer = static_cast<Interface *>(interface);
}

}  // namespace

EFI_STATUS LocateHiiServices() {
  if (!gBS) return EFI_NOT_FOUND;
  Locate(gEfiHiiDatabaseProtocolGuid, &gHiiDatabase);
  Locate(gEfiHiiStringProtocolGuid, &gHiiString);
  Locate(gEfiHiiConfigRoutingProtocolGuid, &gHiiConfigRouting);
  Locate(gEfiHiiFontProtocolGuid, &gHiiFont);
  Locate(gEfiHiiImageProtocolGuid, &gHiiImage);
  // Only the database and string services are required. The routing, font and image pointers may
  // still be null after success, so test them before use.
  return gHiiDatabase && gHiiString ? EFI_SUCCESS : EFI_NOT_FOUND;
}

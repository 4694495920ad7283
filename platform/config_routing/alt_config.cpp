// One configuration out of a response that carries the current values and their
// alternatives (defaults): sections "GUID=..&NAME=..&PATH=..[&ALTCFG=nnnn]&body".
#include "config_routing.h"
#include "config_text.h"

namespace config {

// Walks the response section by section and returns a copy of the first one whose header matches
// and whose kind is wanted: current values when AltCfgId is null, otherwise the alternative with
// that id. A malformed section met on the way ends the search with EFI_INVALID_PARAMETER. The
// caller owns the returned string.
EFI_STATUS EFIAPI GetAltConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigResp,
                               const EFI_GUID *Guid, const CHAR16 *Name, const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                               const UINT16 *AltCfgId, EFI_STRING *AltCfgResp) {
  if (!ConfigResp || !AltCfgResp) return EFI_INVALID_PARAMETER;
  *AltCfgResp = nullptr;
  for (const CHAR16 *at = ConfigResp; *at;) {
    const Section part = SectionAt(at);
    Header header;
    if (!ReadHeader(part, &header)) return EFI_INVALID_PARAMETER;
    const CHAR16 *body = header.After;
    bool alternative = false;
    UINT64 id = 0;
    if (StartsWith(body, part.End, u"&ALTCFG=")) {
      const UINTN digits = HexDigits(body + 8, part.End);
      // The id must be exactly four digits: for "&ALTCFG=0001&X=1" body moves 8 + 4 characters on
      // and stops at "&X=1".
      if (digits != 4) return EFI_INVALID_PARAMETER;
      HexNumber(body + 8, digits, &id);
      alternative = true;
      body += 8 + digits;
      if (body != part.End && *body != u'&') return EFI_INVALID_PARAMETER;
    }
    const bool wanted = AltCfgId ? (alternative && id == *AltCfgId) : !alternative;
    if (wanted && HeaderMatches(header, Guid, Name, DevicePath)) {
      TextBuilder out;
      // Header and body are added separately, which leaves the ALTCFG part between them out of the
      // result.
      out.Add(part.Start, static_cast<UINTN>(header.After - part.Start));
      out.Add(body, static_cast<UINTN>(part.End - body));
      *AltCfgResp = out.Take();
      return *AltCfgResp ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
    }
    at = part.End;
    if (*at == u'&') ++at;
  }
  return EFI_NOT_FOUND;
}

}  // namespace config

// The bcfg command set registers itself: it publishes its package and registers "bcfg"
// with the profile the constructor list hands it.
#include "BcfgCommandStrings.h"
#include "base/globals.h"
#include "bcfg_command.h"
#include "shell/command_registration.h"
#include "shell/command_set.h"
#include "support/hii.h"

EFI_HII_HANDLE gBcfgHiiHandle;

namespace {

constexpr EFI_GUID BcfgPackageListGuid =
    EFI_GUID_INIT(0x5f5f605d, 0x1583, 0x4a2d, 0xa6, 0xb2, 0xeb, 0x12, 0xda, 0xb4, 0xa2, 0xb6);

const CHAR16 *EFIAPI BcfgSetHelpFileName() { return u"ShellCommands"; }

EFI_STATUS InitBcfgCommandSet(const CHAR16 *ProfileName) {
  gBcfgHiiHandle = PublishPackageList(&BcfgPackageListGuid, gImageHandle, BcfgCommandStrings, nullptr);
  if (gBcfgHiiHandle == nullptr) return EFI_DEVICE_ERROR;
  // bcfg leaves "lasterror" alone.
  return AddCommandEntry(u"bcfg", BcfgCommandMain, BcfgSetHelpFileName, 0, ProfileName, FALSE, gBcfgHiiHandle,
                         BcfgToken::BcfgHelp);
}

}  // namespace

extern const CommandSetContents gBcfgCommandSet = {
    BcfgCommandStrings,
    &gBcfgHiiHandle,
    // Registered by InitBcfgCommandSet, not from a table.
    Span<const CommandSetCommand>(),
    InitBcfgCommandSet,
};

// The constructor list: the HII services, the command support's lists, then every
// command set's string package, commands and built-in aliases.
#include "base/globals.h"
#include "base/string.h"
#include "registration/command_set_table.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/mapping_list.h"
#include "shell/shell_info.h"
#include "startup/startup_steps.h"
#include "support/hii.h"

namespace {

VOID RegisterAliases(const CommandSetRow &Set) {
  for (const BuiltinAliasRow &alias : Set.Aliases) AddBuiltinAlias(alias.Command, alias.Alias);
}

VOID RegisterCommands(const CommandSetRow &Set, EFI_HII_HANDLE Handle) {
  for (const CommandSetCommand &command : Set.Contents->Commands) {
    UINT32 level = command.MinSupportLevel != 0 ? command.MinSupportLevel : Set.MinSupportLevel;
    // A command that cannot register (a duplicate, too high a level) leaves the rest alone.
    AddCommandEntry(command.Name, command.Handler, Set.HelpFileName, level, Set.Profile, command.ChangesLastError,
                    Handle, command.HelpToken);
  }
}

// A set registering itself (bcfg) is asked with its profile, then with the other one
// when that published no package.
VOID RegisterSelfRegisteringSet(const CommandSetRow &Set) {
  Set.Contents->Register(Set.Profile);
  if (*Set.Contents->HiiHandle == nullptr && Set.FallbackProfile != nullptr) Set.Contents->Register(Set.FallbackProfile);
}

}  // namespace

VOID ConstructorList() {
  LocateHiiServices();
  gClient = ClientBinding{};
  InitializeListHead(&gMappings);
  gCurrentMap = nullptr;
  ResetCommandSupport();
  if (gCommandSupport.Collation == nullptr) BindCollation();

  for (const CommandSetRow &set : CommandSetTable()) {
    // A set without a library has no contents; its aliases stand all the same.
    if (set.Contents == nullptr) {
      RegisterAliases(set);
      continue;
    }
    if (set.Contents->Register != nullptr) {
      RegisterSelfRegisteringSet(set);
      RegisterAliases(set);
      continue;
    }
    EFI_HII_HANDLE handle = PublishPackageList(&set.PackageListGuid, gImageHandle, set.Contents->StringPackage, nullptr);
    if (set.Contents->HiiHandle != nullptr) *set.Contents->HiiHandle = handle;
    if (handle == nullptr) continue;  // a set without its strings registers nothing
    RegisterCommands(set, handle);
    RegisterAliases(set);
  }
}

VOID WithdrawCommandSets() {
  for (const CommandSetRow &set : CommandSetTable()) {
    if (set.Contents == nullptr || set.Contents->HiiHandle == nullptr || *set.Contents->HiiHandle == nullptr) continue;
    WithdrawPackageList(*set.Contents->HiiHandle);
    *set.Contents->HiiHandle = nullptr;
  }
}

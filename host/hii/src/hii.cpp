/*
 * Exposes the HII database and string services as UEFI protocols. InstallHii builds one Impl
 * holding the services and both protocol tables, fills the tables with the free functions below
 * and publishes them on a new handle. A call from an image carries just the protocol pointer,
 * which From turns back into the Impl so that the function can forward its arguments to the
 * matching service. The Hii object owns the Impl, and destroying it withdraws the protocols before
 * the memory goes.
 */
#include "host/hii.h"

#include <cstddef>

#include "database.h"
#include "string_service.h"

namespace host {

// The state behind both protocols. The tables are published by address, so an Impl must stay where
// it was allocated; the owning unique_ptr moves around it without moving it.
struct Hii::Impl {
  explicit Impl(Core &core) : core(core), database(core), strings(database) {}

  // Both protocol records sit in this record; each member reaches it by a fixed offset.
  struct Protocols {
    EFI_HII_DATABASE_PROTOCOL database;
    EFI_HII_STRING_PROTOCOL string;
    // Set by InstallHii before the tables are published; without it From would have no way back to
    // the Impl.
    Impl *owner;
  };

  // Steps from the protocol to the enclosing record and follows owner. This must be a pointer to a
  // table inside Protocols, because a copy of the table elsewhere would have no owner behind it.
  static Impl &From(const EFI_HII_DATABASE_PROTOCOL *This) {
    return *reinterpret_cast<const Protocols *>(reinterpret_cast<const char *>(This) -
                                                offsetof(Protocols, database))
                ->owner;
  }
  // The string table lies behind the eleven function pointers of the database table, so with
  // 8-byte pointers this steps back 88 bytes.
  static Impl &From(const EFI_HII_STRING_PROTOCOL *This) {
    return *reinterpret_cast<const Protocols *>(reinterpret_cast<const char *>(This) - offsetof(Protocols, string))
                ->owner;
  }

  Core &core;
  // Declared before strings, which is constructed from it: members are initialised in declaration
  // order and destroyed in reverse.
  hii::Database database;
  hii::StringService strings;
  Protocols protocols{};
  // Null asks the boot services to create a handle at installation.
  EFI_HANDLE handle = nullptr;
};

namespace {

using Impl = Hii::Impl;

// This and the functions after it adapt the UEFI calling convention to C++ methods. They check
// nothing themselves; argument checks and status codes come from the service called.
EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL *This, const EFI_HII_PACKAGE_LIST_HEADER *PackageList,
                                 EFI_HANDLE DriverHandle, EFI_HII_HANDLE *Handle) {
  return Impl::From(This).database.NewPackageList(PackageList, DriverHandle, Handle);
}
EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle) {
  return Impl::From(This).database.RemovePackageList(Handle);
}
EFI_STATUS EFIAPI UpdatePackageList(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                    const EFI_HII_PACKAGE_LIST_HEADER *PackageList) {
  return Impl::From(This).database.UpdatePackageList(Handle, PackageList);
}
EFI_STATUS EFIAPI ListPackageLists(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                   const EFI_GUID *PackageGuid, UINTN *HandleBufferLength, EFI_HII_HANDLE *Handle) {
  return Impl::From(This).database.ListPackageLists(PackageType, PackageGuid, HandleBufferLength, Handle);
}
EFI_STATUS EFIAPI ExportPackageLists(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle, UINTN *BufferSize,
                                     EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  return Impl::From(This).database.ExportPackageLists(Handle, BufferSize, Buffer);
}
EFI_STATUS EFIAPI RegisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                        const EFI_GUID *PackageGuid, EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                        EFI_HII_DATABASE_NOTIFY_TYPE NotifyType, EFI_HANDLE *NotifyHandle) {
  return Impl::From(This).database.RegisterPackageNotify(PackageType, PackageGuid, PackageNotifyFn, NotifyType,
                                                         NotifyHandle);
}
EFI_STATUS EFIAPI UnregisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HANDLE NotificationHandle) {
  return Impl::From(This).database.UnregisterPackageNotify(NotificationHandle);
}
EFI_STATUS EFIAPI FindKeyboardLayouts(const EFI_HII_DATABASE_PROTOCOL *This, UINT16 *KeyGuidBufferLength,
                                      EFI_GUID *KeyGuidBuffer) {
  return Impl::From(This).database.FindKeyboardLayouts(KeyGuidBufferLength, KeyGuidBuffer);
}
EFI_STATUS EFIAPI GetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL *This, const EFI_GUID *KeyGuid,
                                    UINT16 *KeyboardLayoutLength, EFI_HII_KEYBOARD_LAYOUT *KeyboardLayout) {
  return Impl::From(This).database.GetKeyboardLayout(KeyGuid, KeyboardLayoutLength, KeyboardLayout);
}
EFI_STATUS EFIAPI SetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL *This, const EFI_GUID *KeyGuid) {
  return Impl::From(This).database.SetKeyboardLayout(KeyGuid);
}
EFI_STATUS EFIAPI GetPackageListHandle(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE PackageListHandle,
                                       EFI_HANDLE *DriverHandle) {
  return Impl::From(This).database.GetPackageListHandle(PackageListHandle, DriverHandle);
}

// From here on the functions take the string protocol, so the overload of From for that table is
// chosen and the call goes to strings instead of database.
EFI_STATUS EFIAPI NewString(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_STRING_ID *StringId,
                            const CHAR8 *Language, const CHAR16 *LanguageName, const CHAR16 *String,
                            const EFI_FONT_INFO *StringFontInfo) {
  return Impl::From(This).strings.NewString(PackageList, StringId, Language, LanguageName, String, StringFontInfo);
}
// Language comes before the package list here, unlike in NewString and SetString, and the order is
// kept when forwarding.
EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL *This, const CHAR8 *Language, EFI_HII_HANDLE PackageList,
                            EFI_STRING_ID StringId, EFI_STRING String, UINTN *StringSize,
                            EFI_FONT_INFO **StringFontInfo) {
  return Impl::From(This).strings.GetString(Language, PackageList, StringId, String, StringSize, StringFontInfo);
}
EFI_STATUS EFIAPI SetString(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                            const CHAR8 *Language, const CHAR16 *String, const EFI_FONT_INFO *StringFontInfo) {
  return Impl::From(This).strings.SetString(PackageList, StringId, Language, String, StringFontInfo);
}
EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, CHAR8 *Languages,
                               UINTN *LanguagesSize) {
  return Impl::From(This).strings.GetLanguages(PackageList, Languages, LanguagesSize);
}
EFI_STATUS EFIAPI GetSecondaryLanguages(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                        const CHAR8 *PrimaryLanguage, CHAR8 *SecondaryLanguages,
                                        UINTN *SecondaryLanguagesSize) {
  return Impl::From(This).strings.GetSecondaryLanguages(PackageList, PrimaryLanguage, SecondaryLanguages,
                                                        SecondaryLanguagesSize);
}

}  // namespace

Hii::Hii(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The body runs before impl_ is destroyed, so the tables are still valid memory while they are
// being withdrawn.
Hii::~Hii() {
  // The arguments are pairs of GUID and interface ended by a null, and must name the same
  // interfaces that were installed.
  impl_->core.BootServices()->UninstallMultipleProtocolInterfaces(
      impl_->handle, &gEfiHiiDatabaseProtocolGuid, &impl_->protocols.database, &gEfiHiiStringProtocolGuid,
      &impl_->protocols.string, nullptr);
}

EFI_HANDLE Hii::handle() const { return impl_->handle; }
// This pointer and the one from String lead into the Impl and are valid as long as the Hii object
// lives.
EFI_HII_DATABASE_PROTOCOL *Hii::Database() { return &impl_->protocols.database; }
EFI_HII_STRING_PROTOCOL *Hii::String() { return &impl_->protocols.string; }

// Prepares the tables completely before publishing them, since other code may call through them as
// soon as they are installed. On an early return the unique_ptr frees the Impl.
std::unique_ptr<Hii> InstallHii(Core &core) {
  auto impl = std::make_unique<Impl>(core);
  // Filled by position, so the order here must follow the members of the protocol structure.
  impl->protocols.database = {NewPackageList,      RemovePackageList,     UpdatePackageList,   ListPackageLists,
                              ExportPackageLists,  RegisterPackageNotify, UnregisterPackageNotify,
                              FindKeyboardLayouts, GetKeyboardLayout,     SetKeyboardLayout,   GetPackageListHandle};
  impl->protocols.string = {NewString, GetString, SetString, GetLanguages, GetSecondaryLanguages};
  impl->protocols.owner = impl.get();

  // One HII database per platform.
  EFI_BOOT_SERVICES *bs = core.BootServices();
  VOID *existing = nullptr;
  // Checked by protocol rather than by handle, so a database installed by other code on another
  // handle also counts.
  if (bs->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, &existing) == EFI_SUCCESS) return nullptr;
  // Installs both protocols or neither: if one fails, the boot services take back the other, so no
  // published pointer is left when the Impl is freed.
  if (bs->InstallMultipleProtocolInterfaces(&impl->handle, &gEfiHiiDatabaseProtocolGuid, &impl->protocols.database,
                                            &gEfiHiiStringProtocolGuid, &impl->protocols.string,
                                            nullptr) != EFI_SUCCESS)
    return nullptr;
  // The constructor is private and open to this friend, but not to std::make_unique, hence the
  // plain new.
  return std::unique_ptr<Hii>(new Hii(std::move(impl)));
}

}  // namespace host

// drvcfg's HII form: package lists exported to a file and imported from one. A file is
// one or more package lists as ExportPackageLists writes them; every length in it is
// checked before the file is used.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "driver_command.h"
#include "driver_configuration.h"
#include "efi/hii_package.h"
#include "efi/protocol/file.h"
#include "efi/protocol/hii_config_access.h"
#include "shell/client_files.h"
#include "shell/handle_info.h"
#include "shell/mappings.h"
#include "support/device_path.h"
#include "support/device_path_text.h"

namespace {

// A package header is one 32-bit value: the size in the low 24 bits and the type in the high 8.
constexpr UINT32 PackageHeaderSize = 4;

// Reads byte by byte because packages can start at any alignment. The order is little-endian: 78
// 56 34 12 gives 0x12345678. Each byte is widened before its shift, so the top one cannot overflow
// a signed int.
UINT32 ReadUint32(const UINT8 *Bytes) {
  return static_cast<UINT32>(Bytes[0]) | static_cast<UINT32>(Bytes[1]) << 8 | static_cast<UINT32>(Bytes[2]) << 16 |
         static_cast<UINT32>(Bytes[3]) << 24;
}

// The length of the package list at Bytes when every package in it fits (and a device
// path in a device-path package is well formed); 0 otherwise.
UINT32 CheckedListLength(const UINT8 *Bytes, UINTN Remaining) {
  // The length field lies behind the GUID, so a whole header must be there before it is read.
  if (Remaining < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return 0;
  UINT32 length = ReadUint32(Bytes + sizeof(EFI_GUID));
  // The length counts the header itself, so a smaller value is malformed.
  if (length < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || length > Remaining) return 0;
  UINTN offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (offset < length) {
    // Subtracting from length cannot wrap, because offset is below it here.
    if (length - offset < PackageHeaderSize) return 0;
    UINT32 header = ReadUint32(Bytes + offset);
    UINT32 size = header & 0xFFFFFF;
    UINT8 type = static_cast<UINT8>(header >> 24);
    // The size includes the package header. A size of 0 would otherwise keep the loop on the same
    // package forever.
    if (size < PackageHeaderSize || size > length - offset) return 0;
    if (type == EFI_HII_PACKAGE_DEVICE_PATH &&
        !CheckDevicePathLengths(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes + offset + PackageHeaderSize),
                                size - PackageHeaderSize))
      return 0;
    offset += size;
    // Packages after the end package are not looked at, yet their bytes count in the returned
    // length.
    if (type == EFI_HII_PACKAGE_END) break;
  }
  return length;
}

// Calls Visit for each device-path package of a checked package list.
template <typename Visitor>
VOID ForEachDevicePath(const UINT8 *List, UINT32 Length, Visitor Visit) {
  UINTN offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  // A length of 0, the mark of a failed check, ends the loop before anything is read, because
  // offset starts behind the list header.
  while (offset + PackageHeaderSize <= Length) {
    UINT32 header = ReadUint32(List + offset);
    UINT32 size = header & 0xFFFFFF;
    UINT8 type = static_cast<UINT8>(header >> 24);
    if (size < PackageHeaderSize) return;
    // Visit returns FALSE to stop the walk and TRUE to go on to the next package.
    if (type == EFI_HII_PACKAGE_DEVICE_PATH &&
        !Visit(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(List + offset + PackageHeaderSize)))
      return;
    if (type == EFI_HII_PACKAGE_END) return;
    offset += size;
  }
}

EFI_HII_DATABASE_PROTOCOL *LocateDatabase() {
  EFI_HII_DATABASE_PROTOCOL *database = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(const_cast<EFI_GUID *>(&gEfiHiiDatabaseProtocolGuid), nullptr,
                                    reinterpret_cast<VOID **>(&database))))
    return nullptr;
  return database;
}

// The export of one package list (every one for null) into a new pool buffer.
EFI_STATUS ExportLists(EFI_HII_DATABASE_PROTOCOL *Database, EFI_HII_HANDLE Handle, UINT8 **Buffer, UINTN *Size) {
  *Buffer = nullptr;
  *Size = 0;
  // The first call passes no buffer and only asks for the size, so EFI_BUFFER_TOO_SMALL is the
  // good answer here. Success would mean there is nothing to export.
  EFI_STATUS status = Database->ExportPackageLists(Database, Handle, Size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  *Buffer = static_cast<UINT8 *>(AllocateZeroPool(*Size));
  if (*Buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  status =
      Database->ExportPackageLists(Database, Handle, Size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(*Buffer));
  // The caller owns the buffer only on success; on failure it gets null.
  if (EFI_ERROR(status)) {
    FreePool(*Buffer);
    *Buffer = nullptr;
  }
  return status;
}

VOID PrintMissingDatabase() {
  DriverKit::Print(DrvToken::ProtocolRequired, u"drvcfg", u"EfiHiiDatabaseProtocol", &gEfiHiiDatabaseProtocolGuid);
}

}  // namespace

// Exports each package list that has a device-path package and compares those paths with Path as
// text. The first match wins; without one, HiiHandle is left unchanged.
EFI_STATUS FindHiiHandleByDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path, EFI_HII_HANDLE *HiiHandle,
                                     EFI_HII_DATABASE_PROTOCOL *Database) {
  if (Path == nullptr || HiiHandle == nullptr || Database == nullptr) return EFI_INVALID_PARAMETER;
  UINTN size = 0;
  EFI_STATUS status = Database->ListPackageLists(Database, EFI_HII_PACKAGE_DEVICE_PATH, nullptr, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  PoolPtr<EFI_HII_HANDLE> handles(static_cast<EFI_HII_HANDLE *>(AllocateZeroPool(size)));
  if (!handles) return EFI_OUT_OF_RESOURCES;
  status = Database->ListPackageLists(Database, EFI_HII_PACKAGE_DEVICE_PATH, nullptr, &size, handles.Get());
  if (EFI_ERROR(status)) return status;
  // size is in bytes: 24 bytes hold 3 handles on a 64-bit platform.
  for (UINTN i = 0; i < size / sizeof(EFI_HII_HANDLE); ++i) {
    UINT8 *exported = nullptr;
    UINTN length = 0;
    // One list that cannot be exported does not end the search.
    if (EFI_ERROR(ExportLists(Database, handles[i], &exported, &length))) continue;
    PoolPtr<UINT8> list(exported);
    // A malformed list gives 0 here, so the walk below visits nothing and the search moves on.
    UINT32 checked = CheckedListLength(list.Get(), length);
    BOOLEAN found = FALSE;
    ForEachDevicePath(list.Get(), checked, [&](const EFI_DEVICE_PATH_PROTOCOL *Package) {
      found = CompareDevicePathsByText(&Package, &Path) == 0;
      return !found;
    });
    if (found) {
      *HiiHandle = handles[i];
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS FindHiiHandleOfHandle(EFI_HANDLE Handle, EFI_HII_HANDLE *HiiHandle, EFI_HII_DATABASE_PROTOCOL *Database) {
  if (HiiHandle == nullptr || Database == nullptr) return EFI_INVALID_PARAMETER;
  *HiiHandle = nullptr;
  // No handle is not an error: the null HII handle stands for every package list in ExportLists.
  if (Handle == nullptr) return EFI_SUCCESS;
  EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(Handle);
  if (path == nullptr) return EFI_NOT_FOUND;
  return FindHiiHandleByDevicePath(path, HiiHandle, Database);
}

// The file is opened before anything else is known to work, so each later failure up to the close
// has to leave through fail.
SHELL_STATUS ExportPackageListsToFile(const CHAR16 *FileName, EFI_HANDLE Driver) {
  SHELL_FILE_HANDLE file = nullptr;
  if (EFI_ERROR(
          ClientOpenByName(FileName, &file, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0))) {
    DriverKit::Print(DrvToken::CannotOpenFile, u"drvcfg", FileName);
    return SHELL_DEVICE_ERROR;
  }
  // A failed export leaves no file behind.
  auto fail = [&](SHELL_STATUS Status) {
    // Acts on the open handle, so it can serve only while the file has not been closed.
    ClientDeleteFile(&file);
    return Status;
  };
  EFI_HII_DATABASE_PROTOCOL *database = LocateDatabase();
  if (database == nullptr) {
    PrintMissingDatabase();
    return fail(SHELL_NOT_FOUND);
  }
  EFI_HII_HANDLE hii = nullptr;
  if (EFI_ERROR(FindHiiHandleOfHandle(Driver, &hii, database))) {
    DriverKit::Print(DrvToken::NotValidHandle, u"drvcfg", HandleNumber(Driver), u"Device");
    return fail(SHELL_DEVICE_ERROR);
  }
  UINT8 *exported = nullptr;
  UINTN size = 0;
  if (EFI_ERROR(ExportLists(database, hii, &exported, &size))) {
    DriverKit::Print(DrvToken::WriteFileError, u"drvcfg", FileName);
    return fail(SHELL_DEVICE_ERROR);
  }
  PoolPtr<UINT8> bytes(exported);
  UINTN written = size;
  // written goes in as the number of bytes to write and comes back as the number written, so a
  // short write, as on a full volume, also counts as a failure.
  if (EFI_ERROR(ClientWriteFile(file, &written, bytes.Get())) || written != size) {
    DriverKit::Print(DrvToken::WriteFileError, u"drvcfg", FileName);
    return fail(SHELL_DEVICE_ERROR);
  }
  // Data may reach the volume only at the close, so its failure counts as a failed write. The
  // handle is no longer usable by then, and the file is removed by name instead of through fail.
  if (EFI_ERROR(ClientCloseFile(&file))) {
    DriverKit::Print(DrvToken::WriteFileError, u"drvcfg", FileName);
    RemoveFileByName(FileName);
    return SHELL_DEVICE_ERROR;
  }
  DriverKit::Print(DrvToken::CfgComplete);
  return SHELL_SUCCESS;
}

// Reads and checks the whole file before the first update, so a malformed list at its end leaves
// the database unchanged. With a driver, the update goes to that driver's package list; without
// one, the device paths inside the file choose the targets.
SHELL_STATUS ImportPackageListsFromFile(const CHAR16 *FileName, EFI_HANDLE Driver) {
  SHELL_FILE_HANDLE file = nullptr;
  if (EFI_ERROR(ClientOpenByName(FileName, &file, EFI_FILE_MODE_READ, 0))) {
    DriverKit::Print(DrvToken::CannotOpenFile, u"drvcfg", FileName);
    return SHELL_DEVICE_ERROR;
  }
  EFI_HII_DATABASE_PROTOCOL *database = LocateDatabase();
  if (database == nullptr) {
    ClientCloseFile(&file);
    PrintMissingDatabase();
    return SHELL_NOT_FOUND;
  }
  UINT64 fileSize = 0;
  PoolPtr<UINT8> bytes;
  UINTN size = 0;
  // Empty files and files above 16 MiB are not read. bytes then stays null, which readOk turns
  // into the read error below.
  if (!EFI_ERROR(ClientGetFileSize(file, &fileSize)) && fileSize > 0 && fileSize <= 0x1000000) {
    size = static_cast<UINTN>(fileSize);
    bytes.Reset(static_cast<UINT8 *>(AllocateZeroPool(size)));
  }
  UINTN read = size;
  BOOLEAN readOk = bytes && !EFI_ERROR(ClientReadFile(file, &read, bytes.Get())) && read == size;
  ClientCloseFile(&file);
  if (!readOk) {
    DriverKit::Print(DrvToken::ReadFileError, u"drvcfg", FileName);
    return SHELL_DEVICE_ERROR;
  }
  // Every package list of the file, each length checked against what is left.
  for (UINTN offset = 0; offset < size;) {
    // Lists lie back to back: in a 160-byte file with lists of 100 and 60 bytes, offset goes from
    // 0 to 100 to 160.
    UINT32 length = CheckedListLength(bytes.Get() + offset, size - offset);
    // 0 has to end the pass, since adding it would never move offset.
    if (length == 0) {
      DriverKit::Print(DrvToken::ReadFileError, u"drvcfg", FileName);
      return SHELL_DEVICE_ERROR;
    }
    offset += length;
  }

  if (Driver != nullptr) {
    EFI_HII_HANDLE hii = nullptr;
    if (EFI_ERROR(FindHiiHandleOfHandle(Driver, &hii, database))) {
      DriverKit::Print(DrvToken::NotValidHandle, u"drvcfg", HandleNumber(Driver), u"Device");
      return SHELL_DEVICE_ERROR;
    }
    EFI_STATUS status =
        database->UpdatePackageList(database, hii, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(bytes.Get()));
    if (EFI_ERROR(status)) {
      DriverKit::Print(DrvToken::FunctionReturned, u"drvcfg", u"HiiDatabase->UpdatePackageList", status);
      return SHELL_DEVICE_ERROR;
    }
    DriverKit::Print(DrvToken::CfgComplete);
    return SHELL_SUCCESS;
  }

  for (UINTN offset = 0; offset < size;) {
    UINT8 *list = bytes.Get() + offset;
    // The first pass accepted this list, so length is not 0 and offset moves on.
    UINT32 length = CheckedListLength(list, size - offset);
    offset += length;
    SHELL_STATUS failed = SHELL_SUCCESS;
    // A path that is not in the database is reported and skipped, while a failed update stops the
    // import. One list is applied once for each of its paths that is found.
    ForEachDevicePath(list, length, [&](const EFI_DEVICE_PATH_PROTOCOL *Path) {
      EFI_HII_HANDLE hii = nullptr;
      if (EFI_ERROR(FindHiiHandleByDevicePath(Path, &hii, database))) {
        PoolPtr<CHAR16> text(ConvertDevicePathToText(Path, TRUE, TRUE));
        DriverKit::Print(DrvToken::CfgPathNotFound, text.Get());
        return TRUE;
      }
      EFI_STATUS status =
          database->UpdatePackageList(database, hii, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(list));
      if (EFI_ERROR(status)) {
        DriverKit::Print(DrvToken::FunctionReturned, u"drvcfg", u"HiiDatabase->UpdatePackageList", status);
        failed = SHELL_DEVICE_ERROR;
        return FALSE;
      }
      // LocateDevicePath moves the pointer it is given along the path, so it gets a copy. The
      // handle is needed only for the message; not finding one is no error.
      EFI_DEVICE_PATH_PROTOCOL *remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
      EFI_HANDLE handle = nullptr;
      if (!EFI_ERROR(
              gBS->LocateDevicePath(const_cast<EFI_GUID *>(&gEfiHiiConfigAccessProtocolGuid), &remaining, &handle)))
        DriverKit::Print(DrvToken::CfgUpdated, HandleNumber(handle));
      return TRUE;
    });
    // Updates made before the failure stay in the database.
    if (failed != SHELL_SUCCESS) return failed;
  }
  DriverKit::Print(DrvToken::CfgComplete);
  return SHELL_SUCCESS;
}

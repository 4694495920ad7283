// The protocol dump routines over instances installed on handles of the hosted core.
#include <cstdio>
#include <cstring>
#include <string>

#include "efi/protocol/block_io.h"
#include "efi/protocol/debug_support.h"
#include "efi/protocol/driver_supported_efi_version.h"
#include "efi/protocol/edid.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/partition_info.h"
#include "efi/protocol/simple_text_output.h"
#include "efi_test/shell_hii_fixture.h"
#include "support/device_path_text.h"

namespace {

// Every case installs an instance on a handle and compares the dump text exactly. The %H and %N in
// the expectations are highlight markers that stay in the text as they are, because nothing here
// prints it.
class ProtocolDumpsTest : public ShellHiiTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no dump is tried without the
  // message package.
  void SetUp() override { ASSERT_NE(EnsureHandleInfoPackage(), nullptr); }

  // The null handle asks the boot service to create a new one, so an instance never joins
  // protocols of an earlier call. The handle database keeps the interface pointer and not a copy,
  // which is why cases can edit their structure after this call and dump it again.
  EFI_HANDLE Install(const EFI_GUID &guid, VOID *interface) {
    EFI_HANDLE handle = nullptr;
    // EXPECT and not ASSERT, because ASSERT macros return without a value and this method must
    // return a handle. After a failure the caller gets whatever the handle then holds.
    EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &guid, EFI_NATIVE_INTERFACE, interface), EFI_SUCCESS);
    return handle;
  }
  std::u16string Dump(EFI_HANDLE handle, const EFI_GUID &guid, BOOLEAN verbose) {
    return Take(DumpProtocolOnHandle(handle, &guid, verbose));
  }
};

// The first path has 40 characters, over the limit of 30. Its terse form is ".." plus the last 28,
// "/Pci(0x1F,0x2)/Pci(0x10,0x0)", so again 30 in total. The second path has 26 and stays whole.
TEST_F(ProtocolDumpsTest, DevicePathsLongerThanThirtyCharactersKeepTheirLastTwentyEight) {
  struct Case {
    const char16_t *path;
    const char16_t *terse;
  } cases[] = {
      {u"PciRoot(0x0)/Pci(0x1F,0x2)/Pci(0x10,0x0)", u"../Pci(0x1F,0x2)/Pci(0x10,0x0)"},
      {u"PciRoot(0x0)/Pci(0x1F,0x2)", u"PciRoot(0x0)/Pci(0x1F,0x2)"},
  };
  for (const Case &c : cases) {
    EFI_DEVICE_PATH_PROTOCOL *path = ConvertTextToDevicePath(c.path);
    ASSERT_NE(path, nullptr);
    EFI_HANDLE handle = Install(gEfiDevicePathProtocolGuid, path);
    EXPECT_EQ(Dump(handle, gEfiDevicePathProtocolGuid, FALSE), c.terse);
    // The verbose form never shortens: it is the full path behind two spaces of indent.
    EXPECT_EQ(Dump(handle, gEfiDevicePathProtocolGuid, TRUE), u"  " + std::u16string(c.path));
    // The order matters: the handle must let go of the path before its memory is freed, or the
    // database would hold a dangling pointer.
    gBS->UninstallProtocolInterface(handle, &gEfiDevicePathProtocolGuid, path);
    FreePool(path);
  }
}

TEST_F(ProtocolDumpsTest, BlockIoShowsTheMediaAndItsSizeInBytes) {
  EFI_BLOCK_IO_MEDIA media{};
  media.MediaPresent = TRUE;
  media.BlockSize = 512;
  // Block addresses start at 0, so the number of blocks is LastBlock + 1. A size computed from
  // 0x3FF alone would be 512 bytes short, 523,776.
  media.LastBlock = 0x3FF;
  EFI_BLOCK_IO_PROTOCOL block_io{};
  block_io.Media = &media;
  // Succeeds without filling the buffer, so a caller that reads a block sees no error and its own
  // buffer contents.
  block_io.ReadBlocks = [](EFI_BLOCK_IO_PROTOCOL *, UINT32, EFI_LBA, UINTN, VOID *) -> EFI_STATUS {
    return EFI_SUCCESS;
  };
  EFI_HANDLE handle = Install(gEfiBlockIoProtocolGuid, &block_io);
  // Hexadecimal digits are upper case; 0x400 blocks of 512 bytes are 524,288 bytes.
  EXPECT_EQ(Dump(handle, gEfiBlockIoProtocolGuid, TRUE),
            u"  Fixed MId:%H0%N bsize %H200%N, lblock 3FF (524,288), raw rw !cached");
  EXPECT_EQ(Dump(handle, gEfiBlockIoProtocolGuid, FALSE), u"<null>");

  // The installed block_io points at media, so these edits show in the next dump without
  // installing again. Each flag turns one word round: Fixed to Removable, raw to partition, rw to
  // ro, !cached to cached. An absent medium adds "not-present" but the size is still printed.
  media.RemovableMedia = TRUE;
  media.MediaPresent = FALSE;
  media.LogicalPartition = TRUE;
  media.ReadOnly = TRUE;
  media.WriteCaching = TRUE;
  media.MediaId = 7;
  EXPECT_EQ(Dump(handle, gEfiBlockIoProtocolGuid, TRUE),
            u"  Removable not-present MId:%H7%N bsize %H200%N, lblock 3FF (524,288), partition ro cached");
}

TEST_F(ProtocolDumpsTest, PartitionInfoNamesTheKindAndTheSystemPartition) {
  EFI_PARTITION_INFO_PROTOCOL partition{};
  partition.Type = PARTITION_TYPE_GPT;
  partition.System = 1;
  EFI_HANDLE handle = Install(gEfiPartitionInfoProtocolGuid, &partition);
  EXPECT_EQ(Dump(handle, gEfiPartitionInfoProtocolGuid, TRUE),
            u"  Partition Type       : GPT\r\n  EFI System Partition : Yes");
  // The same instance is edited in place; the dump must read the structure anew on each call.
  partition.Type = PARTITION_TYPE_MBR;
  partition.System = 0;
  EXPECT_EQ(Dump(handle, gEfiPartitionInfoProtocolGuid, TRUE),
            u"  Partition Type       : MBR\r\n  EFI System Partition : No");
  // A type other than the ones the dump knows gives no text at all, not even the system partition
  // line.
  partition.Type = 7;
  EXPECT_EQ(Dump(handle, gEfiPartitionInfoProtocolGuid, TRUE), u"<null>");
}

// The enumeration values are machine types, so IsaAArch64 prints as its own value AA64. It takes
// the fallback branch because the dump has no name for it.
TEST_F(ProtocolDumpsTest, DebugSupportNamesKnownInstructionSetsAndShowsOthersInHex) {
  EFI_DEBUG_SUPPORT_PROTOCOL debug{};
  EFI_HANDLE handle = Install(gEfiDebugSupportProtocolGuid, &debug);
  struct Case {
    EFI_INSTRUCTION_SET_ARCHITECTURE isa;
    const char16_t *text;
  } cases[] = {
      {IsaIa32, u"  Isa = IA-32"},
      {IsaIpf, u"  Isa = IPF"},
      {IsaEbc, u"  Isa = EBC"},
      {IsaAArch64, u"  Unknown (%HAA64%N)"},
  };
  for (const Case &c : cases) {
    debug.Isa = c.isa;
    EXPECT_EQ(Dump(handle, gEfiDebugSupportProtocolGuid, TRUE), c.text);
  }
}

TEST_F(ProtocolDumpsTest, SupportedEfiVersionIsShownInBothForms) {
  // The value is printed with leading zeros to eight digits. Unlike the other verbose dumps here,
  // this one has no indent, so both forms are the same string.
  EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL version{sizeof(version), 0x00020046};
  EFI_HANDLE handle = Install(gEfiDriverSupportedEfiVersionProtocolGuid, &version);
  EXPECT_EQ(Dump(handle, gEfiDriverSupportedEfiVersionProtocolGuid, FALSE), u"0x00020046");
  EXPECT_EQ(Dump(handle, gEfiDriverSupportedEfiVersionProtocolGuid, TRUE), u"0x00020046");
}

TEST_F(ProtocolDumpsTest, EdidDataIsShownAsHexadecimalDumpLines) {
  // Twenty bytes make one full row of 16 and a rest of 4, which checks that a short row is padded
  // until its text column lines up. The size appears as 0x14.
  UINT8 bytes[20];
  // Byte i is the letter i places after 'A', so the rows run on to 0x54, 'T', and a misplaced byte
  // is easy to spot.
  for (UINT8 i = 0; i < 20; ++i) bytes[i] = static_cast<UINT8>('A' + i);
  // Bytes 0 and 1 become the two dots before CDEF: one value from below the printable range, one
  // from above.
  bytes[0] = 0x00;
  bytes[1] = 0x7B;  // '{' lies above the printable range of these dumps
  EFI_EDID_PROTOCOL edid{sizeof(bytes), bytes};
  EFI_HANDLE handle = Install(gEfiEdidDiscoveredProtocolGuid, &edid);
  // The terse form carries no data, just the name of the protocol.
  EXPECT_EQ(Dump(handle, gEfiEdidDiscoveredProtocolGuid, FALSE), u"EDIDDiscovered");
  EXPECT_EQ(Dump(handle, gEfiEdidDiscoveredProtocolGuid, TRUE),
            u"  EDID Discovered Size : %H0x00000014%N\r\n"
            u"  EDID Discovered Data :\r\n"
            u"    00000000: 00 7B 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  *..CDEFGHIJKLMNOP*\r\n"
            u"    00000010: 51 52 53 54                                      *QRST*\r\n");
}

// The upper-case hexadecimal digits of a value, as the dumps print addresses.
std::u16string Hex(UINT64 value) {
  // Room for the 16 digits of the largest 64-bit value and the terminator.
  char text[32];
  snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(value));
  // Widening char by char is right because hexadecimal digits are ASCII.
  return std::u16string(text, text + strlen(text));
}

TEST_F(ProtocolDumpsTest, LoadedImageShowsEveryFieldWithWholeAddresses) {
  EFI_DEVICE_PATH_PROTOCOL *path = ConvertTextToDevicePath(u"\\efi\\tools\\x.efi");
  ASSERT_NE(path, nullptr);
  // Zeroed memory without an image header, in line with the "<null string>" expected for
  // PdbFileName. The size of 4096 appears as 1000.
  static UINT8 image_bytes[4096];
  EFI_LOADED_IMAGE_PROTOCOL image{};
  image.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  // These pointers are made up and must only be printed, never followed. Each needs more than 32
  // bits: cut to the low half, this one would show as 3456789A and the device handle as 1.
  image.ParentHandle = reinterpret_cast<EFI_HANDLE>(0x123456789AULL);
  image.SystemTable = reinterpret_cast<EFI_SYSTEM_TABLE *>(0xABCDEF0123ULL);
  image.DeviceHandle = reinterpret_cast<EFI_HANDLE>(0x1000000001ULL);
  image.FilePath = path;
  image.LoadOptionsSize = 0x10;
  image.LoadOptions = reinterpret_cast<VOID *>(0x200000000ULL);
  image.ImageBase = image_bytes;
  image.ImageSize = sizeof(image_bytes);
  image.ImageCodeType = EfiLoaderCode;
  image.ImageDataType = EfiLoaderData;
  EFI_HANDLE handle = Install(gEfiLoadedImageProtocolGuid, &image);
  // Without a firmware-file node there is no name: the terse form is the file path.
  EXPECT_EQ(Dump(handle, gEfiLoadedImageProtocolGuid, FALSE), u"\\efi\\tools\\x.efi");
  // Addresses above 4 GiB keep their upper digits.
  EXPECT_EQ(Dump(handle, gEfiLoadedImageProtocolGuid, TRUE),
            u"  Revision......: %H0x00001000%N\r\n"
            u"  ParentHandle..: %H123456789A%N\r\n"
            u"  SystemTable...: %HABCDEF0123%N\r\n"
            u"  DeviceHandle..: %H1000000001%N\r\n"
            u"  FilePath......: %H\\efi\\tools\\x.efi%N\r\n"
            u"  PdbFileName...: %H<null string>%N\r\n"
            u"  OptionsSize...: %H10%N\r\n"
            u"  LoadOptions...: %H200000000%N\r\n"
            u"  ImageBase.....: %H" +
                Hex(reinterpret_cast<UINTN>(image_bytes)) +
                u"%N\r\n"
                u"  ImageSize.....: %H1000%N\r\n"
                u"  CodeType......: %HEfiLoaderCode%N\r\n"
                u"  DataType......: %HEfiLoaderData%N\r\n"
                u"  Unload........: %H0%N");
  // The image refers to path through FilePath, so it leaves the handle before path is freed.
  gBS->UninstallProtocolInterface(handle, &gEfiLoadedImageProtocolGuid, &image);
  FreePool(path);
}

// A text output of two modes, the second of which QueryMode refuses.
SIMPLE_TEXT_OUTPUT_MODE gTwoModes{2, 0, 0x07, 0, 0, TRUE};

TEST_F(ProtocolDumpsTest, SimpleTextOutShowsItsAddressAndEveryMode) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL console{};
  console.Mode = &gTwoModes;
  console.QueryMode = [](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN mode, UINTN *columns, UINTN *rows) -> EFI_STATUS {
    // The outputs stay untouched for mode 1, so the -1 in the expected text is the dump's own mark
    // for a refused mode. The refusal must not end the list or drop the line.
    if (mode != 0) return EFI_UNSUPPORTED;
    *columns = 80;
    *rows = 25;
    return EFI_SUCCESS;
  };
  EFI_HANDLE handle = Install(gEfiSimpleTextOutProtocolGuid, &console);
  EXPECT_EQ(Dump(handle, gEfiSimpleTextOutProtocolGuid, FALSE), u"<null>");
  // The asterisk marks the current mode, which gTwoModes gives as 0, and its attribute 0x07 prints
  // as two digits.
  EXPECT_EQ(Dump(handle, gEfiSimpleTextOutProtocolGuid, TRUE),
            u"  Address: %H" + Hex(reinterpret_cast<UINTN>(&console)) +
                u"%N Attrib 07\r\n  *  mode 0: Col 80 Row 25\r\n     mode 1: Col -1 Row -1");
}

TEST_F(ProtocolDumpsTest, AProtocolTheHandleDoesNotCarryGivesNoText) {
  EFI_PARTITION_INFO_PROTOCOL partition{};
  EFI_HANDLE handle = Install(gEfiPartitionInfoProtocolGuid, &partition);
  // The handle is valid and the GUID has a dump, but the instance is missing. The second check
  // uses a GUID without a name as well; both end the same way.
  EXPECT_EQ(Dump(handle, gEfiBlockIoProtocolGuid, TRUE), u"<null>");
  EFI_GUID unnamed{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(Dump(handle, unnamed, TRUE), u"<null>");
}

TEST_F(ProtocolDumpsTest, MemoryTypeNames) {
  struct Case {
    UINT32 type;
    const char16_t *name;
  } cases[] = {
      {0, u"EfiReservedMemoryType"},  {1, u"EfiLoaderCode"},         {4, u"EfiBootServicesData"},
      {7, u"EfiConventionalMemory"},  {11, u"EfiMemoryMappedIO"},    {13, u"EfiPalCode"},
      {15, u"EfiMaxMemoryType"},
  };
  // Building the string needs a non-null name, so this table may hold only types that have one.
  for (const Case &c : cases) EXPECT_EQ(std::u16string(MemoryTypeName(c.type)), c.name) << c.type;
  // A gap inside the table, between the named 13 and 15, answers null just like a value past its
  // end.
  EXPECT_EQ(MemoryTypeName(14), nullptr);
  EXPECT_EQ(MemoryTypeName(16), nullptr);
}

}  // namespace

// Consistent mapping names: a media prefix, the position of the device's hardware part
// among all storage devices, and a serial made of the values of its device-path nodes,
// so the name stays the same across boots while the hardware stays where it is.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/simple_file_system.h"
#include "efi/protocol/usb_io.h"
#include "shell/mappings.h"
#include "support/device_path.h"
#include "support/print.h"

namespace {

// Vendor nodes with this GUID add four more numbers to the serial after the GUID itself.
constexpr EFI_GUID SasVendorGuid =
    EFI_GUID_INIT(0xd487ddb4, 0x008b, 0x11d9, 0xaf, 0xdc, 0x00, 0x10, 0x83, 0xff, 0xca, 0x4d);

// The values are only labels: MediaPrefix turns them into the letters of the name, and the numbers
// are not printed.
enum MediaType : UINT32 { MediaFloppy = 0, MediaFloppyPort = 1, MediaHardDisk = 2, MediaCdRom = 3 };

// The serial under construction: pieces alternate between the letter form and the digit
// form, starting with the letter form.
class SerialState {
 public:
  ~SerialState() { FreePool(text_); }
  SerialState() = default;
  // The object owns text_ and frees it when it goes away, so a copy would free the same buffer
  // twice.
  SerialState(const SerialState &) = delete;
  SerialState &operator=(const SerialState &) = delete;

  // The starting value also serves as "not decided yet": the USB and hard drive steps set the
  // media only while it is still MediaFloppy, whereas the CD-ROM and ACPI floppy steps overwrite
  // whatever is there.
  UINT32 Media = MediaFloppy;

  // Letter form: base 25 in the letters a-y, most significant first (0 is "a"). Digit
  // form: decimal.
  bool AppendNumber(UINT64 Number) {
    // The longest 64-bit value takes 20 decimal digits or 14 letters, so 24 places also leave room
    // for the terminator.
    CHAR16 digits[24];
    UINTN count = 0;
    const UINT64 base = letterForm_ ? 25 : 10;
    // Testing at the end makes 0 give one digit instead of an empty piece. Digits come out lowest
    // first and are turned round below: 30 in letter form gives 5 ("f"), then 1 ("b"), and so
    // becomes "bf".
    do {
      UINT64 digit = Number % base;
      digits[count++] = static_cast<CHAR16>(letterForm_ ? u'a' + digit : u'0' + digit);
      Number /= base;
    } while (Number != 0);
    CHAR16 piece[24];
    for (UINTN i = 0; i < count; ++i) piece[i] = digits[count - 1 - i];
    piece[count] = 0;
    return AppendPiece(piece);
  }

  // Letter form: 0-9 become a-j and A-F (either case) k-p. Digit form: 0 and 2-9 stay,
  // 1 becomes "16" and A-F become "10" to "15". Every other character is dropped.
  bool AppendText(const CHAR16 *Text) {
    // Twice the length, because in digit form one character can become two; the zeroed buffer also
    // supplies the terminator.
    PoolPtr<CHAR16> piece(AllocateZeroPoolOf<CHAR16>(StrLen(Text) * 2 + 1));
    if (!piece) return false;
    UINTN n = 0;
    for (const CHAR16 *c = Text; *c != 0; ++c) {
      CHAR16 upper = CharToUpper(*c);
      BOOLEAN digit = upper >= u'0' && upper <= u'9';
      BOOLEAN hex = upper >= u'A' && upper <= u'F';
      if (!digit && !hex) continue;
      UINT32 value = digit ? upper - u'0' : upper - u'A' + 10;
      if (letterForm_) {
        piece[n++] = static_cast<CHAR16>(u'a' + value);
      } else if (value == 0 || (value >= 2 && value <= 9)) {
        piece[n++] = static_cast<CHAR16>(u'0' + value);
      } else {
        // No 1 ever stands alone in digit form, so a 1 at the start of a character's output always
        // opens a pair: "10" in the input gives "160", while "A" gives "10".
        UINT32 shown = value == 1 ? 16 : value;
        piece[n++] = static_cast<CHAR16>(u'0' + shown / 10);
        piece[n++] = static_cast<CHAR16>(u'0' + shown % 10);
      }
    }
    return AppendPiece(piece.Get());
  }

  const CHAR16 *Text() const { return text_; }

 private:
  bool AppendPiece(const CHAR16 *Piece) {
    // The longer string is a separate buffer, so the old one is freed only once the new one
    // exists; on failure the text and the form stay as they were.
    CHAR16 *longer = AppendFormatted(text_, u"%s", Piece);
    if (longer == nullptr) return false;
    FreePool(text_);
    text_ = longer;
    // The change of form marks where one piece ends and the next begins, without a separator: 1
    // then 12 gives "b12", but 11 then 2 gives "l2".
    letterForm_ = !letterForm_;
    return true;
  }

  CHAR16 *text_ = nullptr;
  bool letterForm_ = true;
};

// Reads a field of a node; false when the node is too short to hold it.
template <typename T>
bool ReadField(const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset, T *Value) {
  // Offsets count from the start of the node, so its 4-byte header is included and the first field
  // is at 4. The node's own length is the limit, which keeps a short node from being read into its
  // neighbour.
  if (Offset + sizeof(T) > DeviceNodeLength(Node)) return false;
  // Copied bytewise because fields in a packed device path need not be aligned for their type.
  CopyMem(Value, reinterpret_cast<const UINT8 *>(Node) + Offset, sizeof(T));
  return true;
}

// T sets both how many bytes are read and how many the node must have. Each call adds one piece,
// so the order of calls for a node is part of the resulting name.
template <typename T>
bool AppendFieldNumber(SerialState &State, const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset) {
  T value{};
  return ReadField(Node, Offset, &value) && State.AppendNumber(value);
}

// Count bytes at Offset as "%02x" each.
bool AppendFieldBytes(SerialState &State, const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset, UINTN Count) {
  if (Offset + Count > DeviceNodeLength(Node)) return false;
  CHAR16 text[2 * 32 + 1];
  if (Count > 32) return false;
  const UINT8 *bytes = reinterpret_cast<const UINT8 *>(Node) + Offset;
  // Each step writes two digits and a terminator, and the next step overwrites that terminator.
  // All the bytes together form one piece, so the form does not change between them.
  for (UINTN i = 0; i < Count; ++i) FormatTextBuffer(text + 2 * i, 3 * sizeof(CHAR16), u"%02x", bytes[i]);
  text[2 * Count] = 0;
  return State.AppendText(text);
}

bool AppendVendor(SerialState &State, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  EFI_GUID guid;
  if (!ReadField(Node, 4, &guid)) return false;
  CHAR16 text[40];
  FormatTextBuffer(text, sizeof(text), u"%g", &guid);
  // The dashes of the GUID text are dropped by AppendText, which leaves its 32 hex digits as a
  // single piece.
  if (!State.AppendText(text)) return false;
  if (!(guid == SasVendorGuid)) return true;
  return AppendFieldNumber<UINT64>(State, Node, 24) && AppendFieldNumber<UINT64>(State, Node, 32) &&
         AppendFieldNumber<UINT16>(State, Node, 40) && AppendFieldNumber<UINT16>(State, Node, 42);
}

bool AppendUsb(SerialState &State, const EFI_DEVICE_PATH_PROTOCOL *Node, const EFI_DEVICE_PATH_PROTOCOL *FullPath) {
  if (!AppendFieldNumber<UINT8>(State, Node, 4) || !AppendFieldNumber<UINT8>(State, Node, 5)) return false;
  // The two numbers are already in the serial here. What follows only refines the media type, so
  // each failure in it still returns true and leaves the type as it was.
  if (State.Media != MediaFloppy) return true;
  auto *remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(FullPath);
  EFI_HANDLE handle = nullptr;
  VOID *interface = nullptr;
  // LocateDevicePath moves the pointer it is given past the part it matched, so it works on a
  // local copy of the pointer. It finds the closest handle along the path that offers USB I/O,
  // which can sit above the partition or disk being named.
  if (EFI_ERROR(gBS->LocateDevicePath(&gEfiUsbIoProtocolGuid, &remaining, &handle)) ||
      EFI_ERROR(gBS->HandleProtocol(handle, &gEfiUsbIoProtocolGuid, &interface))) {
    return true;
  }
  auto *usb = static_cast<EFI_USB_IO_PROTOCOL *>(interface);
  EFI_USB_INTERFACE_DESCRIPTOR descriptor{};
  if (EFI_ERROR(usb->UsbGetInterfaceDescriptor(usb, &descriptor)) || descriptor.InterfaceClass != 8) return true;
  switch (descriptor.InterfaceSubClass) {
    case 2: State.Media = MediaCdRom; break;
    case 4:
    case 5: State.Media = MediaFloppyPort; break;
    case 6: State.Media = MediaHardDisk; break;
    default: break;
  }
  return true;
}

// One node's contribution; false when the node cannot be read.
bool AppendNodeSerial(SerialState &State, const EFI_DEVICE_PATH_PROTOCOL *Node,
                      const EFI_DEVICE_PATH_PROTOCOL *FullPath) {
  // Type and subtype are joined into one number so that a single switch can tell all the node
  // kinds apart. The fields are read at fixed byte offsets, and a node too short for its fields
  // makes the whole name fail, not just its own piece.
  switch (Node->Type << 8 | Node->SubType) {
    case ACPI_DEVICE_PATH << 8 | ACPI_DP: {
      UINT32 hid = 0;
      if (!ReadField(Node, 4, &hid)) return false;
      // Other ACPI nodes, such as a PCI root bridge, add nothing and leave the media type alone.
      if (hid != EISA_PNP_ID(0x0604)) return true;
      State.Media = MediaFloppyPort;
      return AppendFieldNumber<UINT32>(State, Node, 8);
    }
    case MESSAGING_DEVICE_PATH << 8 | MSG_ATAPI_DP: {
      UINT8 primarySecondary = 0, slaveMaster = 0;
      if (!ReadField(Node, 4, &primarySecondary) || !ReadField(Node, 5, &slaveMaster)) return false;
      // Packs the two values into one piece from 0 to 3 when each is 0 or 1: secondary 1 and slave
      // 0 give 2.
      return State.AppendNumber(primarySecondary * 2 + slaveMaster);
    }
    case MESSAGING_DEVICE_PATH << 8 | MSG_SCSI_DP:
      return AppendFieldNumber<UINT16>(State, Node, 4) && AppendFieldNumber<UINT16>(State, Node, 6);
    case MESSAGING_DEVICE_PATH << 8 | MSG_FIBRECHANNEL_DP:
      return AppendFieldNumber<UINT64>(State, Node, 8) && AppendFieldNumber<UINT64>(State, Node, 16);
    case MESSAGING_DEVICE_PATH << 8 | MSG_1394_DP: {
      UINT64 guid = 0;
      if (!ReadField(Node, 8, &guid)) return false;
      CHAR16 text[20];
      // Goes in as hex text rather than as a number, so AppendText's character rules apply; 16
      // digits and a terminator fit in the 20 places.
      FormatTextBuffer(text, sizeof(text), u"%lx", guid);
      return State.AppendText(text);
    }
    case MESSAGING_DEVICE_PATH << 8 | MSG_USB_DP:
      return AppendUsb(State, Node, FullPath);
    case MESSAGING_DEVICE_PATH << 8 | MSG_I2O_DP:
      return AppendFieldNumber<UINT32>(State, Node, 4);
    case MESSAGING_DEVICE_PATH << 8 | MSG_MAC_ADDR_DP: {
      UINT8 ifType = 0;
      if (!ReadField(Node, 36, &ifType)) return false;
      // For interface types 0 and 1 only the first 6 bytes of the address field count; for others
      // the full 32 go in, padding included.
      return AppendFieldBytes(State, Node, 4, ifType == 0 || ifType == 1 ? 6 : 32);
    }
    case MESSAGING_DEVICE_PATH << 8 | MSG_IPv4_DP:
      // The order is local address, local port, remote address, remote port, which is not the
      // order of the fields in the node.
      return AppendFieldBytes(State, Node, 4, 4) && AppendFieldNumber<UINT16>(State, Node, 12) &&
             AppendFieldBytes(State, Node, 8, 4) && AppendFieldNumber<UINT16>(State, Node, 14);
    case MESSAGING_DEVICE_PATH << 8 | MSG_IPv6_DP:
      return AppendFieldBytes(State, Node, 4, 16) && AppendFieldNumber<UINT16>(State, Node, 36) &&
             AppendFieldBytes(State, Node, 20, 16) && AppendFieldNumber<UINT16>(State, Node, 38);
    case MESSAGING_DEVICE_PATH << 8 | MSG_INFINIBAND_DP:
      return AppendFieldBytes(State, Node, 8, 16) && AppendFieldNumber<UINT64>(State, Node, 24) &&
             AppendFieldNumber<UINT64>(State, Node, 32) && AppendFieldNumber<UINT64>(State, Node, 40);
    case MESSAGING_DEVICE_PATH << 8 | MSG_UART_DP:
      return AppendFieldNumber<UINT64>(State, Node, 8) && AppendFieldNumber<UINT8>(State, Node, 16) &&
             AppendFieldNumber<UINT8>(State, Node, 17) && AppendFieldNumber<UINT8>(State, Node, 18);
    case MESSAGING_DEVICE_PATH << 8 | MSG_VENDOR_DP:
    case MEDIA_DEVICE_PATH << 8 | MEDIA_VENDOR_DP:
      return AppendVendor(State, Node);
    case MESSAGING_DEVICE_PATH << 8 | MSG_DEVICE_LOGICAL_UNIT_DP:
      return AppendFieldNumber<UINT8>(State, Node, 4);
    case MESSAGING_DEVICE_PATH << 8 | MSG_SATA_DP:
      return AppendFieldNumber<UINT16>(State, Node, 4) && AppendFieldNumber<UINT16>(State, Node, 6) &&
             AppendFieldNumber<UINT16>(State, Node, 8);
    case MEDIA_DEVICE_PATH << 8 | MEDIA_HARDDRIVE_DP:
      // Keeps a type found earlier on the path: a partition on a USB device already marked
      // MediaFloppyPort still gets the prefix "FP".
      if (State.Media == MediaFloppy) State.Media = MediaHardDisk;
      return AppendFieldNumber<UINT32>(State, Node, 4);
    case MEDIA_DEVICE_PATH << 8 | MEDIA_CDROM_DP:
      State.Media = MediaCdRom;
      return AppendFieldNumber<UINT32>(State, Node, 4);
    default:
      // PCI, iSCSI and every node not listed add nothing.
      return true;
  }
}

// Serial, keyboard, mouse and floppy controllers are not part of the hardware location.
bool IsHardwareNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  // Hardware nodes such as PCI count in full, while messaging and media nodes do not, so what
  // hangs off a controller does not change its hardware path.
  if (Node->Type == HARDWARE_DEVICE_PATH) return true;
  if (Node->Type != ACPI_DEVICE_PATH) return false;
  UINT32 hid = 0;
  if (!ReadField(Node, 4, &hid)) return false;
  // The product number is the upper half of the ID; the lower half, the vendor code, is not
  // compared.
  UINT32 product = hid >> 16;
  return product != 0x0301 && product != 0x0401 && product != 0x0501 && product != 0x0604;
}

const CHAR16 *MediaPrefix(UINT32 Media) {
  switch (Media) {
    case MediaFloppy: return u"F";
    case MediaFloppyPort: return u"FP";
    case MediaHardDisk: return u"HD";
    case MediaCdRom: return u"CD";
    default: return u"";
  }
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *GetHardwareDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  // A path without a usable size gives null, the same result as a failed allocation.
  if (GetDevicePathSize(Path) == 0) return nullptr;
  // Two passes over the nodes: the size, then the copy.
  UINTN size = END_DEVICE_PATH_LENGTH;
  UINTN leftOut = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL *node = Path; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    if (IsHardwareNode(node)) {
      // Each hardware node is charged for the nodes left out so far, exactly as the copy below
      // writes them; the two loops must stay in step or the copy overruns the buffer. With nodes
      // of 12 (ACPI root), 6 (PCI), 10 (SATA) and 42 (partition) bytes, the size is 4 + 12 + 6 =
      // 22, since nodes left out after the last hardware node add nothing.
      size += leftOut * END_DEVICE_PATH_LENGTH + DeviceNodeLength(node);
    } else {
      ++leftOut;
    }
  }
  auto *result = static_cast<UINT8 *>(AllocatePool(size));
  if (result == nullptr) return nullptr;
  UINT8 *out = result;
  leftOut = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL *node = Path; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    if (!IsHardwareNode(node)) {
      ++leftOut;
      continue;
    }
    // The count of nodes left out is never reset.
    for (UINTN i = 0; i < leftOut; ++i) {
      // An end-of-instance node stands in for a node that was left out, so two paths whose gaps
      // differ do not compare as equal.
      constexpr EFI_DEVICE_PATH_PROTOCOL EndInstance = {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE,
                                                        {END_DEVICE_PATH_LENGTH, 0}};
      CopyMem(out, &EndInstance, END_DEVICE_PATH_LENGTH);
      out += END_DEVICE_PATH_LENGTH;
    }
    CopyMem(out, node, DeviceNodeLength(node));
    out += DeviceNodeLength(node);
  }
  WriteEndEntireNode(out);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(result);
}

VOID FreeMediaPathTable(EFI_DEVICE_PATH_PROTOCOL **Table) {
  if (Table == nullptr) return;
  // The null entry after the last path ends the loop, so a table must keep one, even when it is
  // only partly filled.
  for (UINTN i = 0; Table[i] != nullptr; ++i) FreePool(Table[i]);
  FreePool(Table);
}

EFI_STATUS BuildMediaPathTable(EFI_DEVICE_PATH_PROTOCOL ***Table) {
  if (Table == nullptr) return EFI_INVALID_PARAMETER;
  *Table = nullptr;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  EFI_STATUS status = gBS->LocateHandleBuffer(ByProtocol, &gEfiDevicePathProtocolGuid, nullptr, &count, &handles);
  if (EFI_ERROR(status)) return status == EFI_NOT_FOUND ? EFI_NOT_FOUND : status;
  PoolPtr<EFI_HANDLE> handleBuffer(handles);
  // One entry more than there are handles, and zeroed, so the table ends in null however many
  // handles are skipped.
  EFI_DEVICE_PATH_PROTOCOL **table = AllocateZeroPoolOf<EFI_DEVICE_PATH_PROTOCOL *>(count + 1);
  if (table == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN used = 0;
  for (UINTN h = 0; h < count; ++h) {
    VOID *interface = nullptr;
    // A handle is skipped only when it offers neither block I/O nor a file system; the interface
    // itself is not used.
    if (EFI_ERROR(gBS->HandleProtocol(handles[h], &gEfiBlockIoProtocolGuid, &interface)) &&
        EFI_ERROR(gBS->HandleProtocol(handles[h], &gEfiSimpleFileSystemProtocolGuid, &interface))) {
      continue;
    }
    EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(handles[h]);
    if (path == nullptr) continue;
    EFI_DEVICE_PATH_PROTOCOL *hardware = GetHardwareDevicePath(path);
    if (hardware == nullptr) {
      FreeMediaPathTable(table);
      return EFI_OUT_OF_RESOURCES;
    }
    BOOLEAN known = FALSE;
    // Partitions and disks behind one controller share a hardware path, so only its first copy is
    // kept and they all get the same index; the serial tells them apart.
    for (UINTN i = 0; i < used && !known; ++i) known = CompareDevicePathsByText(&table[i], &hardware) == 0;
    if (known) {
      FreePool(hardware);
    } else {
      table[used++] = hardware;
    }
  }
  // The position in this table becomes the number in the name, so sorting keeps it from depending
  // on the order in which the firmware lists its handles. On success the caller owns the table and
  // releases it with FreeMediaPathTable.
  SortDevicePaths(table, used);
  *Table = table;
  return EFI_SUCCESS;
}

CHAR16 *BuildConsistentMapName(const EFI_DEVICE_PATH_PROTOCOL *Path, EFI_DEVICE_PATH_PROTOCOL *const *Table) {
  if (Path == nullptr || Table == nullptr) return nullptr;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> hardware(GetHardwareDevicePath(Path));
  if (!hardware) return nullptr;
  UINTN index = 0;
  EFI_DEVICE_PATH_PROTOCOL *wanted = hardware.Get();
  while (Table[index] != nullptr && CompareDevicePathsByText(&Table[index], &wanted) != 0) ++index;
  // A device whose hardware path is not in the table gets no name, which can happen when the table
  // was built before the device appeared.
  if (Table[index] == nullptr) return nullptr;

  SerialState state;
  // The serial is taken from the full path, not the hardware part, and the walk must finish before
  // the prefix is chosen because later nodes can still change the media type.
  for (const EFI_DEVICE_PATH_PROTOCOL *node = Path; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    if (!AppendNodeSerial(state, node, Path)) return nullptr;
  }
  // For a SATA disk with port 0, multiplier port 65535 and unit 0, holding partition 1, at index
  // 0, the pieces are "a", "65535", "a" and "1", and the name is "HD0a65535a1:". The caller owns
  // the returned string.
  return AppendFormatted(nullptr, u"%s%d%s:", MediaPrefix(state.Media), static_cast<UINT32>(index),
                         state.Text() != nullptr ? state.Text() : u"");
}

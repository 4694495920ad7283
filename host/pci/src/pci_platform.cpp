// PCI Root Bridge I/O per segment and PCI I/O per function over shadow configuration
// spaces; see host/pci.h.
#include <algorithm>
#include <cstring>
#include <set>

#include "access_steps.h"
#include "efi/acpi_address_space.h"
#include "efi/protocol/device_path.h"
#include "host/pci.h"
#include "io_access.h"

namespace host {

namespace {

constexpr uint8_t kHeaderTypeOffset = 0x0E;
constexpr uint8_t kSecondaryBusOffset = 0x19;
constexpr uint8_t kCommandOffset = 0x04;
// The PCI I/O attributes the Command register holds, by bit.
constexpr uint64_t kCommandAttributes[3] = {EFI_PCI_ATTRIBUTE_IO, EFI_PCI_ATTRIBUTE_MEMORY,
                                            EFI_PCI_ATTRIBUTE_BUS_MASTER};
// The attributes AllocateDmaBuffer lets through. They are accepted and have no effect on the
// pages.
constexpr uint64_t kBufferAttributes =
    EFI_PCI_ATTRIBUTE_MEMORY_WRITE_COMBINE | EFI_PCI_ATTRIBUTE_MEMORY_CACHED | EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE;

// Adds one device path node as raw bytes. node is a copy, so its header can be filled in here; the
// length is stored low byte first, 6 and 0 for a PCI node. Node must begin with a Header member
// and hold no padding, since its whole size is written out.
template <typename Node>
void AppendNode(std::vector<uint8_t> *path, UINT8 type, UINT8 subtype, Node node) {
  node.Header.Type = type;
  node.Header.SubType = subtype;
  node.Header.Length[0] = static_cast<UINT8>(sizeof(Node));
  node.Header.Length[1] = static_cast<UINT8>(sizeof(Node) >> 8);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&node);
  path->insert(path->end(), bytes, bytes + sizeof(Node));
}

// The end node is a bare four-byte header with its own length in it. The constructor relies on
// these four bytes when it cuts a bridge's path open again.
void AppendEnd(std::vector<uint8_t> *path) {
  path->insert(path->end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
}

// One address range as a QWORD resource descriptor, max included. Len counts what follows the type
// byte and the two length bytes, hence the 3. Buses 0 to 0xFF give AddrLen 0x100, ports 0 to
// 0xFFFF give 0x10000.
void AppendDescriptor(std::vector<uint8_t> *out, uint8_t type, uint64_t min, uint64_t max) {
  EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR d{};
  d.Desc = ACPI_ADDRESS_SPACE_DESCRIPTOR;
  d.Len = sizeof(d) - 3;
  d.ResType = type;
  d.AddrRangeMin = min;
  d.AddrRangeMax = max;
  d.AddrLen = max - min + 1;
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&d);
  out->insert(out->end(), bytes, bytes + sizeof d);
}

// Reads or writes a function's shadow (or, for an absent one, all ones and nothing).
void ConfigBytes(PciFunctionImage *image, uint64_t offset, uint8_t *data, uint64_t size, bool write) {
  if (image == nullptr) {
    if (!write) std::memset(data, 0xFF, size);
    return;
  }
  // ConfigAccess has already held offset + size to the 4096 bytes, so the index is not checked
  // again.
  for (uint64_t i = 0; i < size; ++i) {
    uint64_t at = offset + i;
    if (write) {
      // Stored as given: no read-only or clear-on-write bits are modelled, so a read returns
      // exactly what was last written.
      image->bytes[at] = data[i];
      // A write past what the source held makes the shadow longer, or the byte would go on reading
      // 0. With length 0x40, a byte written at 0x50 sets it to 0x51, and 0x40 to 0x4F now come
      // from bytes.
      image->length = std::max<size_t>(image->length, at + 1);
    } else {
      data[i] = at < image->length ? image->bytes[at] : 0;
    }
  }
}

// A configuration access of Count elements from Register: EFI_INVALID_PARAMETER for a bad
// width, a null buffer or a range past 0xFFF, EFI_UNSUPPORTED when unaligned.
EFI_STATUS ConfigAccess(PciFunctionImage *image, uint32_t width, uint64_t reg, uint64_t count, void *buffer,
                        bool write) {
  AccessSteps steps;
  if (!StepsOf(width, &steps) || buffer == nullptr) return EFI_INVALID_PARAMETER;
  uint64_t end = 0;
  // The range is checked before the alignment, so four bytes at 0xFFE, which end at 0x1002, give
  // EFI_INVALID_PARAMETER although they are unaligned too. A FIFO width stays on one register:
  // eight Uint32 elements at 0x10 end at 0x14.
  if (!SpanOf(steps, reg, count, &end) || end > kPciConfigSize) return EFI_INVALID_PARAMETER;
  if ((reg & (steps.size - 1)) != 0) return EFI_UNSUPPORTED;
  ForEachElement(steps, reg, count, buffer,
                 [&](uint64_t at, uint8_t *data) { ConfigBytes(image, at, data, steps.size, write); });
  return EFI_SUCCESS;
}

// Polls Read until (value & Mask) == Value or Delay (100 ns units) has passed.
template <typename Read>
EFI_STATUS PollUntil(EFI_BOOT_SERVICES *bs, uint32_t width, uint64_t mask, uint64_t value, uint64_t delay,
                     uint64_t *result, Read read) {
  // Only the four plain widths, 1 to 8 bytes, can be polled; the FIFO and fill widths start at 4.
  if (result == nullptr || width > 3) return EFI_INVALID_PARAMETER;
  uint64_t elapsed = 0;
  for (;;) {
    *result = 0;
    // A narrow read fills only the low bytes of the result, which is why it is cleared before each
    // round.
    EFI_STATUS status = read(result);
    if (EFI_ERROR(status)) return status;
    // A delay of 0 means one read and success whatever the value; result tells the caller what was
    // there.
    if ((*result & mask) == value || delay == 0) return EFI_SUCCESS;
    // Tested after the read, so there is one last read once the time is up. With delay 250 the
    // reads come at 0, 100, 200 and 300 units, and the fourth, if it does not match, ends in
    // EFI_TIMEOUT.
    if (elapsed >= delay) return EFI_TIMEOUT;
    // 10 microseconds are 100 units of 100 ns. Only the stalls are counted, not the time the reads
    // take.
    bs->Stall(10);
    elapsed += 100;
  }
}

// The device sees host memory at its own address, so mapping needs no bounce buffer and *bytes is
// left as asked. mapping is the host pointer itself; nothing is allocated, which is why both Unmap
// functions have nothing to release.
EFI_STATUS MapIdentity(uint32_t operation, uint32_t maximum, VOID *host, UINTN *bytes, EFI_PHYSICAL_ADDRESS *device,
                       VOID **mapping) {
  if (operation >= maximum || host == nullptr || bytes == nullptr || device == nullptr || mapping == nullptr)
    return EFI_INVALID_PARAMETER;
  *device = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(host);
  *mapping = host;
  return EFI_SUCCESS;
}

// Shared by both protocols. Pages come from the boot services at whatever address they choose: the
// callers drop the allocation type they are given. *host is written only on success, and
// FreeBuffer takes the same address and page count back to FreePages.
EFI_STATUS AllocateDmaBuffer(EFI_BOOT_SERVICES *bs, EFI_MEMORY_TYPE type, UINTN pages, VOID **host,
                             UINT64 attributes) {
  if (host == nullptr || (type != EfiBootServicesData && type != EfiRuntimeServicesData))
    return EFI_INVALID_PARAMETER;
  if ((attributes & ~kBufferAttributes) != 0) return EFI_UNSUPPORTED;
  EFI_PHYSICAL_ADDRESS address = 0;
  EFI_STATUS status = bs->AllocatePages(AllocateAnyPages, type, pages, &address);
  if (!EFI_ERROR(status)) *host = reinterpret_cast<VOID *>(address);
  return status;
}

}  // namespace

// One segment's root bridge. The protocol table is the first member of Instance so that From can
// turn the This of a call back into the Instance and follow owner. The boot services hold pointers
// to the table and to device_path's bytes, so neither may move or be resized while installed.
struct PciPlatform::RootBridge {
  struct Instance {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL protocol;
    RootBridge *owner;
  } instance;
  PciPlatform *platform = nullptr;
  EFI_HANDLE handle = nullptr;
  std::vector<uint8_t> device_path;
  std::vector<uint8_t> descriptors;

  static RootBridge &From(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This) {
    return *reinterpret_cast<Instance *>(This)->owner;
  }
  uint32_t segment() const { return instance.protocol.SegmentNumber; }

  // Each round reads one element through the protocol's own Mem.Read. That is MemAccess here,
  // which refuses, so the first round ends the poll with its error.
  static EFI_STATUS EFIAPI PollMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                   UINT64 Address, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result) {
    return PollUntil(From(This).platform->core_.BootServices(), Width, Mask, Value, Delay, Result,
                     [&](UINT64 *read) { return This->Mem.Read(This, Width, Address, 1, read); });
  }
  static EFI_STATUS EFIAPI PollIo(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                  UINT64 Address, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result) {
    return PollUntil(From(This).platform->core_.BootServices(), Width, Mask, Value, Delay, Result,
                     [&](UINT64 *read) { return This->Io.Read(This, Width, Address, 1, read); });
  }
  // No memory aperture: nothing in memory space is decoded by this bridge.
  static EFI_STATUS EFIAPI MemAccess(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                     UINT64, UINTN, VOID *Buffer) {
    AccessSteps steps;
    if (!StepsOf(Width, &steps) || Buffer == nullptr) return EFI_INVALID_PARAMETER;
    return EFI_INVALID_PARAMETER;
  }
  // Ports are used as given, with no translation, on the IoSpace the platform was built with;
  // whoever else holds that object sees the same values.
  static EFI_STATUS EFIAPI IoRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                  UINT64 Address, UINTN Count, VOID *Buffer) {
    return IoSpaceAccess(*From(This).platform->io_, Width, Address, Count, Buffer, false);
  }
  static EFI_STATUS EFIAPI IoWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                   UINT64 Address, UINTN Count, VOID *Buffer) {
    return IoSpaceAccess(*From(This).platform->io_, Width, Address, Count, Buffer, true);
  }
  // Common path of PciRead and PciWrite: unpack the address, find the shadow, run the access. A
  // function that has no shadow is not an error, as Shadow's null goes on to ConfigAccess.
  static EFI_STATUS Config(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINT32 Width, UINT64 Address, UINTN Count,
                           VOID *Buffer, bool write) {
    RootBridge &self = From(This);
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS address;
    // Address packs register, function, device and bus from the low byte up, with the extended
    // register in the high 32 bits. 0x001F0310 is bus 0, device 0x1F, function 3, register 0x10.
    std::memcpy(&address, &Address, sizeof address);
    if (address.Device > 0x1F || address.Function > 7) return EFI_INVALID_PARAMETER;
    // An extended register, when not 0, replaces the 8-bit one; that is the way to offsets past
    // 0xFF.
    uint64_t reg = address.ExtendedRegister != 0 ? address.ExtendedRegister : address.Register;
    PciFunctionImage *image =
        self.platform->Shadow(self.segment(), address.Bus, address.Device, address.Function);
    return ConfigAccess(image, Width, reg, Count, Buffer, write);
  }
  static EFI_STATUS EFIAPI PciRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                   UINT64 Address, UINTN Count, VOID *Buffer) {
    return Config(This, Width, Address, Count, Buffer, false);
  }
  static EFI_STATUS EFIAPI PciWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                    UINT64 Address, UINTN Count, VOID *Buffer) {
    return Config(This, Width, Address, Count, Buffer, true);
  }
  static EFI_STATUS EFIAPI CopyMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                   UINT64, UINT64, UINTN) {
    AccessSteps steps;
    if (!StepsOf(Width, &steps)) return EFI_INVALID_PARAMETER;
    return EFI_INVALID_PARAMETER;  // memory space is not decoded here
  }
  static EFI_STATUS EFIAPI Map(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation,
                               VOID *HostAddress, UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress,
                               VOID **Mapping) {
    return MapIdentity(Operation, EfiPciOperationMaximum, HostAddress, NumberOfBytes, DeviceAddress, Mapping);
  }
  static EFI_STATUS EFIAPI Unmap(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, VOID *) { return EFI_SUCCESS; }
  static EFI_STATUS EFIAPI AllocateBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE,
                                          EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID **HostAddress,
                                          UINT64 Attributes) {
    return AllocateDmaBuffer(From(This).platform->core_.BootServices(), MemoryType, Pages, HostAddress, Attributes);
  }
  static EFI_STATUS EFIAPI FreeBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress) {
    return From(This).platform->core_.BootServices()->FreePages(reinterpret_cast<EFI_PHYSICAL_ADDRESS>(HostAddress),
                                                                Pages);
  }
  static EFI_STATUS EFIAPI Flush(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *) { return EFI_SUCCESS; }
  static EFI_STATUS EFIAPI GetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, UINT64 *Supports, UINT64 *Attributes) {
    if (Supports == nullptr && Attributes == nullptr) return EFI_INVALID_PARAMETER;
    if (Supports != nullptr) *Supports = 0;
    if (Attributes != nullptr) *Attributes = 0;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, UINT64 Attributes, UINT64 *, UINT64 *) {
    return Attributes == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
  }
  // The caller gets a pointer into the bridge's own vector, not a copy: it must not free it, and
  // it lasts as long as the platform. The constructor fills the vector before the protocol is
  // installed and nothing changes it later.
  static EFI_STATUS EFIAPI Configuration(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, VOID **Resources) {
    if (Resources == nullptr) return EFI_INVALID_PARAMETER;
    *Resources = From(This).descriptors.data();
    return EFI_SUCCESS;
  }
};

// One function's PCI I/O. Instance and owner work as in RootBridge. Configuration access goes
// straight to image, port reads and writes straight to the shared IoSpace, and memory and polling
// through the root bridge's protocol.
struct PciPlatform::Function {
  struct Instance {
    EFI_PCI_IO_PROTOCOL protocol;
    Function *owner;
  } instance;
  PciPlatform *platform = nullptr;
  RootBridge *bridge = nullptr;
  // Points into the platform's images_, which is why that vector must not grow or shrink. Writes
  // through the root bridge reach the same bytes.
  PciFunctionImage *image = nullptr;
  EFI_HANDLE handle = nullptr;
  std::vector<uint8_t> device_path;

  static Function &From(EFI_PCI_IO_PROTOCOL *This) { return *reinterpret_cast<Instance *>(This)->owner; }
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge() { return &bridge->instance.protocol; }

  // BAR access: only the pass-through index reaches the bus; the hosted machine maps no
  // device's registers.
  static EFI_STATUS EFIAPI PollMem(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                   UINT64 Offset, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result) {
    if (BarIndex != EFI_PCI_IO_PASS_THROUGH_BAR) return EFI_UNSUPPORTED;
    // The width can be cast because both protocols number their widths alike. In pass-through,
    // Offset is the address on the bus rather than one within a BAR.
    return From(This).Bridge()->PollMem(From(This).Bridge(), static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH>(Width),
                                        Offset, Mask, Value, Delay, Result);
  }
  static EFI_STATUS EFIAPI PollIo(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                  UINT64 Offset, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result) {
    if (BarIndex != EFI_PCI_IO_PASS_THROUGH_BAR) return EFI_UNSUPPORTED;
    return From(This).Bridge()->PollIo(From(This).Bridge(), static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH>(Width),
                                       Offset, Mask, Value, Delay, Result);
  }
  static EFI_STATUS EFIAPI MemRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                   UINT64 Offset, UINTN Count, VOID *Buffer) {
    if (BarIndex != EFI_PCI_IO_PASS_THROUGH_BAR) return EFI_UNSUPPORTED;
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = From(This).Bridge();
    return bridge->Mem.Read(bridge, static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH>(Width), Offset, Count, Buffer);
  }
  static EFI_STATUS EFIAPI MemWrite(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                    UINT64 Offset, UINTN Count, VOID *Buffer) {
    if (BarIndex != EFI_PCI_IO_PASS_THROUGH_BAR) return EFI_UNSUPPORTED;
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = From(This).Bridge();
    return bridge->Mem.Write(bridge, static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH>(Width), Offset, Count, Buffer);
  }
  static EFI_STATUS EFIAPI IoRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                  UINT64 Offset, UINTN Count, VOID *Buffer) {
    if (BarIndex != EFI_PCI_IO_PASS_THROUGH_BAR) return EFI_UNSUPPORTED;
    return IoSpaceAccess(*From(This).platform->io_, Width, Offset, Count, Buffer, false);
  }
  static EFI_STATUS EFIAPI IoWrite(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                   UINT64 Offset, UINTN Count, VOID *Buffer) {
    if (BarIndex != EFI_PCI_IO_PASS_THROUGH_BAR) return EFI_UNSUPPORTED;
    return IoSpaceAccess(*From(This).platform->io_, Width, Offset, Count, Buffer, true);
  }
  // Same access as the root bridge's, with one status changed: PCI I/O reports a range past the
  // space as EFI_UNSUPPORTED. A bad width or null buffer keeps EFI_INVALID_PARAMETER. Two Uint32
  // at 0xFFC end at 0x1004, so ConfigAccess gives EFI_INVALID_PARAMETER and the caller sees
  // EFI_UNSUPPORTED.
  static EFI_STATUS Config(EFI_PCI_IO_PROTOCOL *This, UINT32 Width, UINT32 Offset, UINTN Count, VOID *Buffer,
                           bool write) {
    EFI_STATUS status = ConfigAccess(From(This).image, Width, Offset, Count, Buffer, write);
    return status == EFI_INVALID_PARAMETER && Buffer != nullptr && Width < EfiPciIoWidthMaximum ? EFI_UNSUPPORTED
                                                                                                 : status;
  }
  static EFI_STATUS EFIAPI PciRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                   UINTN Count, VOID *Buffer) {
    return Config(This, Width, Offset, Count, Buffer, false);
  }
  static EFI_STATUS EFIAPI PciWrite(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                    UINTN Count, VOID *Buffer) {
    return Config(This, Width, Offset, Count, Buffer, true);
  }
  static EFI_STATUS EFIAPI CopyMem(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINT8, UINT64,
                                   UINTN) {
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI Map(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_OPERATION Operation, VOID *HostAddress,
                               UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress, VOID **Mapping) {
    return MapIdentity(Operation, EfiPciIoOperationMaximum, HostAddress, NumberOfBytes, DeviceAddress, Mapping);
  }
  static EFI_STATUS EFIAPI Unmap(EFI_PCI_IO_PROTOCOL *, VOID *) { return EFI_SUCCESS; }
  static EFI_STATUS EFIAPI AllocateBuffer(EFI_PCI_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE MemoryType,
                                          UINTN Pages, VOID **HostAddress, UINT64 Attributes) {
    return AllocateDmaBuffer(From(This).platform->core_.BootServices(), MemoryType, Pages, HostAddress, Attributes);
  }
  static EFI_STATUS EFIAPI FreeBuffer(EFI_PCI_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress) {
    return From(This).platform->core_.BootServices()->FreePages(reinterpret_cast<EFI_PHYSICAL_ADDRESS>(HostAddress),
                                                                Pages);
  }
  static EFI_STATUS EFIAPI Flush(EFI_PCI_IO_PROTOCOL *) { return EFI_SUCCESS; }
  static EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL *This, UINTN *Segment, UINTN *Bus, UINTN *Device,
                                       UINTN *FunctionNumber) {
    if (Segment == nullptr || Bus == nullptr || Device == nullptr || FunctionNumber == nullptr)
      return EFI_INVALID_PARAMETER;
    const PciFunctionImage &image = *From(This).image;
    *Segment = image.segment;
    *Bus = image.bus;
    *Device = image.device;
    *FunctionNumber = image.function;
    return EFI_SUCCESS;
  }
  // The I/O, memory and bus-master enables of the Command register.
  uint64_t Enabled() const {
    // Read from the shadow each time, not cached, so a write to the Command register through
    // PciWrite shows here too.
    uint64_t attributes = 0;
    for (int bit = 0; bit < 3; ++bit)
      if ((image->bytes[kCommandOffset] >> bit) & 1) attributes |= kCommandAttributes[bit];
    return attributes;
  }
  // Makes the three enables exactly what attributes says and keeps bits 3 to 7 of the low Command
  // byte; the high byte is not touched. Other attribute bits would be ignored here, but the
  // Attributes call has refused them before.
  void SetEnabled(uint64_t attributes) {
    uint8_t command = image->bytes[kCommandOffset] & ~0x07;
    for (int bit = 0; bit < 3; ++bit)
      if (attributes & kCommandAttributes[bit]) command |= static_cast<uint8_t>(1 << bit);
    image->bytes[kCommandOffset] = command;
  }
  static EFI_STATUS EFIAPI Attributes(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                      UINT64 Attributes, UINT64 *Result) {
    Function &self = From(This);
    constexpr uint64_t supported = EFI_PCI_ATTRIBUTE_IO | EFI_PCI_ATTRIBUTE_MEMORY | EFI_PCI_ATTRIBUTE_BUS_MASTER;
    switch (Operation) {
      case EfiPciIoAttributeOperationGet:
      case EfiPciIoAttributeOperationSupported:
        if (Result == nullptr) return EFI_INVALID_PARAMETER;
        *Result = Operation == EfiPciIoAttributeOperationGet ? self.Enabled() : supported;
        return EFI_SUCCESS;
      case EfiPciIoAttributeOperationSet:
      case EfiPciIoAttributeOperationEnable:
      case EfiPciIoAttributeOperationDisable:
        if ((Attributes & ~supported) != 0) return EFI_UNSUPPORTED;
        // Set replaces the three enables, Enable adds to them, Disable takes away. With Command at
        // 0x07, disabling bus master leaves I/O and memory, so the byte becomes 0x03.
        if (Operation == EfiPciIoAttributeOperationSet) self.SetEnabled(Attributes);
        else if (Operation == EfiPciIoAttributeOperationEnable) self.SetEnabled(self.Enabled() | Attributes);
        else self.SetEnabled(self.Enabled() & ~Attributes);
        return EFI_SUCCESS;
      default:
        return EFI_INVALID_PARAMETER;
    }
  }
  static EFI_STATUS EFIAPI GetBarAttributes(EFI_PCI_IO_PROTOCOL *, UINT8, UINT64 *Supports, VOID **Resources) {
    if (Supports == nullptr && Resources == nullptr) return EFI_INVALID_PARAMETER;
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI SetBarAttributes(EFI_PCI_IO_PROTOCOL *, UINT64, UINT8, UINT64 *Offset, UINT64 *Length) {
    if (Offset == nullptr || Length == nullptr) return EFI_INVALID_PARAMETER;
    return EFI_UNSUPPORTED;
  }
};

namespace {

// The Pci() nodes from the root to a function: through the bridges whose secondary bus
// leads to its bus (a loop of bridges ends the walk).
void AppendPciNodes(std::vector<uint8_t> *path, const std::vector<PciFunctionImage> &all,
                    const PciFunctionImage &image, int depth) {
  // The bound is what stops a loop of bridges: each level still adds its own node, so a loop ends
  // with 33 of them.
  if (depth < 32) {
    for (const PciFunctionImage &bridge : all) {
      // Bit 7 of the header type only marks a multi-function device; 0x81 is a bridge as much as
      // 0x01.
      bool is_bridge = (bridge.bytes[kHeaderTypeOffset] & 0x7F) == 1;
      // A bridge whose secondary bus is its own bus, such as an unconfigured one with 0 there on
      // bus 0, would lead to itself; the last test leaves it out.
      if (is_bridge && bridge.segment == image.segment && bridge.bytes[kSecondaryBusOffset] == image.bus &&
          bridge.bus != image.bus) {
        // The bridge's nodes go first, so the path runs from the root down. For 02:00.0 behind a
        // bridge 00:1c.0 with secondary bus 2, the call adds Pci(1C,0) and the code below adds
        // Pci(0,0). The first matching bridge is taken.
        AppendPciNodes(path, all, bridge, depth + 1);
        break;
      }
    }
  }
  PCI_DEVICE_PATH node{};
  node.Device = image.device;
  node.Function = image.function;
  AppendNode(path, HARDWARE_DEVICE_PATH, HW_PCI_DP, node);
}

}  // namespace

PciPlatform::PciPlatform(Core &core, std::vector<PciFunctionImage> functions, std::shared_ptr<IoSpace> io)
    : core_(core), io_(std::move(io)) {
  EFI_BOOT_SERVICES *bs = core_.BootServices();
  // A set, so several functions of a segment share one bridge. It has to be filled before
  // functions is moved from.
  std::set<uint32_t> segments;
  for (const PciFunctionImage &image : functions) segments.insert(image.segment);
  // A machine without PCI functions still gets a root bridge, for segment 0, on which a valid
  // configuration read gives all ones.
  if (segments.empty()) segments.insert(0);
  // From here on images_ keeps its size, since every Function holds a pointer to its element.
  images_ = std::move(functions);
  for (uint32_t segment : segments) {
    auto bridge = std::make_unique<RootBridge>();
    bridge->platform = this;
    // The struct lives on the heap, so the addresses registered below stay the same when the
    // unique_ptr is moved into bridges_.
    bridge->instance.owner = bridge.get();
    bridge->instance.protocol = {core_.PlatformImageHandle(),
                                 RootBridge::PollMem,
                                 RootBridge::PollIo,
                                 {RootBridge::MemAccess, RootBridge::MemAccess},
                                 {RootBridge::IoRead, RootBridge::IoWrite},
                                 {RootBridge::PciRead, RootBridge::PciWrite},
                                 RootBridge::CopyMem,
                                 RootBridge::Map,
                                 RootBridge::Unmap,
                                 RootBridge::AllocateBuffer,
                                 RootBridge::FreeBuffer,
                                 RootBridge::Flush,
                                 RootBridge::GetAttributes,
                                 RootBridge::SetAttributes,
                                 RootBridge::Configuration,
                                 segment};
    AppendDescriptor(&bridge->descriptors, ACPI_ADDRESS_SPACE_TYPE_BUS, 0, 0xFF);
    AppendDescriptor(&bridge->descriptors, ACPI_ADDRESS_SPACE_TYPE_IO, 0, IoSpace::kSize - 1);
    // The end tag closes the list for a reader that walks it; its second byte is the checksum, and
    // 0 counts as valid.
    bridge->descriptors.insert(bridge->descriptors.end(), {ACPI_END_TAG_DESCRIPTOR, 0});
    ACPI_HID_DEVICE_PATH root{};
    root.HID = EISA_PNP_ID(0x0A08);  // a PCI Express root complex: PcieRoot(segment)
    root.UID = segment;
    AppendNode(&bridge->device_path, ACPI_DEVICE_PATH, ACPI_DP, root);
    std::vector<uint8_t> path = bridge->device_path;
    AppendEnd(&path);
    bridge->device_path = path;
    status_ = bs->InstallMultipleProtocolInterfaces(&bridge->handle, &gEfiDevicePathProtocolGuid,
                                                    bridge->device_path.data(), &gEfiPciRootBridgeIoProtocolGuid,
                                                    &bridge->instance.protocol, nullptr);
    // The failed bridge is not in bridges_, so the destructor will not uninstall it; it takes back
    // those installed earlier. The caller learns of the failure from status().
    if (EFI_ERROR(status_)) return;
    bridges_.push_back(std::move(bridge));
  }
  for (PciFunctionImage &image : images_) {
    auto function = std::make_unique<Function>();
    function->platform = this;
    function->image = &image;
    for (auto &bridge : bridges_)
      if (bridge->segment() == image.segment) function->bridge = bridge.get();
    function->instance.owner = function.get();
    function->instance.protocol = {Function::PollMem,
                                   Function::PollIo,
                                   {Function::MemRead, Function::MemWrite},
                                   {Function::IoRead, Function::IoWrite},
                                   {Function::PciRead, Function::PciWrite},
                                   Function::CopyMem,
                                   Function::Map,
                                   Function::Unmap,
                                   Function::AllocateBuffer,
                                   Function::FreeBuffer,
                                   Function::Flush,
                                   Function::GetLocation,
                                   Function::Attributes,
                                   Function::GetBarAttributes,
                                   Function::SetBarAttributes,
                                   0,
                                   nullptr};
    // The bridge's path without its four-byte end node: 12 of its 16 bytes, to be continued with
    // Pci nodes and closed again.
    function->device_path.assign(function->bridge->device_path.begin(), function->bridge->device_path.end() - 4);
    AppendPciNodes(&function->device_path, images_, image, 0);
    AppendEnd(&function->device_path);
    EFI_STATUS installed = bs->InstallMultipleProtocolInterfaces(&function->handle, &gEfiDevicePathProtocolGuid,
                                                                 function->device_path.data(), &gEfiPciIoProtocolGuid,
                                                                 &function->instance.protocol, nullptr);
    // A function on a bus no bridge leads to can have the path of another: it stays
    // reachable through the root bridge only.
    if (installed == EFI_ALREADY_STARTED) continue;
    status_ = installed;
    if (EFI_ERROR(status_)) return;
    functions_.push_back(std::move(function));
  }
}

// Functions go before the bridges, the reverse of the order in which they were installed. Both
// lists hold only what was installed, so this also fits a constructor that stopped early. The
// structs themselves are freed only after this body has run.
PciPlatform::~PciPlatform() {
  EFI_BOOT_SERVICES *bs = core_.BootServices();
  for (auto &function : functions_)
    bs->UninstallMultipleProtocolInterfaces(function->handle, &gEfiDevicePathProtocolGuid,
                                            function->device_path.data(), &gEfiPciIoProtocolGuid,
                                            &function->instance.protocol, nullptr);
  for (auto &bridge : bridges_)
    bs->UninstallMultipleProtocolInterfaces(bridge->handle, &gEfiDevicePathProtocolGuid, bridge->device_path.data(),
                                            &gEfiPciRootBridgeIoProtocolGuid, &bridge->instance.protocol, nullptr);
}

// Compares all four parts over the list in turn. The pointer stays valid for the life of the
// platform, and changes made through it show in both protocols.
PciFunctionImage *PciPlatform::Shadow(uint32_t segment, uint8_t bus, uint8_t device, uint8_t function) {
  for (PciFunctionImage &image : images_)
    if (image.segment == segment && image.bus == bus && image.device == device && image.function == function)
      return &image;
  return nullptr;
}

}  // namespace host

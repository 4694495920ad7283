// Device path to text: the walker, the growing text and the generic node form.
#include "base/guards.h"
#include "base/memory.h"
#include "node_reader.h"
#include "to_text.h"
#include "support/device_path.h"
#include "support/device_path_text.h"
#include "support/print.h"

namespace device_path {

namespace {

struct GenericPathName {
  UINT64 Type;
  const CHAR16 *Name;
};

constexpr GenericPathName GenericPathNameTable[] = {
    {HARDWARE_DEVICE_PATH, u"HardwarePath"},
    {ACPI_DEVICE_PATH, u"AcpiPath"},
    {MESSAGING_DEVICE_PATH, u"Msg"},
    {MEDIA_DEVICE_PATH, u"MediaPath"},
    {BBS_DEVICE_PATH, u"BbsPath"},
    {0, nullptr},
};

const NodeToTextRow *FindRow(const EFI_DEVICE_PATH_PROTOCOL *node) {
  for (const NodeToTextRow *row = NodeToTextTable; row->Formatter; ++row)
    if (row->Type == node->Type && row->SubType == node->SubType) return row;
  return nullptr;
}

}  // namespace

CHAR16 *AppendToTextBuilder(TextBuilder *Builder, const CHAR16 *Format, ...) {
  if (Builder->Failed) return nullptr;
  va_list args;
  va_start(args, Format);
  va_list measure;
  va_copy(measure, args);
  UINTN need = MeasureFormattedText(Format, measure);
  va_end(measure);

  UINTN used = 2 * Builder->Length;
  if (Builder->Capacity < used + 2 * need + 2) {
    UINTN capacity = used + 4 * need + 4;
    VOID *grown = ReallocatePool(used, capacity, Builder->Text);
    if (!grown) {
      // The text so far cannot be finished: drop it rather than hand out part of it.
      FreePool(Builder->Text);
      *Builder = TextBuilder{nullptr, 0, 0, true};
      va_end(args);
      return nullptr;
    }
    Builder->Text = static_cast<CHAR16 *>(grown);
    Builder->Capacity = capacity;
  }
  FormatTextBufferV(Builder->Text + Builder->Length, Builder->Capacity - used, Format, args);
  va_end(args);
  Builder->Length += need;
  return Builder->Text;
}

void AppendHexBytes(TextBuilder *Builder, const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset, UINTN Count) {
  const UINT8 *bytes = NodeBytes(Node) + Offset;
  for (UINTN i = 0; i < Count; ++i) AppendToTextBuilder(Builder, u"%02x", bytes[i]);
}

void FormatGenericNode(TextBuilder *Builder, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const CHAR16 *name = nullptr;
  for (const GenericPathName *row = GenericPathNameTable; row->Name; ++row)
    if (row->Type == Node->Type) name = row->Name;
  if (name)
    AppendToTextBuilder(Builder, u"%s(%d", name, Node->SubType);
  else
    AppendToTextBuilder(Builder, u"Path(%d,%d", Node->Type, Node->SubType);
  UINTN length = DeviceNodeLength(Node);
  if (length > 4) {
    AppendToTextBuilder(Builder, u",");
    AppendHexBytes(Builder, Node, 4, length - 4);
  }
  AppendToTextBuilder(Builder, u")");
}

}  // namespace device_path

CHAR16 *ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN DisplayOnly,
                                BOOLEAN AllowShortcuts) {
  using namespace device_path;
  // A malformed path could send the walk anywhere: refuse it before reading a node.
  if (!DevicePath || !CheckDevicePathLengths(DevicePath, 0)) return nullptr;

  TextBuilder builder{nullptr, 0, 0, false};
  for (const EFI_DEVICE_PATH_PROTOCOL *node = DevicePath; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    const NodeToTextRow *row = FindRow(node);
    if (builder.Length > 0 && !IsEndInstanceNode(node) && builder.Text[builder.Length - 1] != u',')
      AppendToTextBuilder(&builder, u"/");

    // Formatters read fixed offsets and strings up to their NUL: the copy is zeroed past
    // the node's own bytes, up to its full size and a few bytes more, so neither a short
    // node nor an unterminated string reads outside it.
    constexpr UINTN Guard = 4;
    UINTN length = DeviceNodeLength(node);
    UINTN full = row && row->FullSize > length ? row->FullSize : length;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> copy(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(AllocateZeroPool(full + Guard)));
    if (!copy) {
      FreePool(builder.Text);
      return nullptr;
    }
    CopyMem(copy.Get(), node, length);
    (row ? row->Formatter : FormatGenericNode)(&builder, copy.Get(), DisplayOnly, AllowShortcuts);
    if (builder.Failed) return nullptr;
  }
  if (!builder.Text) return static_cast<CHAR16 *>(AllocateZeroPool(sizeof(CHAR16)));
  return builder.Text;
}

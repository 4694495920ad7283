// Finding the CodeView debug file name of a loaded PE32, PE32+ or TE image.
#include "support/image_debug.h"

#include "base/byte_order.h"
#include "base/memory.h"

namespace {

// Walks from an image's headers to its debug directory and returns a pointer to the file name in
// the first usable CodeView record. The header is at offset 0, or where a DOS header points, and
// its signature selects the TE or the PE lookup. Either one fills a DebugDirectory, whose entries
// are then scanned in order. Reads go through ImageView, which works with signed offsets from the
// image base. The name is not copied, so it lasts no longer than the image memory.
constexpr UINT16 kDosSignature = 0x5A4D;  // "MZ"
constexpr UINT16 kTeSignature = 0x5A56;   // "VZ"
constexpr UINT32 kPeSignature = 0x00004550;
constexpr UINT32 kDosNewHeaderOffset = 60;
constexpr INT64 kTeHeaderSize = 40;
constexpr UINT32 kTeDebugDirectory = 32;
constexpr UINT32 kOptionalHeader = 24;  // after the signature and the COFF file header
constexpr UINT16 kMachineIa32 = 0x014C;
constexpr UINT16 kMachineX64 = 0x8664;
constexpr UINT16 kMachineIa64 = 0x0200;
constexpr UINT16 kMagicPe32 = 0x010B;
constexpr UINT16 kMagicPe32Plus = 0x020B;
constexpr UINT32 kDebugDirectoryIndex = 6;
constexpr UINT64 kDebugEntrySize = 28;
constexpr UINT32 kCodeViewType = 2;

// Reads inside the image only; every offset comes from the image itself.
class ImageView {
 public:
  ImageView(const VOID *Base, UINT64 Size) : base_(static_cast<const UINT8 *>(Base)), size_(Size) {}

  // Subtracting from size_ avoids the overflow that Offset + Length could have. With 100 bytes,
  // offset 96 and length 4 pass, offset 97 fails. Negative offsets can arise from a TE bias and
  // are refused here.
  bool Contains(INT64 Offset, UINT64 Length) const {
    return Offset >= 0 && static_cast<UINT64>(Offset) <= size_ && Length <= size_ - static_cast<UINT64>(Offset);
  }
  bool Read16(INT64 Offset, UINT16 *Value) const {
    if (!Contains(Offset, 2)) return false;
    *Value = ReadLittleEndian16(base_ + Offset);
    return true;
  }
  bool Read32(INT64 Offset, UINT32 *Value) const {
    if (!Contains(Offset, 4)) return false;
    *Value = ReadLittleEndian32(base_ + Offset);
    return true;
  }
  // Does no check of its own: callers must have Contains cover the bytes first.
  const UINT8 *At(INT64 Offset) const { return base_ + Offset; }
  UINT64 Size() const { return size_; }

 private:
  const UINT8 *base_;
  UINT64 size_;
};

// Where the debug directory's entries lie and how an entry's RVA maps to an offset.
struct DebugDirectory {
  // Signed, because a TE bias can push a small address below zero; Contains then rejects the
  // entry.
  INT64 entries = 0;
  UINT32 size = 0;
  INT64 bias = 0;  // added to a record's RVA
};

bool FindTeDirectory(const ImageView &Image, INT64 Header, DebugDirectory *Directory) {
  UINT16 stripped = 0;
  UINT32 address = 0;
  if (!Image.Read16(Header + 6, &stripped) || !Image.Read32(Header + kTeDebugDirectory, &address) ||
      !Image.Read32(Header + kTeDebugDirectory + 4, &Directory->size) || address == 0)
    return false;
  // A TE image is its PE image with StrippedSize bytes replaced by the 40-byte TE header.
  Directory->bias = kTeHeaderSize - stripped;
  // With 512 bytes stripped the bias is 40 - 512 = -472, so address 4096 lies 3624 bytes after the
  // TE header.
  Directory->entries = Header + address + Directory->bias;
  return true;
}

bool FindPeDirectory(const ImageView &Image, INT64 Header, DebugDirectory *Directory) {
  UINT16 machine = 0;
  UINT16 magic = 0;
  if (!Image.Read16(Header + 4, &machine) || !Image.Read16(Header + kOptionalHeader, &magic)) return false;
  bool plus;
  // An IA32 machine is taken as PE32 whatever the magic says. For other machines the magic
  // decides, and a PE32 magic on X64 or IA64 is refused.
  if (machine == kMachineIa32) {
    plus = false;
  } else if (magic == kMagicPe32Plus) {
    plus = true;
  } else if (magic == kMagicPe32 && machine != kMachineX64 && machine != kMachineIa64) {
    plus = false;
  } else {
    return false;
  }
  const INT64 optional = Header + kOptionalHeader;
  UINT32 directories = 0;
  // The directory count sits just before the directory table, 16 bytes later in PE32+ because of
  // its wider fields. Index 6 exists only if the count is at least 7.
  if (!Image.Read32(optional + (plus ? 108 : 92), &directories) || directories <= kDebugDirectoryIndex) return false;
  // Directory entries are 8 bytes each: 96 + 6 * 8 = 144 for PE32, 112 + 6 * 8 = 160 for PE32+.
  const INT64 debug = optional + (plus ? 160 : 144);
  UINT32 address = 0;
  if (!Image.Read32(debug, &address) || !Image.Read32(debug + 4, &Directory->size) || address == 0) return false;
  // A loaded PE image is laid out by RVA, so addresses serve as offsets unchanged.
  Directory->entries = address;
  Directory->bias = 0;
  return true;
}

// The name of a CodeView record at Record (SizeOfData bytes), or NULL.
const CHAR8 *CodeViewName(const ImageView &Image, INT64 Record, UINT32 RecordSize) {
  if (!Image.Contains(Record, 4)) return nullptr;
  INT64 fixed;
  // The signature decides how many fixed bytes, itself included, come before the name.
  if (CompareMem(Image.At(Record), "MTOC", 4) == 0) {
    fixed = 20;
  } else if (CompareMem(Image.At(Record), "RSDS", 4) == 0) {
    fixed = 24;
  } else if (CompareMem(Image.At(Record), "NB10", 4) == 0) {
    fixed = 16;
  } else {
    return nullptr;
  }
  // The name ends inside the record and inside the image.
  UINT64 end = static_cast<UINT64>(Record) + RecordSize;
  if (end > Image.Size()) end = Image.Size();
  // An RSDS record at 3000 with size 30 is searched from 3024 to 3029, and a NUL must turn up
  // there. A record shorter than its fixed part skips the loop and gives NULL.
  for (UINT64 at = static_cast<UINT64>(Record + fixed); at < end; ++at) {
    if (*Image.At(static_cast<INT64>(at)) == 0) return reinterpret_cast<const CHAR8 *>(Image.At(Record + fixed));
  }
  return nullptr;
}

}  // namespace

const CHAR8 *LocateDebugFileName(const VOID *ImageBase, UINT64 ImageSize) {
  if (!ImageBase) return nullptr;
  const ImageView image(ImageBase, ImageSize);
  INT64 header = 0;
  UINT16 dos = 0;
  if (image.Read16(0, &dos) && dos == kDosSignature) {
    UINT32 offset = 0;
    if (!image.Read32(kDosNewHeaderOffset, &offset)) return nullptr;
    header = offset;
  }

  DebugDirectory directory;
  UINT16 te = 0;
  UINT32 pe = 0;
  if (image.Read16(header, &te) && te == kTeSignature) {
    if (!FindTeDirectory(image, header, &directory)) return nullptr;
  } else if (image.Read32(header, &pe) && pe == kPeSignature) {
    if (!FindPeDirectory(image, header, &directory)) return nullptr;
  } else {
    return nullptr;
  }

  // The 64-bit counter cannot wrap even when size is close to 4 GiB. Size 56 visits offsets 0 and
  // 28.
  for (UINT64 offset = 0; offset < directory.size; offset += kDebugEntrySize) {
    const INT64 entry = directory.entries + static_cast<INT64>(offset);
    if (!image.Contains(entry, kDebugEntrySize)) return nullptr;
    UINT32 type = 0, dataSize = 0, rva = 0;
    // The results can be ignored: the Contains test above covers all 28 bytes of the entry.
    image.Read32(entry + 12, &type);
    image.Read32(entry + 16, &dataSize);
    image.Read32(entry + 20, &rva);
    if (type != kCodeViewType || dataSize == 0) continue;
    const CHAR8 *name = CodeViewName(image, static_cast<INT64>(rva) + directory.bias, dataSize);
    // A record without a usable name does not end the search; a later entry may have one.
    if (name) return name;
  }
  return nullptr;
}

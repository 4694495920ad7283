// The system event log a type-15 structure points at: its header and its records, read
// only inside the log area the structure declares.
#include "smbios_fields.h"

namespace {

using namespace SmbiosNames;

// The only access method handled here, the one whose address field holds a 32-bit physical address
// that can be read as a plain pointer.
constexpr UINT8 MemoryMapped32 = 3;
constexpr UINTN RecordHeaderSize = 8;  // type, length and the six date and time bytes
constexpr UINTN Type1HeaderSize = 16;

// Reads Header[0] to Header[15] without checking, so the caller must first make sure that
// Type1HeaderSize bytes lie inside the log area.
void PrintType1Header(const UINT8 *Header) {
  SmbiosText(u"Type 1 log header\r\n");
  SmbiosText(u"System Event Log Header Type1 Format:\r\n");
  SmbiosText(u"OEM Reserved:\r\n0x%x 0x%x 0x%x 0x%x 0x%x\r\n", static_cast<UINT32>(Header[0]),
             static_cast<UINT32>(Header[1]), static_cast<UINT32>(Header[2]), static_cast<UINT32>(Header[3]),
             static_cast<UINT32>(Header[4]));
  SmbiosText(u"Multiple Event Time Window: 0x%x\r\n", static_cast<UINT32>(Header[5]));
  SmbiosText(u"Multiple Event Count Increment: 0x%x\r\n", static_cast<UINT32>(Header[6]));
  SmbiosText(u"Pre-boot Event Log Reset - CMOS Address: 0x%x\r\n", static_cast<UINT32>(Header[7]));
  SmbiosText(u"Pre-boot Event Log Reset - CMOS Bit Index: 0x%x\r\n", static_cast<UINT32>(Header[8]));
  SmbiosText(u"CMOS Checksum - Starting Offset: 0x%x\r\n", static_cast<UINT32>(Header[9]));
  SmbiosText(u"CMOS Checksum - Byte Count: 0x%x\r\n", static_cast<UINT32>(Header[10]));
  SmbiosText(u"Reserved: 0x%x 0x%x 0x%x\r\n", static_cast<UINT32>(Header[12]), static_cast<UINT32>(Header[13]),
             static_cast<UINT32>(Header[14]));
  SmbiosText(u"HeaderRevision: 0x%x\r\n", static_cast<UINT32>(Header[15]));
}

// Both hex digits must be decimal digits before the value is converted, and Low and High are
// ordinary decimal bounds, both included. 0x59 becomes 59, while 0x1A fails because its low digit
// is 10.
bool IsBcd(UINT8 Value, UINT8 Low, UINT8 High) {
  if ((Value & 0x0F) > 9 || (Value >> 4) > 9) return false;
  UINT8 number = static_cast<UINT8>((Value >> 4) * 10 + (Value & 0x0F));
  return number >= Low && number <= High;
}

// The data format the structure's descriptors give the record type, 0xFF when none does.
UINT8 DataFormatOf(const SmbiosFields &F, UINT8 RecordType) {
  // A descriptor needs at least a type byte and a format byte. The 0xFF returned here matches no
  // case in PrintRecordData, so such a record gets no data lines.
  if (!F.Has(0x16, 1) || F.U8(0x16) < 2) return 0xFF;
  UINTN size = F.U8(0x16);
  // The loop is bounded by both the declared count and the structure itself, so an overlong count
  // cannot carry the reads past its end. With size 2, descriptor 3 has its type at 0x1D and its
  // format at 0x1E.
  for (UINTN i = 0; i < F.U8(0x15) && F.Has(0x17 + i * size, 2); ++i)
    if (F.U8(0x17 + i * size) == RecordType) return F.U8(0x18 + i * size);
  return 0xFF;
}

// Size counts only the bytes after the record header. Each format checks the length it needs
// before reading, so data that is too short prints nothing rather than a partial result.
void PrintRecordData(const SmbiosFields &F, UINT8 Format, const UINT8 *Data, UINTN Size) {
  switch (Format) {
    case 0x01:
      if (Size < 2) return;
      SmbiosText(u"SMBIOS structure associated with the hardware element that failed\r\n");
      SmbiosText(u"Structure handle = 0x%x\r\n", static_cast<UINT32>(SmbiosRead16(Data)));
      return;
    case 0x02:
      if (Size < 4) return;
      SmbiosText(u"multiple-event counter: 0x%x\r\n", SmbiosRead32(Data));
      return;
    // The handle takes bytes 0 and 1 and the counter bytes 2 to 5, hence the minimum of six.
    case 0x03:
      if (Size < 6) return;
      SmbiosText(u"SMBIOS structure associated with the hardware element that failed\r\n");
      SmbiosText(u"Structure handle = 0x%x\r\n", static_cast<UINT32>(SmbiosRead16(Data)));
      SmbiosText(u"multiple-event counter: 0x%x\r\n", SmbiosRead32(Data + 2));
      return;
    case 0x04:
      if (Size < 8) return;
      SmbiosText(u"POST Results Bitmap - First DWORD:\r\n");
      F.Bits(u"", PostResults1, SmbiosRead32(Data));
      SmbiosText(u"POST Results Bitmap - Second DWORD:\r\n");
      F.Bits(u"", PostResults2, SmbiosRead32(Data + 4));
      return;
    case 0x05:
      if (Size < 4) return;
      PrintSystemManagementType(F, SmbiosRead32(Data));
      return;
    case 0x06:
      if (Size < 8) return;
      PrintSystemManagementType(F, SmbiosRead32(Data));
      SmbiosText(u"multiple-event counter: 0x%x\r\n", SmbiosRead32(Data + 4));
      return;
    default:
      return;
  }
}

}  // namespace

EFI_STATUS PrintEventLog(const SmbiosFields &F) {
  if (!F.Has(0x0A, 1) || !F.Has(0x10, 4) || !F.Has(0x14, 1)) return EFI_SUCCESS;
  UINT8 method = F.U8(0x0A);
  if (method != MemoryMapped32) {
    SmbiosText(u"Access Method %d has not supported\r\n", static_cast<UINT32>(method));
    return EFI_UNSUPPORTED;
  }
  // The physical address is dereferenced directly, which relies on the firmware's identity mapping
  // of memory.
  const auto *log = reinterpret_cast<const UINT8 *>(static_cast<UINTN>(F.U32(0x10)));
  // All three are 16-bit fields widened to UINTN, so sums such as headerAt + Type1HeaderSize
  // cannot wrap in the bounds checks. The two offsets count from the start of the log.
  UINTN area = F.U16(4), headerAt = F.U16(6), dataAt = F.U16(8);
  if (log == nullptr) return EFI_SUCCESS;

  SmbiosText(u"\r\nLog Header: ");
  UINT8 format = F.U8(0x14);
  if (format == 0) {
    SmbiosText(u"No Header\r\n");
  } else if (format == 1) {
    if (headerAt + Type1HeaderSize <= area) {
      PrintType1Header(log + headerAt);
    } else {
      SmbiosText(u"Type 1 log header\r\n");
    }
  } else if (format >= 0x80) {
    SmbiosText(u"BIOS Vendor/OEM-specific format\r\n");
  } else {
    SmbiosText(u"Available for future assignment via this specification\r\n");
  }

  SmbiosText(u"\r\nSystem Event Log records:\r\n");
  // A record shorter than its own header would never move the walk on.
  for (UINTN at = dataAt; at + RecordHeaderSize <= area && log[at] != 0xFF;) {
    UINT8 type = log[at];
    // The top bit is a separate flag and has to be masked off: a length byte of 0x98 means 24
    // bytes, 16 of them data after the header.
    UINTN size = log[at + 1] & 0x7F;
    // Past this point size - RecordHeaderSize cannot underflow and the whole record lies inside
    // the area, which PrintRecordData depends on. A bad length ends the listing, since the next
    // record can no longer be located.
    if (size < RecordHeaderSize || at + size > area) break;
    F.ValueHii(SmbiosToken::EventLogDataFormat, EventLogDataFormats, type);
    SmbiosText(u"Log Header Len: ");
    SmbiosText(u" %d\r\n", static_cast<UINT32>(size));
    SmbiosText((log[at + 1] & 0x80) != 0 ? u"This record has been read\r\n" : u"This record has not been read\r\n");
    const UINT8 *time = log + at + 2;
    SmbiosText(u"Date/Time: ");
    // The bytes are year, month, day, hour, minute and second in BCD, so printing them in hex
    // shows the right decimal digits: 0x23 appears as 23. An all-zero stamp is rejected because
    // its month is 0.
    if (IsBcd(time[0], 0, 99) && IsBcd(time[1], 1, 12) && IsBcd(time[2], 1, 31) && IsBcd(time[3], 0, 23) &&
        IsBcd(time[4], 0, 59) && IsBcd(time[5], 0, 59)) {
      SmbiosText(u"%02x/%02x/%02x, %x:%x:%x\r\n", static_cast<UINT32>(time[0]), static_cast<UINT32>(time[1]),
                 static_cast<UINT32>(time[2]), static_cast<UINT32>(time[3]), static_cast<UINT32>(time[4]),
                 static_cast<UINT32>(time[5]));
    } else {
      SmbiosText(u"error\r\n");
    }
    PrintRecordData(F, DataFormatOf(F, type), log + at + RecordHeaderSize, size - RecordHeaderSize);
    at += size;
  }
  return EFI_SUCCESS;
}

/*
 * Moves question values between the browser and where they are kept. LoadStores fills an Edit and
 * a Saved copy for each buffer or variable store, and OwnValue and SavedValue for each name/value
 * question. ReadQuestion and WriteQuestion work on the edited side alone, IsDirty compares the two
 * sides, SaveStores sends the differences out and DiscardStores copies the saved side back. Buffer
 * and name/value stores go through the driver's config access protocol as text, variable stores
 * through the runtime services.
 */
#include "storage.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "support/device_path.h"
#include "support/hii.h"

namespace browser {

namespace {

constexpr CHAR16 kDigits[] = u"0123456789abcdef";

// Moves At past what it wrote and adds no terminator; the caller must have sized the buffer and
// end the string itself. The byte 0x3F becomes "3f".
void PutHex(CHAR16 *&At, const UINT8 *Bytes, UINTN Count) {
  for (UINTN i = 0; i < Count; ++i) {
    *At++ = kDigits[Bytes[i] >> 4];
    *At++ = kDigits[Bytes[i] & 0xF];
  }
}

void PutText(CHAR16 *&At, const CHAR16 *Text) {
  while (*Text) *At++ = *Text++;
}

// "&OFFSET=0&WIDTH=<size>" after the header: the whole store.
CHAR16 *WholeStoreRequest(FormSet &Set, const VarStore &Store) {
  PoolPtr<CHAR16> header(StoreHeader(Set, Store));
  if (!header) return nullptr;
  // The 32 spare characters cover the 16 of fixed text and the at most 8 digits.
  const UINTN length = StrLen(header.Get()) + 32;
  CHAR16 *request = static_cast<CHAR16 *>(AllocateZeroPool((length + 1) * sizeof(CHAR16)));
  if (!request) return nullptr;
  CHAR16 *at = request;
  PutText(at, header.Get());
  PutText(at, u"&OFFSET=0&WIDTH=");
  CHAR16 digits[8];
  UINTN n = 0;
  UINTN size = Store.Size;
  // Digits come out lowest first and are then copied backwards: size 0x1A4 collects 4, a, 1 and
  // writes "1a4". The do loop gives size 0 one digit.
  do {
    digits[n++] = kDigits[size & 0xF];
    size >>= 4;
  } while (size);
  while (n) *at++ = digits[--n];
  *at = 0;
  return request;
}

// Store.Edit must already hold Store.Size bytes, as ConfigToBlock writes the driver's answer
// straight into it. A failure may leave it partly filled; LoadStores clears it then.
bool ReadBufferStore(FormSet &Set, VarStore &Store) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = ConfigRoutingService();
  if (!Set.Access || !routing) return false;
  PoolPtr<CHAR16> request(WholeStoreRequest(Set, Store));
  if (!request) return false;
  const CHAR16 *progress = nullptr;
  PoolPtr<CHAR16> results;
  if (EFI_ERROR(Set.Access->ExtractConfig(Set.Access, request.Get(), &progress, results.Receive())) || !results)
    return false;
  UINTN size = Store.Size;
  return routing->ConfigToBlock(routing, results.Get(), Store.Edit, &size, &progress) == EFI_SUCCESS;
}

// The name of a name/value question (its VarOffset is the name's string id).
CHAR16 *QuestionName(FormSet &Set, const Statement &Question) {
  return LookupHiiText(Set.Hii, Question.VarOffset, nullptr);
}

bool IsNameValue(FormSet &Set, const Statement &Question) {
  VarStore *store = Question.VarStoreId ? FindStore(Set, Question.VarStoreId) : nullptr;
  return store && store->Kind == StoreKind::kNameValue;
}

// Name/value questions: "hdr&name" gives "hdr&name=<hex>", the value's bytes from the
// highest down.
void ReadNameValue(FormSet &Set, VarStore &Store, Statement &Question) {
  // The value is gathered in a UINT64, so wider questions are left alone.
  if (!Set.Access || Question.Width == 0 || Question.Width > 8) return;
  PoolPtr<CHAR16> header(StoreHeader(Set, Store));
  PoolPtr<CHAR16> name(QuestionName(Set, Question));
  if (!header || !name) return;
  const UINTN length = StrLen(header.Get()) + 1 + StrLen(name.Get());
  PoolPtr<CHAR16> request(static_cast<CHAR16 *>(AllocateZeroPool((length + 1) * sizeof(CHAR16))));
  if (!request) return;
  CHAR16 *at = request.Get();
  PutText(at, header.Get());
  *at++ = u'&';
  PutText(at, name.Get());
  const CHAR16 *progress = nullptr;
  PoolPtr<CHAR16> results;
  if (EFI_ERROR(Set.Access->ExtractConfig(Set.Access, request.Get(), &progress, results.Receive())) || !results)
    return;
  // Find "&name=" and read its digits.
  const UINTN name_length = StrLen(name.Get());
  for (const CHAR16 *p = results.Get(); *p; ++p) {
    // The "&" before and the "=" after make the match whole: the name 12 does not match "&123=".
    // The last test stays within the string because it runs only after the name has matched.
    if (*p != u'&' || StrnCmp(p + 1, name.Get(), name_length) != 0 || p[1 + name_length] != u'=') continue;
    UINT64 value = 0;
    UINTN digits = 0;
    for (const CHAR16 *d = p + 2 + name_length; *d && *d != u'&' && digits < 16; ++d, ++digits) {
      CHAR16 c = *d;
      UINT8 v = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : 0xFF;
      if (v == 0xFF) return;
      // "01f4" gives 0x1F4, or 500. A character that is no hex digit leaves the question as it
      // was.
      value = value << 4 | v;
    }
    // Setting both makes the question start out unchanged.
    Question.OwnValue = Question.SavedValue = value;
    return;
  }
}

// Works in two passes, one to size the string and one to fill it. Both must pick questions by the
// same test, or the text could outgrow the buffer.
EFI_STATUS WriteNameValues(FormSet &Set, VarStore &Store) {
  PoolPtr<CHAR16> header(StoreHeader(Set, Store));
  if (!header || !Set.Access) return EFI_NOT_FOUND;
  UINTN length = StrLen(header.Get());
  bool any = false;
  for (UINTN i = 0; i < Set.Statements.Count(); ++i) {
    Statement &q = Set.Statements[i];
    if (!q.IsQuestion || q.VarStoreId != Store.Id || q.OwnValue == q.SavedValue) continue;
    PoolPtr<CHAR16> name(QuestionName(Set, q));
    // Room for "&" and "=", the name, and 16 digits, the most that 8 bytes need.
    if (name) length += 2 + StrLen(name.Get()) + 16;
    any = true;
  }
  if (!any) return EFI_SUCCESS;
  PoolPtr<CHAR16> config(static_cast<CHAR16 *>(AllocateZeroPool((length + 1) * sizeof(CHAR16))));
  if (!config) return EFI_OUT_OF_RESOURCES;
  CHAR16 *at = config.Get();
  PutText(at, header.Get());
  for (UINTN i = 0; i < Set.Statements.Count(); ++i) {
    Statement &q = Set.Statements[i];
    if (!q.IsQuestion || q.VarStoreId != Store.Id || q.OwnValue == q.SavedValue) continue;
    PoolPtr<CHAR16> name(QuestionName(Set, q));
    if (!name) continue;
    *at++ = u'&';
    PutText(at, name.Get());
    *at++ = u'=';
    const UINTN width = q.Width && q.Width <= 8 ? q.Width : 8;
    // Highest byte first, as ReadNameValue expects: 500 in width 2 is written "01f4".
    for (UINTN b = width; b > 0; --b) {
      const UINT8 byte = static_cast<UINT8>(q.OwnValue >> (8 * (b - 1)));
      PutHex(at, &byte, 1);
    }
  }
  *at = 0;
  const CHAR16 *progress = nullptr;
  EFI_STATUS status = Set.Access->RouteConfig(Set.Access, config.Get(), &progress);
  if (EFI_ERROR(status)) return status;
  // Done only after RouteConfig succeeds, so a refused write leaves the questions dirty.
  for (UINTN i = 0; i < Set.Statements.Count(); ++i)
    if (Set.Statements[i].VarStoreId == Store.Id) Set.Statements[i].SavedValue = Set.Statements[i].OwnValue;
  return EFI_SUCCESS;
}

}  // namespace

// The protocol is looked up once and kept; a failed lookup is not kept, so the next call tries
// again.
EFI_HII_CONFIG_ROUTING_PROTOCOL *ConfigRoutingService() {
  static EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = nullptr;
  if (!routing) {
    VOID *interface = nullptr;
    if (gBS->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, &interface) == EFI_SUCCESS)
      routing = static_cast<EFI_HII_CONFIG_ROUTING_PROTOCOL *>(interface);
  }
  return routing;
}

// Returns a pool string that the caller frees, or NULL when memory is short. The path stays empty
// when there is no driver handle or it has no device path.
CHAR16 *StoreHeader(FormSet &Set, const VarStore &Store) {
  const EFI_DEVICE_PATH_PROTOCOL *path = Set.DriverHandle ? GetHandleDevicePath(Set.DriverHandle) : nullptr;
  const UINTN path_size = path ? GetDevicePathSize(path) : 0;
  const UINTN name_length = StrLen(Store.Name);
  // The terms follow the text: "GUID=", 32 digits, "&NAME=", four digits a character, "&PATH=",
  // two digits a path byte.
  const UINTN length = 5 + 32 + 6 + 4 * name_length + 6 + 2 * path_size;
  CHAR16 *header = static_cast<CHAR16 *>(AllocateZeroPool((length + 1) * sizeof(CHAR16)));
  if (!header) return nullptr;
  CHAR16 *at = header;
  PutText(at, u"GUID=");
  PutHex(at, reinterpret_cast<const UINT8 *>(&Store.Guid), sizeof(EFI_GUID));
  PutText(at, u"&NAME=");
  for (UINTN i = 0; i < name_length; ++i) {
    // Each character goes high byte first, so "A" becomes "0041", while the GUID and the path go
    // in memory order.
    const UINT8 bytes[2] = {static_cast<UINT8>(Store.Name[i] >> 8), static_cast<UINT8>(Store.Name[i])};
    PutHex(at, bytes, 2);
  }
  PutText(at, u"&PATH=");
  if (path) PutHex(at, reinterpret_cast<const UINT8 *>(path), path_size);
  *at = 0;
  return header;
}

// The pointer leads into Set.Stores and holds only until that array grows or is swapped.
VarStore *FindStore(FormSet &Set, EFI_VARSTORE_ID Id) {
  for (UINTN i = 0; i < Set.Stores.Count(); ++i)
    if (Set.Stores[i].Id == Id) return &Set.Stores[i];
  return nullptr;
}

// Without a Guid the first store that is not name/value is taken; without a Name the Guid alone
// decides. Name/value stores are passed over, having no byte block here.
VarStore *FindStoreByName(FormSet &Set, const EFI_GUID *Guid, const CHAR16 *Name) {
  for (UINTN i = 0; i < Set.Stores.Count(); ++i) {
    VarStore &store = Set.Stores[i];
    if (store.Kind == StoreKind::kNameValue) continue;
    if (!Guid) return &store;
    if (CompareMem(&store.Guid, Guid, sizeof(EFI_GUID)) == 0 && (!Name || StrCmp(store.Name, Name) == 0))
      return &store;
  }
  return nullptr;
}

// The statements must have been read already, since name/value values are put into them. A store
// that cannot be read is no error: it gets Loaded false and zeroed copies. Only short memory fails
// the call.
EFI_STATUS LoadStores(FormSet &Set) {
  for (UINTN i = 0; i < Set.Stores.Count(); ++i) {
    VarStore &store = Set.Stores[i];
    if (store.Kind == StoreKind::kNameValue) {
      for (UINTN q = 0; q < Set.Statements.Count(); ++q)
        if (Set.Statements[q].IsQuestion && Set.Statements[q].VarStoreId == store.Id)
          ReadNameValue(Set, store, Set.Statements[q]);
      store.Loaded = true;
      continue;
    }
    // Asking for at least one byte lets NULL mean short memory even for a store of size 0.
    if (!store.Edit) store.Edit = static_cast<UINT8 *>(AllocateZeroPool(store.Size ? store.Size : 1));
    if (!store.Saved) store.Saved = static_cast<UINT8 *>(AllocateZeroPool(store.Size ? store.Size : 1));
    if (!store.Edit || !store.Saved) return EFI_OUT_OF_RESOURCES;
    ZeroMem(store.Edit, store.Size);
    if (store.Kind == StoreKind::kBuffer) {
      store.Loaded = ReadBufferStore(Set, store);
    } else {
      UINTN size = store.Size;
      UINT32 attributes = 0;
      // A variable larger than the store fails the call and counts as not loaded; a shorter one
      // leaves zeros after its data.
      store.Loaded = gRT->GetVariable(store.Name, &store.Guid, &attributes, &size, store.Edit) == EFI_SUCCESS;
    }
    if (!store.Loaded) ZeroMem(store.Edit, store.Size);
    // Both copies start equal, so a store just loaded is not dirty.
    CopyMem(store.Saved, store.Edit, store.Size);
  }
  return EFI_SUCCESS;
}

// Gives NULL unless the whole question lies in the store: offset 14 with width 4 ends at 18 and is
// refused in a store of 16 bytes. The pointer is into Edit, so writing through it changes the
// edited copy.
UINT8 *QuestionBytes(FormSet &Set, const Statement &Question) {
  if (!Question.IsQuestion || Question.VarStoreId == 0) return nullptr;
  VarStore *store = FindStore(Set, Question.VarStoreId);
  if (!store || store->Kind == StoreKind::kNameValue || !store->Edit) return nullptr;
  if (Question.Width == 0 || static_cast<UINTN>(Question.VarOffset) + Question.Width > store->Size) return nullptr;
  return store->Edit + Question.VarOffset;
}

bool ReadQuestion(FormSet &Set, const Statement &Question, UINT64 *Value) {
  if (!Question.IsQuestion) return false;
  if (Question.VarStoreId == 0 || IsNameValue(Set, Question)) {
    *Value = Question.OwnValue;
    return true;
  }
  const UINT8 *bytes = QuestionBytes(Set, Question);
  if (!bytes || Question.Width > 8) return false;
  UINT64 value = 0;
  // The lowest byte comes first in the store, so the loop runs from the last: F4 01 reads as
  // 0x01F4, or 500.
  for (UINTN i = Question.Width; i > 0; --i) value = value << 8 | bytes[i - 1];
  *Value = value;
  return true;
}

// Changes only the edited side; nothing reaches the driver or the variable until SaveStores.
bool WriteQuestion(FormSet &Set, Statement &Question, UINT64 Value) {
  if (!Question.IsQuestion) return false;
  if (Question.VarStoreId == 0 || IsNameValue(Set, Question)) {
    Question.OwnValue = Value;
    return true;
  }
  UINT8 *bytes = QuestionBytes(Set, Question);
  if (!bytes || Question.Width > 8) return false;
  // Bytes above Width are dropped: 0x1FF written to a question of width 1 stores FF.
  for (UINTN i = 0; i < Question.Width; ++i) bytes[i] = static_cast<UINT8>(Value >> (8 * i));
  return true;
}

// Questions without a store do not count, as there is nowhere to save them.
bool IsDirty(FormSet &Set) {
  for (UINTN i = 0; i < Set.Stores.Count(); ++i) {
    const VarStore &store = Set.Stores[i];
    if (store.Kind != StoreKind::kNameValue && store.Edit && CompareMem(store.Edit, store.Saved, store.Size) != 0)
      return true;
  }
  for (UINTN i = 0; i < Set.Statements.Count(); ++i) {
    const Statement &q = Set.Statements[i];
    if (q.IsQuestion && q.VarStoreId && IsNameValue(Set, q) && q.OwnValue != q.SavedValue) return true;
  }
  return false;
}

// Stops at the first failure. Stores written before it already have their Saved copy updated, so a
// second call sends only what still differs.
EFI_STATUS SaveStores(FormSet &Set) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = ConfigRoutingService();
  for (UINTN i = 0; i < Set.Stores.Count(); ++i) {
    VarStore &store = Set.Stores[i];
    EFI_STATUS status = EFI_SUCCESS;
    if (store.Kind == StoreKind::kNameValue) {
      status = WriteNameValues(Set, store);
      if (EFI_ERROR(status)) return status;
      continue;
    }
    if (!store.Edit || CompareMem(store.Edit, store.Saved, store.Size) == 0) continue;
    if (store.Kind == StoreKind::kEfiVariable) {
      status = gRT->SetVariable(store.Name, &store.Guid, store.Attributes, store.Size, store.Edit);
    } else {
      // Checked only here, so variable stores can be saved without the routing protocol or a
      // driver.
      if (!routing || !Set.Access) return EFI_NOT_FOUND;
      PoolPtr<CHAR16> request(WholeStoreRequest(Set, store));
      if (!request) return EFI_OUT_OF_RESOURCES;
      const CHAR16 *progress = nullptr;
      PoolPtr<CHAR16> config;
      // Turns the whole edited block into config text, the reverse of the ConfigToBlock step in
      // ReadBufferStore.
      status = routing->BlockToConfig(routing, request.Get(), store.Edit, store.Size, config.Receive(), &progress);
      if (!EFI_ERROR(status)) status = Set.Access->RouteConfig(Set.Access, config.Get(), &progress);
    }
    if (EFI_ERROR(status)) return status;
    CopyMem(store.Saved, store.Edit, store.Size);
  }
  return EFI_SUCCESS;
}

// Works from memory alone and does not ask the driver again. Questions without a store keep their
// OwnValue.
VOID DiscardStores(FormSet &Set) {
  for (UINTN i = 0; i < Set.Stores.Count(); ++i) {
    VarStore &store = Set.Stores[i];
    if (store.Edit && store.Saved) CopyMem(store.Edit, store.Saved, store.Size);
  }
  for (UINTN i = 0; i < Set.Statements.Count(); ++i) {
    Statement &q = Set.Statements[i];
    if (q.IsQuestion && q.VarStoreId && IsNameValue(Set, q)) q.OwnValue = q.SavedValue;
  }
}

}  // namespace browser

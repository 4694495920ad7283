/*
 * Runs the script code without a shell: boot services and file operations are replaced, and the
 * shell functions it calls are defined here as small stubs. A test fills the static members files
 * and profiles, the stubs answer from them, and the message stub collects tokens in printed. SetUp
 * resets this state before each test. PushScript builds a script and puts it on the real script
 * stack, which TearDown empties.
 */
#include "script_fixture.h"

#include <cstring>

#include "base/globals.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/hii_print.h"

// Static because the stubs are free functions and have no fixture object to ask.
std::u16string ScriptFixture::profiles;
bool ScriptFixture::profilesSet = false;
std::set<std::u16string> ScriptFixture::files;
std::vector<UINTN> ScriptFixture::printed;

namespace {

EFI_STATUS EFIAPI FakeLocateProtocol(const EFI_GUID *, VOID *, VOID **Interface) {
  *Interface = nullptr;
  return EFI_NOT_FOUND;
}

// The in-memory file.
std::string gFileBytes;
UINT64 gFilePosition = 0;
// The file functions ignore their handle, so there is one file at a time.
int gFileToken;  // its handle is the address of this

EFI_STATUS EFIAPI FakeRead(SHELL_FILE_HANDLE, UINTN *Size, VOID *Buffer) {
  // At or past the end nothing is left; without the test the unsigned subtraction would wrap. With
  // 10 bytes and position 8, a request for 4 gives 2. Reading at the end succeeds with size 0.
  UINTN left = gFilePosition < gFileBytes.size() ? gFileBytes.size() - gFilePosition : 0;
  *Size = *Size < left ? *Size : left;
  std::memcpy(Buffer, gFileBytes.data() + gFilePosition, *Size);
  gFilePosition += *Size;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakeGetPosition(SHELL_FILE_HANDLE, UINT64 *Position) {
  *Position = gFilePosition;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakeSetPosition(SHELL_FILE_HANDLE, UINT64 Position) {
  gFilePosition = Position;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakeGetSize(SHELL_FILE_HANDLE, UINT64 *Size) {
  *Size = gFileBytes.size();
  return EFI_SUCCESS;
}

}  // namespace

// The client library's binding, with only the file operations the line reader uses.
ClientBinding gClient;

void ScriptFixture::SetUp() {
  BootServicesTest::SetUp();
  Table().LocateProtocol = FakeLocateProtocol;
  // Clears operations set by an earlier test; those not assigned below stay empty.
  gClient = {};
  gClient.FileOps.Read = FakeRead;
  gClient.FileOps.GetPosition = FakeGetPosition;
  gClient.FileOps.SetPosition = FakeSetPosition;
  gClient.FileOps.GetSize = FakeGetSize;
  profiles.clear();
  profilesSet = false;
  files.clear();
  printed.clear();
}

void ScriptFixture::TearDown() {
  FreeScriptStack();
  BootServicesTest::TearDown();
}

// The record and its lines are pool memory that passes to the script stack, so callers must not
// free them.
ScriptRecord &ScriptFixture::PushScript(const std::vector<std::u16string> &lines) {
  auto *record = static_cast<ScriptRecord *>(AllocateZeroPool(sizeof(ScriptRecord)));
  InitializeListHead(&record->Lines);
  InitializeListHead(&record->Variables);
  UINT64 number = 0;
  for (const std::u16string &text : lines) {
    auto *line = static_cast<ScriptLine *>(AllocateZeroPool(sizeof(ScriptLine)));
    line->LineNumber = ++number;
    line->Text = StrDuplicate(text.c_str());
    InsertTailList(&record->Lines, &line->Link);
  }
  record->CurrentLine = record->Lines.ForwardLink;
  EXPECT_EQ(PushPopScript(record), record);
  return *record;
}

LIST_ENTRY *ScriptFixture::LineLink(ScriptRecord &Record, UINT64 Number) {
  for (ScriptLine &line : LinesOf(Record)) {
    if (line.LineNumber == Number) return &line.Link;
  }
  ADD_FAILURE() << "no line " << Number;
  // The failure is already recorded; the list head gives the caller a valid link to go on with.
  return &Record.Lines;
}

SHELL_FILE_HANDLE ScriptFixture::OpenMemoryFile(const std::string &bytes) {
  gFileBytes = bytes;
  gFilePosition = 0;
  return &gFileToken;
}

// Stand-ins for the services of the rest of the shell.

INTN CompareCommandNames(const CHAR16 *First, const CHAR16 *Second) { return StriCmp(First, Second); }

EFI_HII_HANDLE gScriptHiiHandle;
// Keeps the token alone, in call order; position and arguments are dropped.
EFI_STATUS PrintHiiAt(INT32, INT32, const CHAR8 *, UINT16 Token, EFI_HII_HANDLE, ...) {
  ScriptFixture::printed.push_back(Token);
  return EFI_SUCCESS;
}

// An unset variable gives null, an empty one an empty string. The pointer is valid until the test
// changes profiles.
const CHAR16 *ClientGetEnv(const CHAR16 *Name) {
  if (StrCmp(Name, u"profiles") != 0 || !ScriptFixture::profilesSet) return nullptr;
  return ScriptFixture::profiles.c_str();
}

// With no files even "*" finds nothing, because the test sits inside the loop.
EFI_STATUS ProbeFileName(const CHAR16 *Name) {
  for (const std::u16string &file : ScriptFixture::files) {
    // One wildcard form is enough here: "*" matches any name.
    if (file == Name || std::u16string(Name) == u"*") return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

// Exact names only, without wildcards.
EFI_STATUS CheckPlainFileName(const CHAR16 *Name) {
  return ScriptFixture::files.count(Name) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// The caller owns the returned copy. "app.efi" is found as fs0:\tools\app.efi.
CHAR16 *SearchFileOnPath(const CHAR16 *Name) {
  // The "path" holds one directory, fs0:\tools.
  std::u16string full = std::u16string(u"fs0:\\tools\\") + Name;
  return ScriptFixture::files.count(full) != 0 ? StrDuplicate(full.c_str()) : nullptr;
}

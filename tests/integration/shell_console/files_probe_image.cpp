// Test image: drives the shell core's environment-variable files, console pseudo-files,
// pipe memory files, 8-bit wrappers and console stand-ins on the hosted platform, and
// prints what it observes as "name=value" lines for the test to compare.
#include <stdarg.h>

#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/simple_file_system.h"
#include "efi/protocol/simple_text_output.h"
#include "efi_test/probe_print.h"
#include "shell/console_files.h"
#include "shell/environment_store.h"
#include "shell/shell_protocol.h"
#include "support/print.h"

namespace {

// These are the attribute values 2 and 3 that the test finds in the printed lines.
constexpr UINT32 Volatile = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 NonVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_NON_VOLATILE;

using efi_test::Show;

// Characters as they are, CR and LF spelled out.
VOID ShowText(const CHAR16 *Name, const CHAR16 *Text, UINTN Count) {
  // Count is in characters, not bytes, and the text needs no terminator. Spelling out CR and LF
  // keeps a value on its own line, so a line end inside it cannot break the "name=value" form.
  Show(u"%s=", Name);
  for (UINTN i = 0; i < Count; ++i) {
    if (Text[i] == u'\r') Show(u"<CR>");
    else if (Text[i] == u'\n') Show(u"<LF>");
    else Show(u"%c", static_cast<UINTN>(Text[i]));
  }
  Show(u"\r\n");
}

VOID ShowBytes(const CHAR16 *Name, const UINT8 *Bytes, UINTN Count) {
  Show(u"%s=", Name);
  for (UINTN i = 0; i < Count; ++i) Show(i == 0 ? u"%02x" : u" %02x", Bytes[i]);
  Show(u"\r\n");
}

// A shell variable as "value attr=N", or "absent".
VOID ShowVariable(const CHAR16 *Name, const CHAR16 *Variable) {
  CHAR16 value[128] = {};
  // Holding back one character of the zeroed buffer keeps the value terminated, since variables
  // are stored here without a NUL.
  UINTN size = sizeof(value) - sizeof(CHAR16);
  UINT32 attributes = 0;
  EFI_STATUS status = gRT->GetVariable(Variable, &gShellVariableGuid, &attributes, &size, value);
  if (status == EFI_NOT_FOUND) {
    Show(u"%s=absent\r\n", Name);
    return;
  }
  ShowText(Name, value, size / sizeof(CHAR16));
  Show(u"%s.attr=%d\r\n", Name, attributes);
}

VOID ShowCacheEntry(const CHAR16 *Name, const CHAR16 *Variable) {
  EnvEntry *entry = FindEnvCacheEntry(Variable);
  if (entry == nullptr) {
    Show(u"%s=absent\r\n", Name);
    return;
  }
  ShowText(Name, entry->Value, StrLen(entry->Value));
}

// Every shell variable, in the firmware's order, as name:attributes=value.
VOID ShowShellVariables(const CHAR16 *Name) {
  Show(u"%s=", Name);
  CHAR16 name[128] = {};
  // The empty name starts the walk. After that, name and guid hold the last variable found and
  // tell the firmware where to go on, so neither may be changed inside the loop.
  EFI_GUID guid{};
  for (;;) {
    // The call overwrites the size with the length of the name it found, so it has to be set again
    // on each pass.
    UINTN size = sizeof(name);
    if (EFI_ERROR(gRT->GetNextVariableName(&size, name, &guid))) break;
    // The firmware lists the variables of all vendors together; only those under the shell's GUID
    // belong to the environment.
    if (guid != gShellVariableGuid) continue;
    CHAR16 value[64] = {};
    UINTN valueSize = sizeof(value) - sizeof(CHAR16);
    UINT32 attributes = 0;
    gRT->GetVariable(name, &gShellVariableGuid, &attributes, &valueSize, value);
    Show(u"%s:%d=%s;", name, attributes, value);
  }
  Show(u"\r\n");
}

// Prints the same form as ShowShellVariables, so that the test can hold the cache and the firmware
// against the same expected list.
VOID ShowCache(const CHAR16 *Name) {
  Show(u"%s=", Name);
  for (EnvEntry &entry : EnvCache()) Show(u"%s:%d=%s;", entry.Name, entry.Attributes, entry.Value);
  Show(u"\r\n");
}

// Writes straight to the firmware, past the cache, so callers use ReloadEnvCache where the cache
// has to agree. The stored size leaves out the terminator: "old" takes 6 bytes.
VOID SetShellVariable(const CHAR16 *Name, UINT32 Attributes, const CHAR16 *Value) {
  gRT->SetVariable(Name, &gShellVariableGuid, Attributes, StrLen(Value) * sizeof(CHAR16), Value);
}

// Bytes is the size handed to the file and may be less than the text, which is how the probe
// checks that a write stops there. It is passed by value, so the file's update of the count stays
// in this copy.
EFI_STATUS WriteText(EFI_FILE_PROTOCOL *File, const CHAR16 *Text, UINTN Bytes) {
  return File->Write(File, &Bytes, Text);
}

// Takes one variable file after another through write, close or delete, and looks at both the
// firmware variable and the cache entry afterwards. The variables must all be gone at the end,
// because EnvironmentSwap prints the complete environment.
VOID VariableFiles() {
  EFI_FILE_PROTOCOL *file = CreateEnvVarFile(u"out1");
  WriteText(file, u"ab", 4);
  WriteText(file, u"cd\r\n", 8);
  CHAR16 read[32] = {};
  UINTN size = sizeof(read);
  file->Read(file, &size, read);
  ShowText(u"envfile.read1", read, size / sizeof(CHAR16));
  // Read replaced the size with the count it returned, so the full buffer size is given again.
  size = sizeof(read);
  file->Read(file, &size, read);
  ShowText(u"envfile.read2", read, size / sizeof(CHAR16));
  size = 2;
  Show(u"envfile.small=%r %d\r\n", file->Read(file, &size, read), static_cast<UINT32>(size));
  Show(u"envfile.position=%r\r\n", file->SetPosition(file, 0));
  Show(u"envfile.close=%r\r\n", file->Close(file));
  // Looked at only after Close, since closing is what drops the CR LF: the six characters written
  // become "abcd".
  ShowVariable(u"envfile.closed", u"out1");
  ShowCacheEntry(u"envfile.cache", u"out1");

  file = CreateEnvVarFile(u"one1");
  // One character is shorter than a CR LF pair, so closing has to cope with a value that has no
  // room for a line end.
  WriteText(file, u"x", 2);
  file->Close(file);
  ShowVariable(u"envfile.onechar", u"one1");

  file = CreateEnvVarFile(u"bare1");
  WriteText(file, u"\r\n", 4);
  // Shows that the entry exists before the close; otherwise "absent" afterwards would prove
  // nothing.
  ShowCacheEntry(u"envfile.bare.before", u"bare1");
  file->Close(file);
  ShowVariable(u"envfile.bare", u"bare1");
  ShowCacheEntry(u"envfile.bare.cache", u"bare1");

  // The variable is made non-volatile before the file is created, and ReloadEnvCache is not called
  // in between.
  SetShellVariable(u"nv1", NonVolatile, u"old");
  file = CreateEnvVarFile(u"nv1");
  WriteText(file, u"+new", 8);
  file->Close(file);
  ShowVariable(u"envfile.nonvolatile", u"nv1");

  file = CreateEnvVarFile(u"del1");
  WriteText(file, u"zz", 4);
  Show(u"envfile.delete=%r\r\n", file->Delete(file));
  ShowVariable(u"envfile.deleted", u"del1");
  ShowCacheEntry(u"envfile.deleted.cache", u"del1");
  // A size of zero deletes a variable. "bare1" and "del1" are not listed, because Close and Delete
  // are expected to have removed them already.
  gRT->SetVariable(u"nv1", &gShellVariableGuid, 0, 0, nullptr);
  gRT->SetVariable(u"one1", &gShellVariableGuid, 0, 0, nullptr);
  gRT->SetVariable(u"out1", &gShellVariableGuid, 0, 0, nullptr);
  // The deletions above went directly to the firmware, so the cache is read again.
  ReloadEnvCache();
}

// Saves an environment of two variables, replaces it with an array, and restores it. The firmware
// and the cache are printed after each change, so a step that updates only one of them shows up.
VOID EnvironmentSwap() {
  SetShellVariable(u"a", NonVolatile, u"1");
  SetShellVariable(u"b", Volatile, u"2");
  ReloadEnvCache();
  LIST_ENTRY saved{};
  // The list head has to point to itself before the snapshot can add entries to it.
  InitializeListHead(&saved);
  Show(u"swap.snapshot=%r\r\n", SnapshotEnvironment(&saved));
  CHAR16 only[] = u"only=x";
  CHAR16 bare[] = u"noequals";
  // The null pointer ends the array. The strings are local arrays because the elements are
  // pointers to writable characters, which a literal cannot supply.
  CHAR16 *array[] = {only, bare, nullptr};
  Show(u"swap.apply=%r\r\n", ApplyEnvironment(array));
  ShowShellVariables(u"swap.applied");
  ShowCache(u"swap.applied.cache");
  // Set after the snapshot, so the restore has to remove it as well as bring the saved variables
  // back.
  SetShellVariable(u"c", Volatile, u"3");
  Show(u"swap.restore=%r\r\n", RestoreEnvironment(&saved));
  ShowShellVariables(u"swap.restored");
  ShowCache(u"swap.restored.cache");
  gRT->SetVariable(u"a", &gShellVariableGuid, 0, 0, nullptr);
  gRT->SetVariable(u"b", &gShellVariableGuid, 0, 0, nullptr);
  ReloadEnvCache();
}

VOID ConsoleFiles() {
  // The name is printed without a line end, so whatever the file sends to the console becomes its
  // value. The next Show starts with CR LF to finish that line, so nothing else may print in
  // between.
  Show(u"conout.mark=");
  // 10 bytes are the mark and four characters. The escape stops before "m" only because that is no
  // hexadecimal digit.
  WriteText(&ConsoleOutFile, u"\xFEFFmark", 10);
  Show(u"\r\nconout.bounded=");
  WriteText(&ConsoleOutFile, u"abcXYZ", 6);
  Show(u"\r\nconerr.bounded=");
  WriteText(&ConsoleErrFile, u"errXYZ", 6);
  Show(u"\r\n");
  CHAR16 buffer[4] = {u'q', u'q', 0, 0};
  UINTN size = sizeof(buffer);
  Show(u"nul.read=%r %d\r\n", NullDeviceFile.Read(&NullDeviceFile, &size, buffer), static_cast<UINT32>(size));
  size = 4;
  Show(u"nul.write=%r\r\n", NullDeviceFile.Write(&NullDeviceFile, &size, u"zz"));
  EFI_FILE_PROTOCOL *opened = nullptr;
  Show(u"conout.open=%r\r\n", ConsoleOutFile.Open(&ConsoleOutFile, &opened, u"x", EFI_FILE_MODE_READ, 0));
  size = sizeof(buffer);
  Show(u"conout.read=%r\r\n", ConsoleOutFile.Read(&ConsoleOutFile, &size, buffer));
  size = 4;
  Show(u"conin.write=%r\r\n", ConsoleInFile.Write(&ConsoleInFile, &size, u"zz"));
}

// Rewinds, reads up to 64 bytes and leaves the position behind the last byte read. PipeFiles
// relies on that when it asks for the position afterwards.
VOID ReadAll(const CHAR16 *Name, EFI_FILE_PROTOCOL *File) {
  UINT8 bytes[64] = {};
  UINTN size = sizeof(bytes);
  File->SetPosition(File, 0);
  File->Read(File, &size, bytes);
  ShowBytes(Name, bytes, size);
}

VOID PipeFiles() {
  EFI_FILE_PROTOCOL *pipe = CreatePipeMemoryFile(TRUE);
  UINT8 bytes[16] = {};
  UINTN size = sizeof(bytes);
  // Reads a pipe nothing was written to, first as created and then after an explicit move to 0;
  // neither may produce the mark.
  pipe->Read(pipe, &size, bytes);
  Show(u"pipe.unset=%d\r\n", static_cast<UINT32>(size));
  pipe->SetPosition(pipe, 0);
  size = sizeof(bytes);
  pipe->Read(pipe, &size, bytes);
  Show(u"pipe.empty=%d\r\n", static_cast<UINT32>(size));
  pipe->Close(pipe);

  pipe = CreatePipeMemoryFile(TRUE);
  WriteText(pipe, u"hi", 4);
  ReadAll(u"pipe.text", pipe);
  UINT64 end = 0;
  pipe->GetPosition(pipe, &end);
  Show(u"pipe.end=%d\r\n", static_cast<UINT32>(end));
  // One byte past the end is refused while the end itself is allowed: with 6 bytes of data, 7
  // fails and 6 succeeds.
  Show(u"pipe.beyond=%r\r\n", pipe->SetPosition(pipe, end + 1));
  Show(u"pipe.atend=%r\r\n", pipe->SetPosition(pipe, end));
  size = sizeof(bytes);
  pipe->Read(pipe, &size, bytes);
  Show(u"pipe.atend.read=%d\r\n", static_cast<UINT32>(size));
  // Offset 4 lies behind the mark (2 bytes) and "h" (2 bytes), so "X" takes the place of "i".
  pipe->SetPosition(pipe, 4);
  WriteText(pipe, u"X", 2);
  ReadAll(u"pipe.cut", pipe);
  pipe->Close(pipe);

  pipe = CreatePipeMemoryFile(FALSE);
  // 10 bytes cover all five characters, including the NUL in the middle and the "cd" behind it.
  WriteText(pipe, u"ab\0cd", 10);
  WriteText(pipe, u"efXY", 4);
  ReadAll(u"pipe.ascii", pipe);
  pipe->Close(pipe);
}

// Opens the root of the first volume the firmware lists, or returns null if there is none or it
// cannot be opened. The caller closes the root.
EFI_FILE_PROTOCOL *OpenVolumeRoot() {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, nullptr, &count, &handles)) ||
      count == 0) {
    return nullptr;
  }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fs = nullptr;
  // The status can be ignored because fs stays null on failure, which is checked below. The handle
  // is read before the buffer, which belongs to the caller, is freed.
  gBS->HandleProtocol(handles[0], &gEfiSimpleFileSystemProtocolGuid, reinterpret_cast<VOID **>(&fs));
  FreePool(handles);
  EFI_FILE_PROTOCOL *root = nullptr;
  if (fs == nullptr || EFI_ERROR(fs->OpenVolume(fs, &root))) return nullptr;
  return root;
}

EFI_FILE_PROTOCOL *OpenFile(EFI_FILE_PROTOCOL *Root, const CHAR16 *Name, UINT64 Mode) {
  EFI_FILE_PROTOCOL *file = nullptr;
  return EFI_ERROR(Root->Open(Root, &file, Name, Mode, 0)) ? nullptr : file;
}

VOID WrappersAndStandIns(EFI_FILE_PROTOCOL *Root) {
  // UEFI accepts the create flag only together with both read and write.
  constexpr UINT64 Create = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;
  EFI_FILE_PROTOCOL *wrapped = WrapAsciiFile(OpenFile(Root, u"w.txt", Create));
  Show(u"wrapper.revision=%lx\r\n", wrapped->Revision);
  WriteText(wrapped, u"hello", 10);
  WriteText(wrapped, u"abcXYZ", 6);
  wrapped->SetPosition(wrapped, 0);
  CHAR16 wide[8] = {};
  // Room for four characters, half of the buffer, so the read has to stop inside "hello".
  UINTN size = 8;
  Show(u"wrapper.read=%r %d ", wrapped->Read(wrapped, &size, wide), static_cast<UINT32>(size));
  // The line above was left open, so "text=hell" ends up in the value of wrapper.read.
  ShowText(u"text", wide, 4);
  wrapped->Close(wrapped);

  EFI_FILE_PROTOCOL *zero = WrapAsciiFile(OpenFile(Root, u"zero.bin", EFI_FILE_MODE_READ));
  size = 6;
  Show(u"wrapper.nul=%r %d\r\n", zero->Read(zero, &size, wide), static_cast<UINT32>(size));
  zero->Close(zero);

  // Keys from an 8-bit file of three bytes.
  EFI_FILE_PROTOCOL *keys = WrapAsciiFile(OpenFile(Root, u"keys.txt", EFI_FILE_MODE_READ));
  EFI_HANDLE inHandle = nullptr;
  FileBackedTextIn *textIn = CreateFileBackedTextIn(keys, FALSE, &inHandle);
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = TextInOf(textIn);
  VOID *installed = nullptr;
  // Asks the firmware for the protocol on the new handle, to see that it is the very interface
  // TextInOf returned.
  gBS->HandleProtocol(inHandle, &gEfiSimpleTextInProtocolGuid, &installed);
  Show(u"textin.installed=%d\r\n", installed == in ? 1 : 0);
  Show(u"textin.keys=");
  // Four rounds for three keys: the last one shows the status at the end of the file. The wait has
  // to return there too, or the probe would hang.
  for (int i = 0; i < 4; ++i) {
    UINTN index = 0;
    gBS->WaitForEvent(1, &in->WaitForKey, &index);
    EFI_INPUT_KEY key{};
    EFI_STATUS status = in->ReadKeyStroke(in, &key);
    if (EFI_ERROR(status)) Show(u"%r", status);
    else Show(u"%c,", static_cast<UINTN>(key.UnicodeChar));
  }
  Show(u"\r\n");
  Show(u"textin.free=%r\r\n", FreeFileBackedTextIn(textIn));
  keys->Close(keys);

  // Keys from a UCS-2 file of five bytes: two keys, and the odd byte is none.
  EFI_FILE_PROTOCOL *wide_keys = OpenFile(Root, u"keys16.txt", EFI_FILE_MODE_READ);
  // TRUE selects 16-bit characters; the 8-bit keys above used FALSE.
  FileBackedTextIn *wideIn = CreateFileBackedTextIn(wide_keys, TRUE, &inHandle);
  in = TextInOf(wideIn);
  Show(u"textin.wide=");
  for (int i = 0; i < 3; ++i) {
    EFI_INPUT_KEY key{};
    EFI_STATUS status = in->ReadKeyStroke(in, &key);
    if (EFI_ERROR(status)) Show(u"%r", status);
    else Show(u"%c,", static_cast<UINTN>(key.UnicodeChar));
  }
  Show(u"\r\n");
  FreeFileBackedTextIn(wideIn);
  wide_keys->Close(wide_keys);

  EFI_FILE_PROTOCOL *sink = OpenFile(Root, u"out.txt", Create);
  EFI_HANDLE outHandle = nullptr;
  FileBackedTextOut *textOut = CreateFileBackedTextOut(sink, &outHandle, gST->ConOut);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = TextOutOf(textOut);
  out->OutputString(out, u"to file");
  UINTN columns = 0;
  UINTN rows = 0;
  Show(u"textout.query=%r %dx%d\r\n", out->QueryMode(out, 0, &columns, &rows), static_cast<UINT32>(columns),
       static_cast<UINT32>(rows));
  Show(u"textout.setmode=%r\r\n", out->SetMode(out, 0));
  Show(u"textout.attribute=%r\r\n", out->SetAttribute(out, 0x1F));
  Show(u"textout.free=%r\r\n", FreeFileBackedTextOut(textOut));
  sink->Close(sink);
}

// The two console objects serve only as distinct handle values; nothing is read from or written to
// them.
VOID HandlePaths() {
  EFI_FILE_PROTOCOL *a = &NullDeviceFile;
  EFI_FILE_PROTOCOL *b = &ConsoleOutFile;
  RememberFilePath(a, u"fs0:\\a");
  RememberFilePath(b, u"fs0:\\b");
  Show(u"paths.a=%s\r\n", FilePathOfHandle(a));
  Show(u"paths.forget=%d %d\r\n", ForgetFilePath(a), ForgetFilePath(a));
  Show(u"paths.after=%s %s\r\n", FilePathOfHandle(a) == nullptr ? u"none" : FilePathOfHandle(a), FilePathOfHandle(b));
  ForgetAllFilePaths();
}

}  // namespace

// Runs the groups in a fixed order, starting from a freshly loaded cache. Without a volume it
// returns EFI_NOT_FOUND, which fails the test of the boot status, and the groups that need no
// files have printed their lines by then.
extern "C" EFI_STATUS EFIAPI FilesProbeMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  ReloadEnvCache();
  VariableFiles();
  EnvironmentSwap();
  ConsoleFiles();
  PipeFiles();
  EFI_FILE_PROTOCOL *root = OpenVolumeRoot();
  if (root == nullptr) return EFI_NOT_FOUND;
  WrappersAndStandIns(root);
  root->Close(root);
  HandlePaths();
  FreeEnvList(&gEnvCache);
  return EFI_SUCCESS;
}

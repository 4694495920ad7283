// The client library bound to the older ShellEnvironment2 and ShellInterface pair on an
// image handle that carries no Shell protocol: the binding rule, the environment reads,
// the argument vector, the page break, standard output and wildcard lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/list.h"
#include "host/core.h"
#include "shell/arg_parse.h"
#include "shell/client_library.h"
#include "shell/hii_print.h"
#include "shell/legacy_shell.h"

namespace {

// What the fake older environment and standard output saw.
struct Seen {
  std::vector<std::u16string> envNames;
  std::vector<std::u16string> curDirMappings;
  // Unlike the other fields this one is an input: the test sets what the fake break check will
  // answer.
  BOOLEAN breakAnswer = FALSE;
  std::vector<std::pair<INT32, BOOLEAN>> pageBreaks;
  std::vector<UINTN> writeSizes;
  std::u16string pattern;
  // The handle of each match at the moment the list is freed. Null means that the match had none
  // or that the library took it over.
  std::vector<EFI_FILE_PROTOCOL *> handlesAtFree;
  UINTN closes = 0;
};
// The fakes are plain functions without a context argument, so they share this global, and the
// fixture's constructor clears it for each test.
Seen gSeen;

const CHAR16 *EFIAPI FakeGetEnv(const CHAR16 *Name) {
  gSeen.envNames.emplace_back(Name);
  return u"fs0:\\tools";
}
const CHAR16 *EFIAPI FakeCurDir(const CHAR16 *Mapping) {
  // A null mapping gets a marker text, because a string cannot be built from null.
  gSeen.curDirMappings.emplace_back(Mapping != nullptr ? Mapping : u"(current)");
  return u"fs1:\\work";
}
BOOLEAN EFIAPI FakeBreak() { return gSeen.breakAnswer; }
VOID EFIAPI FakePageBreak(INT32 StartRow, BOOLEAN AutoWrap) { gSeen.pageBreaks.emplace_back(StartRow, AutoWrap); }

EFI_STATUS EFIAPI FakeWrite(EFI_FILE_PROTOCOL *, UINTN *Size, const VOID *) {
  // Only the size is kept, as its unit is what the write tests check.
  gSeen.writeSizes.push_back(*Size);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakeClose(EFI_FILE_PROTOCOL *) {
  ++gSeen.closes;
  return EFI_SUCCESS;
}

// Two matches of the wildcard expansion, of which only the first opened.
EFI_FILE_PROTOCOL gOpenedFile{};
EFI_FILE_INFO gOpenedInfo{};
// The matches have static storage, so the fake free function only unlinks them.
ShellEnvironment2FileArg gMatches[2];
CHAR16 gFullName[] = u"fs0:\\a.txt";
CHAR16 gFileName[] = u"a.txt";
CHAR16 gFailedName[] = u"fs0:\\b.txt";

// Both matches are rebuilt on each call, so a handle that the library cleared earlier is back for
// the next expansion.
EFI_STATUS EFIAPI FakeFileMetaArg(const CHAR16 *Pattern, LIST_ENTRY *Head) {
  gSeen.pattern = Pattern;
  gMatches[0] = {};
  gMatches[0].Status = EFI_SUCCESS;
  gMatches[0].FullName = gFullName;
  gMatches[0].FileName = gFileName;
  gMatches[0].Handle = &gOpenedFile;
  gMatches[0].Info = &gOpenedInfo;
  gMatches[1] = {};
  // The second match keeps a null handle and null info, like a file that could not be opened.
  gMatches[1].Status = EFI_ACCESS_DENIED;
  gMatches[1].FullName = gFailedName;
  InsertTailList(Head, &gMatches[0].Link);
  InsertTailList(Head, &gMatches[1].Link);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakeFreeFileList(LIST_ENTRY *Head) {
  // The handles are recorded before the head is reset, because afterwards the list is empty and
  // the matches cannot be reached through it.
  for (auto &match : ListView<ShellEnvironment2FileArg, &ShellEnvironment2FileArg::Link>(Head)) {
    gSeen.handlesAtFree.push_back(match.Handle);
  }
  InitializeListHead(Head);
  return EFI_SUCCESS;
}

const EFI_GUID OtherSignature = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

class LegacyBindingTest : public ::testing::Test {
 protected:
  // The constructor fills in the fakes but installs nothing, so a test can still change the
  // signature, the argument count or the redirections before it binds.
  LegacyBindingTest() {
    gImageHandle = core_.PlatformImageHandle();
    gST = core_.SystemTable();
    gBS = gST->BootServices;
    gSeen = Seen{};
    environment_.Signature = gShellEnvironment2SignatureGuid;
    environment_.GetEnv = FakeGetEnv;
    environment_.CurDir = FakeCurDir;
    environment_.GetExecutionBreak = FakeBreak;
    environment_.FileMetaArg = FakeFileMetaArg;
    environment_.FreeFileList = FakeFreeFileList;
    environment_.EnablePageBreak = FakePageBreak;
    // The library makes its own copy of the file info, and this field says how many bytes the
    // structure has.
    gOpenedInfo.Size = sizeof(gOpenedInfo);
    gOpenedFile.Close = FakeClose;
    stdOut_.Write = FakeWrite;
    interface_.Argv = argv_;
    interface_.Argc = 3;
    interface_.StdOut = &stdOut_;
  }
  ~LegacyBindingTest() override {
    // Unbinding comes before the globals are cleared and while core_ still exists, since members
    // are destroyed after this body. It also runs when a test has already unbound or when binding
    // failed.
    UnbindClientLibrary(gImageHandle);
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
  }

  void Install(const EFI_GUID &guid, VOID *interface) {
    // The call takes the handle by pointer and may write to it, so it gets a copy and the global
    // stays as it was.
    EFI_HANDLE handle = gImageHandle;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &guid, EFI_NATIVE_INTERFACE, interface), EFI_SUCCESS);
  }
  // Binding comes last, because it looks for both protocols on the image handle.
  void InstallPair() {
    Install(gShellEnvironment2ProtocolGuid, &environment_);
    Install(gShellInterfaceProtocolGuid, &interface_);
    ASSERT_EQ(BindClientLibrary(gImageHandle), EFI_SUCCESS);
  }

  host::Core core_;
  ShellEnvironment2 environment_{};
  ShellInterface interface_{};
  EFI_FILE_PROTOCOL stdOut_{};
  CHAR16 name_[3] = u"ls";
  CHAR16 flag_[3] = u"-b";
  CHAR16 arg_[6] = u"x.efi";
  CHAR16 *argv_[3] = {name_, flag_, arg_};
};

TEST_F(LegacyBindingTest, BindsTheOlderPairWhenTheShellProtocolIsMissing) {
  InstallPair();
  EXPECT_EQ(gClient.Shell, nullptr);
  EXPECT_EQ(gClient.LegacyEnvironment, &environment_);
  EXPECT_EQ(gClient.LegacyEnvironmentHandle, gImageHandle);
  EXPECT_EQ(gClient.LegacyInterface, &interface_);
  // The file operations are filled in for the older pair too, so callers can use them without
  // knowing which shell is bound.
  EXPECT_NE(gClient.FileOps.Close, nullptr);
  EXPECT_EQ(UnbindClientLibrary(gImageHandle), EFI_SUCCESS);
  EXPECT_EQ(gClient.LegacyEnvironment, nullptr);
  EXPECT_EQ(gClient.LegacyInterface, nullptr);
}

struct IncompleteCase {
  const char *title;
  bool environment;
  // When false, another GUID replaces the signature, so the environment is installed but must not
  // be accepted.
  bool signatureRight;
  bool interface;
};

class IncompletePairTest : public LegacyBindingTest, public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(IncompletePairTest, BindingFailsWithNotFound) {
  const IncompleteCase &c = GetParam();
  // The signature is changed before the install and the bind, so the library never sees the right
  // one.
  if (!c.signatureRight) environment_.Signature = OtherSignature;
  if (c.environment) Install(gShellEnvironment2ProtocolGuid, &environment_);
  if (c.interface) Install(gShellInterfaceProtocolGuid, &interface_);
  // Half a pair is no use: one protocol alone, or both with a wrong signature, gives the same
  // result as none.
  EXPECT_EQ(BindClientLibrary(gImageHandle), EFI_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Cases, IncompletePairTest,
                         ::testing::Values(IncompleteCase{"nothing", false, true, false},
                                           IncompleteCase{"environment_only", true, true, false},
                                           IncompleteCase{"interface_only", false, true, true},
                                           IncompleteCase{"unsigned_environment", true, false, true}),
                         [](const auto &info) { return std::string(info.param.title); });

TEST_F(LegacyBindingTest, EnvironmentReadsAndTheBreakGoToTheOlderEnvironment) {
  InstallPair();
  EXPECT_EQ(std::u16string(ClientGetEnv(u"path")), u"fs0:\\tools");
  EXPECT_EQ(std::u16string(ClientGetCurDir(u"fs1:")), u"fs1:\\work");
  EXPECT_EQ(std::u16string(ClientGetCurDir(nullptr)), u"fs1:\\work");
  EXPECT_EQ(gSeen.envNames, std::vector<std::u16string>{u"path"});
  // The null mapping is passed on as null, which asks the older environment for the current
  // directory.
  EXPECT_EQ(gSeen.curDirMappings, (std::vector<std::u16string>{u"fs1:", u"(current)"}));
  EXPECT_FALSE(ClientBreakRequested());
  // The answer changes between two calls, so the library has to ask each time and may not keep the
  // first result.
  gSeen.breakAnswer = TRUE;
  EXPECT_TRUE(ClientBreakRequested());
}

TEST_F(LegacyBindingTest, ArgumentsComeFromTheInterfaceAndDashBBreaksPages) {
  InstallPair();
  LIST_ENTRY *list = nullptr;
  ASSERT_EQ(ParseCommandArgs(EmptyArgTable, &list, nullptr, FALSE), EFI_SUCCESS);
  // Of the three items, "-b" becomes a flag, which leaves two positional ones.
  EXPECT_EQ(CountPositionalArgs(list), 2u);
  EXPECT_EQ(std::u16string(GetPositionalArg(list, 0)), u"ls");
  EXPECT_EQ(std::u16string(GetPositionalArg(list, 1)), u"x.efi");
  EXPECT_TRUE(HasOption(list, u"-b"));
  FreeParsedArgs(list);
  // The older call takes a start row and a wrap setting; parsing "-b" makes it once, with row 1
  // and no automatic wrap.
  EXPECT_EQ(gSeen.pageBreaks, (std::vector<std::pair<INT32, BOOLEAN>>{{1, FALSE}}));
}

TEST_F(LegacyBindingTest, AnEmptyArgumentVectorGivesNoList) {
  interface_.Argc = 0;
  InstallPair();
  // A made-up pointer, never followed, shows that the call stores null itself.
  LIST_ENTRY *list = reinterpret_cast<LIST_ENTRY *>(1);
  EXPECT_EQ(ParseCommandArgs(EmptyArgTable, &list, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(list, nullptr);
}

struct WriteCase {
  const char *title;
  UINTN redirections;
  UINTN size;  // "hello": 5 characters, 10 bytes
};

// The older output counts characters when nothing is redirected and bytes when something is, so
// "hello" is passed as 5 or as 10.
class StdOutWriteTest : public LegacyBindingTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(StdOutWriteTest, SizeIsInBytesOnlyWithRedirections) {
  CHAR16 *redirection[1] = {arg_};
  interface_.RedirArgv = GetParam().redirections != 0 ? redirection : nullptr;
  interface_.RedirArgc = GetParam().redirections;
  InstallPair();
  EXPECT_EQ(WriteToStdOut(u"hello"), EFI_SUCCESS);
  // An empty text succeeds without reaching the output, so only one size is recorded below.
  EXPECT_EQ(WriteToStdOut(u""), EFI_SUCCESS);
  EXPECT_EQ(gSeen.writeSizes, std::vector<UINTN>{GetParam().size});
}

INSTANTIATE_TEST_SUITE_P(Cases, StdOutWriteTest,
                         ::testing::Values(WriteCase{"no_redirection_characters", 0, 5},
                                           WriteCase{"redirected_bytes", 1, 10}),
                         [](const auto &info) { return std::string(info.param.title); });

TEST_F(LegacyBindingTest, WildcardListTakesTheOpenedMatchesOfTheOlderExpansion) {
  InstallPair();
  EFI_SHELL_FILE_INFO *list = nullptr;
  // The quotes around the pattern are removed before the older environment sees it.
  ASSERT_EQ(OpenMatchedFiles(u"\"fs0:\\*.txt\"", EFI_FILE_MODE_READ, &list), EFI_SUCCESS);
  EXPECT_EQ(gSeen.pattern, u"fs0:\\*.txt");
  // The opened handle moved over, so freeing the older list did not own it any more.
  EXPECT_EQ(gSeen.handlesAtFree, (std::vector<EFI_FILE_PROTOCOL *>{nullptr, nullptr}));
  // The returned pointer is the list head, not a match, so the walk starts from its link.
  ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link> entries(&list->Link);
  // The match with the access error is left out, yet the call as a whole succeeds.
  ASSERT_EQ(entries.Count(), 1u);
  EFI_SHELL_FILE_INFO *entry = entries.First();
  EXPECT_EQ(std::u16string(entry->FullName), u"fs0:\\a.txt");
  EXPECT_EQ(std::u16string(entry->FileName), u"a.txt");
  EXPECT_EQ(entry->Handle, &gOpenedFile);
  // The info has to be a copy, because the original belongs to the older list, which has been
  // freed by now.
  EXPECT_NE(entry->Info, &gOpenedInfo);
  EXPECT_EQ(CloseMatchedFiles(&list), EFI_SUCCESS);
  EXPECT_EQ(list, nullptr);
  // The moved handle is closed exactly once, by the new list.
  EXPECT_EQ(gSeen.closes, 1u);
}

}  // namespace

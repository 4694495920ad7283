// Reading variables into pool buffers, and writing variables that are then locked.
#include <cstring>
#include <string>

#include "base/pool.h"
#include "efi/protocol/variable_lock.h"
#include "host/variable_lock_standin.h"
#include "hosted_tables.h"
#include "support/variable.h"
#include "support/variable_lock.h"

namespace {

constexpr EFI_GUID kVendor = EFI_GUID_INIT(0x7a3d5c2e, 0x19b4, 0x4f60, 0x8d, 0x21, 0x5e, 0x0a, 0x6b, 0x93, 0xc4, 0x17);
constexpr EFI_GUID kLockGuid = READ_ONLY_VARIABLE_REQUEST_GUID;
constexpr UINT32 kBsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

class VariableTest : public HostedTablesTest {
 protected:
  EFI_STATUS Set(const CHAR16 *name, const std::string &data) {
    // The size leaves out the string's terminator, so "some data" is stored as 9 bytes.
    return gRT->SetVariable(name, &kVendor, kBsRt, data.size(), data.data());
  }
  std::string Value(const CHAR16 *name) {
    char buffer[64];
    UINTN size = sizeof buffer;
    // Any failure ends here, also a value longer than the 64-byte buffer.
    if (gRT->GetVariable(name, &kVendor, nullptr, &size, buffer) != EFI_SUCCESS) return "(absent)";
    return std::string(buffer, size);
  }
};

TEST_F(VariableTest, ReadsTheWholeVariable) {
  ASSERT_EQ(Set(u"Sample", "some data"), EFI_SUCCESS);
  VOID *buffer = nullptr;
  UINTN size = 0;
  ASSERT_EQ(ReadVariableToPool(u"Sample", &kVendor, &buffer, &size), EFI_SUCCESS);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::string(static_cast<char *>(buffer), size), "some data");
  FreePool(buffer);
  // The size output is optional; the buffer is still handed over and has to be freed.
  ASSERT_EQ(ReadVariableToPool(u"Sample", &kVendor, &buffer, nullptr), EFI_SUCCESS);
  FreePool(buffer);
}

TEST_F(VariableTest, AnAbsentVariableGivesNoBuffer) {
  // Both outputs start with junk, so the checks show that they are cleared when the variable is
  // missing.
  VOID *buffer = reinterpret_cast<VOID *>(0x1);
  UINTN size = 5;
  EXPECT_EQ(ReadVariableToPool(u"Missing", &kVendor, &buffer, &size), EFI_NOT_FOUND);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ReadVariableToPool(u"Missing", &kVendor, nullptr, &size), EFI_INVALID_PARAMETER);
}

// A variable service that answers a size query with success and no data.
EFI_STATUS EFIAPI EmptySuccess(const CHAR16 *, const EFI_GUID *, UINT32 *, UINTN *size, VOID *) {
  *size = 0;
  // A size query for existing data normally ends in EFI_BUFFER_TOO_SMALL. Success with size 0
  // gives the reader nothing to allocate.
  return EFI_SUCCESS;
}

TEST_F(VariableTest, SuccessWithoutDataReadsAsAbsent) {
  // Works on a copy of the table, so only GetVariable is replaced and the shared table stays as it
  // was. gRT has to be put back before the copy goes out of scope; the checks in between are
  // EXPECTs, which do not leave the test early.
  EFI_RUNTIME_SERVICES services = *gRT;
  services.GetVariable = EmptySuccess;
  EFI_RUNTIME_SERVICES *real = gRT;
  gRT = &services;
  VOID *buffer = reinterpret_cast<VOID *>(0x1);
  EXPECT_EQ(ReadVariableToPool(u"Odd", &kVendor, &buffer, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(buffer, nullptr);
  gRT = real;
}

TEST_F(VariableTest, WithoutALockServiceTheVariableIsJustWritten) {
  ASSERT_EQ(WriteLockedVariable(u"Option", &kVendor, kBsRt, 3, "abc"), EFI_SUCCESS);
  EXPECT_EQ(Value(u"Option"), "abc");
  // The second write succeeds, which shows that nothing was locked.
  EXPECT_EQ(Set(u"Option", "changed"), EFI_SUCCESS);
}

TEST_F(VariableTest, TheLockComesAfterTheWriteAndHolds) {
  host::VariableLockStandin lock(core_, *runtime_);
  ASSERT_EQ(lock.status(), EFI_SUCCESS);
  ASSERT_EQ(WriteLockedVariable(u"Option", &kVendor, kBsRt, 3, "abc"), EFI_SUCCESS);
  EXPECT_EQ(Value(u"Option"), "abc");
  EXPECT_EQ(Set(u"Option", "changed"), EFI_WRITE_PROTECTED);
  // Size 0 is how SetVariable is asked to delete, so the lock has to cover this path too.
  EXPECT_EQ(gRT->SetVariable(u"Option", &kVendor, 0, 0, nullptr), EFI_WRITE_PROTECTED);  // nor deleted
  EXPECT_EQ(Value(u"Option"), "abc");
}

TEST_F(VariableTest, ALockTakesEffectAtOnce) {
  // Why the write must come first: a variable locked before its write cannot be written.
  host::VariableLockStandin lock(core_, *runtime_);
  VOID *interface = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&kLockGuid, nullptr, &interface), EFI_SUCCESS);
  auto *service = static_cast<ReadOnlyVariableRequest *>(interface);
  ASSERT_EQ(service->LockVariable(service, u"Early", &kVendor), EFI_SUCCESS);
  // The variable was never written, yet the lock already blocks its first write.
  EXPECT_EQ(Set(u"Early", "x"), EFI_WRITE_PROTECTED);
  EXPECT_EQ(service->LockVariable(service, u"", &kVendor), EFI_INVALID_PARAMETER);
  EXPECT_EQ(service->LockVariable(service, nullptr, &kVendor), EFI_INVALID_PARAMETER);
}

// A lock service that refuses, counting its calls.
int gLockCalls = 0;
EFI_STATUS EFIAPI RefuseLock(const ReadOnlyVariableRequest *, const CHAR16 *, const EFI_GUID *) {
  ++gLockCalls;
  return EFI_ACCESS_DENIED;
}

TEST_F(VariableTest, ARefusedLockIsReported) {
  ReadOnlyVariableRequest refusing{RefuseLock};
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &kLockGuid, EFI_NATIVE_INTERFACE, &refusing), EFI_SUCCESS);
  // The counter is global and outlives a test, so it starts again from zero here.
  gLockCalls = 0;
  EXPECT_EQ(WriteLockedVariable(u"Option", &kVendor, kBsRt, 3, "abc"), EFI_ACCESS_DENIED);
  EXPECT_EQ(gLockCalls, 1);
  EXPECT_EQ(Value(u"Option"), "abc");  // written, not locked
  // A write that fails asks for no lock.
  EXPECT_EQ(WriteLockedVariable(u"Option", &kVendor, EFI_VARIABLE_RUNTIME_ACCESS, 3, "abc"), EFI_INVALID_PARAMETER);
  // Runtime access without boot service access is not a valid attribute set, so the write fails
  // and the count stays at 1.
  EXPECT_EQ(gLockCalls, 1);
  // The interface lives on this stack frame, so it has to leave the protocol database before the
  // test returns.
  gBS->UninstallProtocolInterface(handle, &kLockGuid, &refusing);
}

}  // namespace

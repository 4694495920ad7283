// A core and a runtime over a variable file in a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "efi_test/case_names.h"
#include "host/core.h"
#include "host/runtime.h"

inline constexpr EFI_GUID kVendorA = EFI_GUID_INIT(0x6d1c4f0e, 0x2b7a, 0x4c55, 0x9e, 0x10, 0x3a, 0x51, 0x7b, 0x22, 0xc4, 0x01);
inline constexpr EFI_GUID kVendorB = EFI_GUID_INIT(0x0b83e2a9, 0x51d4, 0x4f6e, 0xa2, 0x7c, 0x88, 0x13, 0x40, 0x9d, 0x6e, 0x02);

inline constexpr UINT32 NV = EFI_VARIABLE_NON_VOLATILE;
inline constexpr UINT32 BS = EFI_VARIABLE_BOOTSERVICE_ACCESS;
inline constexpr UINT32 RT = EFI_VARIABLE_RUNTIME_ACCESS;
inline constexpr UINT32 HR = EFI_VARIABLE_HARDWARE_ERROR_RECORD;
inline constexpr UINT32 AP = EFI_VARIABLE_APPEND_WRITE;

// 2023-11-14 22:13:20 UTC.
inline constexpr int64_t kHostTime = 1700000000;

using efi_test::CaseName;

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest();
  ~RuntimeTest() override;

  // Starts (or restarts) the runtime over the same file; false with the error kept.
  bool Start(int64_t host_time = kHostTime);
  void Stop() { runtime_.reset(); }

  EFI_RUNTIME_SERVICES *rt() { return runtime_->Table(); }
  EFI_STATUS Set(const char16_t *name, const EFI_GUID &guid, UINT32 attributes, std::vector<uint8_t> data);
  // The variable's data, attributes and status of GetVariable.
  EFI_STATUS Get(const char16_t *name, const EFI_GUID &guid, std::vector<uint8_t> *data, UINT32 *attributes = nullptr);

  // Ends the boot-services phase as an OS loader would.
  void ExitBootServices();

  std::vector<uint8_t> ReadFile() const;
  void WriteFile(const std::vector<uint8_t> &bytes) const;

  host::RuntimeOptions options_;
  std::string dir_;
  std::string error_;
  std::unique_ptr<host::Core> core_;
  std::unique_ptr<host::Runtime> runtime_;
};

// A core with the HII services installed, and short forms of the calls the tests make.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "host/core.h"
#include "host/hii.h"
#include "package_bytes.h"

inline constexpr EFI_GUID kListA = EFI_GUID_INIT(0x3b0e6a52, 0x1c7d, 0x4e0f, 0x9a, 0x61, 0x2d, 0x84, 0x5f, 0x70, 0x13, 0xa1);
inline constexpr EFI_GUID kListB = EFI_GUID_INIT(0x8f2d41c6, 0x6e3b, 0x4a97, 0xb5, 0x0c, 0x7e, 0x19, 0xd2, 0x48, 0x66, 0xb2);

class HiiTest : public ::testing::Test {
 protected:
  HiiTest() : hii_(host::InstallHii(core_)) {}

  EFI_HII_DATABASE_PROTOCOL *db() { return hii_->Database(); }
  EFI_HII_STRING_PROTOCOL *str() { return hii_->String(); }
  EFI_BOOT_SERVICES *bs() { return core_.BootServices(); }

  // Returns the raw status for tests that expect a refusal; the overload below is for those that
  // only need a handle.
  EFI_STATUS Register(const Bytes &list, EFI_HII_HANDLE *handle, EFI_HANDLE driver = nullptr) {
    return db()->NewPackageList(db(), reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()), driver,
                                handle);
  }
  EFI_HII_HANDLE Register(const Bytes &list) {
    EFI_HII_HANDLE handle = nullptr;
    // A failed expectation does not stop the test, so the caller may go on with a null handle.
    EXPECT_EQ(Register(list, &handle), EFI_SUCCESS);
    return handle;
  }

  // The string, or nullopt with *status (when given) set to GetString's answer.
  std::optional<std::u16string> Get(EFI_HII_HANDLE handle, const char *language, EFI_STRING_ID id,
                                    EFI_STATUS *status = nullptr) {
    UINTN size = 0;
    // Gives the size query a real address to point at, although size 0 leaves no room to write.
    char16_t scratch = 0;
    EFI_STATUS result = str()->GetString(str(), language, handle, id, &scratch, &size, nullptr);
    if (result == EFI_BUFFER_TOO_SMALL) {
      std::u16string text(size / 2, u'\0');
      result = str()->GetString(str(), language, handle, id, text.data(), &size, nullptr);
      if (result == EFI_SUCCESS) {
        // Sizes are in bytes and include the NUL: "Four" takes 10 bytes, so text has 5 units and
        // is cut to 4.
        text.resize(size / 2 - 1);
        if (status) *status = result;
        return text;
      }
    }
    if (status) *status = result;
    return std::nullopt;
  }

  std::string Languages(EFI_HII_HANDLE handle) {
    char buffer[256] = {};
    UINTN size = sizeof buffer;
    // The marker text keeps a failed call distinct from an empty language list when a test
    // compares strings.
    if (str()->GetLanguages(str(), handle, buffer, &size) != EFI_SUCCESS) return "(none)";
    return buffer;
  }

  // Asks for the size, then for the data; a null handle exports all the lists, one after another.
  Bytes Export(EFI_HII_HANDLE handle) {
    UINTN size = 0;
    EXPECT_EQ(db()->ExportPackageLists(db(), handle, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    Bytes out(size);
    EXPECT_EQ(db()->ExportPackageLists(db(), handle, &size,
                                       reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(out.data())),
              EFI_SUCCESS);
    return out;
  }

  // Must stay declared before hii_: members are built in this order and destroyed in reverse, so
  // the services are installed on a finished core and go away before it does.
  host::Core core_;
  std::unique_ptr<host::Hii> hii_;
};

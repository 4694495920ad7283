// Routing to the Config Access protocols of test drivers on the hosted core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "config_routing.h"
#include "efi/protocol/hii_config_access.h"
#include "hosted_tables.h"

namespace {

// PCI 1F.2 and PCI 1F.3, each with its end node.
const UINT8 kPathOne[] = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1f, 0x7f, 0xff, 0x04, 0x00};
// Only the fifth byte, the function number, differs from kPathOne.
const UINT8 kPathTwo[] = {0x01, 0x01, 0x06, 0x00, 0x03, 0x1f, 0x7f, 0xff, 0x04, 0x00};
// PATH holds the ten bytes of the device path in order. kOne and kTwo share GUID and NAME, so the
// path alone decides which driver gets a part.
const std::u16string kOne = u"GUID=78563412bc9af0de0123456789abcdef&NAME=0041&PATH=01010600021f7fff0400";
const std::u16string kTwo = u"GUID=78563412bc9af0de0123456789abcdef&NAME=0041&PATH=01010600031f7fff0400";

// A driver that answers a request with its own tag and records what it was given.
struct TestDriver {
  // This has to stay the first member: From() turns the pointer to it straight into a pointer to
  // the driver.
  EFI_HII_CONFIG_ACCESS_PROTOCOL access;
  const char16_t *tag;
  std::vector<std::u16string> extracted;
  std::vector<std::u16string> routed;
  EFI_STATUS route_status = EFI_SUCCESS;
  // Counted from the start of the string the driver receives, not from the start of the caller's
  // string.
  UINTN fail_at = 0;  // where a failing route stops inside its part

  static TestDriver &From(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This) {
    return *reinterpret_cast<TestDriver *>(const_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(This));
  }
  static EFI_STATUS EFIAPI Extract(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Request,
                                   const CHAR16 **Progress, EFI_STRING *Results) {
    TestDriver &self = From(This);
    // A null request asks for the whole configuration; it is recorded as "(all)" so that the tests
    // can tell it from an empty one.
    self.extracted.push_back(Request ? Request : u"(all)");
    // The answer repeats the request and adds the tag, so the joined results show who answered
    // which part. It is handed over as a pool buffer of (size + 1) * 2 bytes, terminator included.
    // For a null request it has no header, only "&VALUE=" and the tag.
    std::u16string answer = std::u16string(Request ? Request : u"") + u"&VALUE=" + self.tag;
    *Results = static_cast<CHAR16 *>(AllocateCopyPool((answer.size() + 1) * 2, answer.c_str()));
    *Progress = Request ? Request + StrLen(Request) : nullptr;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Route(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Configuration,
                                 const CHAR16 **Progress) {
    TestDriver &self = From(This);
    // The part is recorded before the status is looked at, so a route that fails is recorded too.
    self.routed.push_back(Configuration);
    *Progress = Configuration + (self.route_status == EFI_SUCCESS ? StrLen(Configuration) : self.fail_at);
    return self.route_status;
  }
  static EFI_STATUS EFIAPI Callback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION, EFI_QUESTION_ID,
                                    UINT8, EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *) {
    return EFI_UNSUPPORTED;
  }
};

class RoutingTest : public HostedTablesTest {
 protected:
  void SetUp() override {
    // The order matters to the export test, which expects the answer of one_ before that of two_.
    Install(one_, kPathOne, u"one");
    Install(two_, kPathTwo, u"two");
  }
  void Install(TestDriver &driver, const UINT8 *path, const char16_t *tag) {
    driver.access = {TestDriver::Extract, TestDriver::Route, TestDriver::Callback};
    driver.tag = tag;
    // A null handle makes the call create a new one, so each driver gets its own. Path and access
    // protocol go on the same handle, which is how a PATH leads to its driver.
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &gEfiDevicePathProtocolGuid, const_cast<UINT8 *>(path),
                                                     &gEfiHiiConfigAccessProtocolGuid, &driver.access, nullptr),
              EFI_SUCCESS);
  }
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing() { return &config::gConfigRouting; }

  TestDriver one_{}, two_{};
};

TEST_F(RoutingTest, ExtractSendsEachPartToItsDriverAndJoinsTheResults) {
  // The '&' between the parts belongs to neither: each driver sees its part from GUID up to its
  // last digit.
  const std::u16string request = kOne + u"&OFFSET=0&WIDTH=1&" + kTwo + u"&OFFSET=2&WIDTH=1";
  const CHAR16 *progress = nullptr;
  EFI_STRING results = nullptr;
  ASSERT_EQ(routing()->ExtractConfig(routing(), request.c_str(), &progress, &results), EFI_SUCCESS);
  // The answers are joined with a single '&' in the order of the request.
  EXPECT_EQ(std::u16string(results), kOne + u"&OFFSET=0&WIDTH=1&VALUE=one&" + kTwo + u"&OFFSET=2&WIDTH=1&VALUE=two");
  FreePool(results);
  EXPECT_EQ(one_.extracted, std::vector<std::u16string>{kOne + u"&OFFSET=0&WIDTH=1"});
  EXPECT_EQ(two_.extracted, std::vector<std::u16string>{kTwo + u"&OFFSET=2&WIDTH=1"});
  EXPECT_EQ(progress, request.c_str() + request.size());
}

TEST_F(RoutingTest, UnknownPathIsNotFoundWithProgressAtItsPart) {
  // Function 4 has no driver; the first part of the request does have one.
  const std::u16string other = u"GUID=78563412bc9af0de0123456789abcdef&NAME=0041&PATH=01010600041f7fff0400";
  const std::u16string request = kOne + u"&" + other;
  const CHAR16 *progress = nullptr;
  EFI_STRING results = nullptr;
  EXPECT_EQ(routing()->ExtractConfig(routing(), request.c_str(), &progress, &results), EFI_NOT_FOUND);
  // An answer to the first part is not returned once a later part fails.
  EXPECT_EQ(results, nullptr);
  // The + 1 steps over the '&', so progress stands on the 'G' of the part that has no driver.
  EXPECT_EQ(progress, request.c_str() + kOne.size() + 1);
}

TEST_F(RoutingTest, MalformedPathIsNotRoutedAnywhere) {
  // A path whose only node claims more bytes than the value holds.
  const std::u16string request = u"GUID=78563412bc9af0de0123456789abcdef&NAME=0041&PATH=01010a00021f7fff0400";
  const CHAR16 *progress = nullptr;
  // The length field 0a00 is 10, the size of the whole value, so the node swallows the end node
  // and the path has no end.
  EXPECT_EQ(routing()->RouteConfig(routing(), request.c_str(), &progress), EFI_NOT_FOUND);
  EXPECT_TRUE(one_.routed.empty());
}

TEST_F(RoutingTest, RouteSendsEachPartToItsDriver) {
  // The parts come in the reverse of the order of installation, so a route that followed the
  // handles instead of the paths would mix them up.
  const std::u16string config = kTwo + u"&OFFSET=0&WIDTH=1&VALUE=01&" + kOne + u"&OFFSET=0&WIDTH=1&VALUE=02";
  const CHAR16 *progress = nullptr;
  ASSERT_EQ(routing()->RouteConfig(routing(), config.c_str(), &progress), EFI_SUCCESS);
  EXPECT_EQ(two_.routed, std::vector<std::u16string>{kTwo + u"&OFFSET=0&WIDTH=1&VALUE=01"});
  EXPECT_EQ(one_.routed, std::vector<std::u16string>{kOne + u"&OFFSET=0&WIDTH=1&VALUE=02"});
  EXPECT_EQ(progress, config.c_str() + config.size());
}

TEST_F(RoutingTest, DriverFailureStopsTheRouteWithItsProgressInTheCallersString) {
  one_.route_status = EFI_INVALID_PARAMETER;
  one_.fail_at = 5;
  const std::u16string config = kTwo + u"&OFFSET=0&WIDTH=1&VALUE=01&" + kOne + u"&OFFSET=0&WIDTH=1&VALUE=02";
  const CHAR16 *progress = nullptr;
  EXPECT_EQ(routing()->RouteConfig(routing(), config.c_str(), &progress), EFI_INVALID_PARAMETER);
  // The failing driver was given a string of its own part and stopped at 5 in it, so its progress
  // has to be carried over to the caller's string. "&OFFSET=0&WIDTH=1&VALUE=01&" is 9 + 8 + 9 + 1
  // = 27 characters, which puts the second part at kTwo.size() + 27.
  EXPECT_EQ(progress, config.c_str() + kTwo.size() + 27 + 5);
}

TEST_F(RoutingTest, ExportAsksEveryDriverForAllOfItsConfiguration) {
  EFI_STRING results = nullptr;
  ASSERT_EQ(routing()->ExportConfig(routing(), &results), EFI_SUCCESS);
  // Each answer starts with its own '&' because the request was null, and the joining '&' between
  // them makes two.
  EXPECT_EQ(std::u16string(results), u"&VALUE=one&&VALUE=two");
  FreePool(results);
  EXPECT_EQ(one_.extracted, std::vector<std::u16string>{u"(all)"});
}

// Each call leaves out one pointer and keeps the others usable; for ExtractConfig that includes
// progress, which is not optional.
TEST_F(RoutingTest, NullArgumentsAreInvalid) {
  const CHAR16 *progress = nullptr;
  EFI_STRING results = nullptr;
  EXPECT_EQ(routing()->ExtractConfig(routing(), nullptr, &progress, &results), EFI_INVALID_PARAMETER);
  EXPECT_EQ(routing()->ExtractConfig(routing(), kOne.c_str(), nullptr, &results), EFI_INVALID_PARAMETER);
  EXPECT_EQ(routing()->RouteConfig(routing(), nullptr, &progress), EFI_INVALID_PARAMETER);
  EXPECT_EQ(routing()->ExportConfig(routing(), nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace

// Driver health on the hosted machine with the test driver that needs a repair, then
// its configuration form (left with Esc on the headless grid), then a reconnect.
#include <string>

#include "boot_machine.h"
#include "driver_health.h"
#include "health_controller.h"
#include "support/hii.h"

namespace {

// The base constructor gets the three driver images, so the form browser and the test driver
// belong to the fixture. SetUp needs LocateHiiServices to succeed before a test body runs. It
// fills process-wide pointers, which TearDown clears so that the next test does not start with
// this test's HII services.
class DriverHealth : public BootMachine {
 protected:
  DriverHealth() : BootMachine({CONFIG_ROUTING_IMAGE, FORM_BROWSER_IMAGE, TEST_HEALTH_DRIVER}) {}
  void SetUp() override { ASSERT_EQ(LocateHiiServices(), EFI_SUCCESS); }
  void TearDown() override {
    gHiiDatabase = nullptr;
    gHiiString = nullptr;
  }
  // Uses EXPECT because ASSERT cannot return from a function with a result. When the protocol is
  // not found the null pointer comes back, so callers check it before reading a field.
  TEST_HEALTH_CONTROLLER_PROTOCOL *Controller() {
    EFI_GUID guid = TEST_HEALTH_CONTROLLER_PROTOCOL_GUID;
    VOID *interface = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(&guid, nullptr, &interface), EFI_SUCCESS);
    return static_cast<TEST_HEALTH_CONTROLLER_PROTOCOL *>(interface);
  }
};

TEST_F(DriverHealth, TheSurveyListsTheControllerThatNeedsRepair) {
  DriverHealthRecord *records = nullptr;
  UINTN count = 0;
  ASSERT_EQ(GetAllDriverHealthInfo(&records, &count), EFI_SUCCESS);
  // The bus test drivers are not loaded: one row, the health driver's controller.
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(records[0].HealthStatus, EfiDriverHealthStatusRepairRequired);
  EXPECT_NE(records[0].ControllerHandle, nullptr);
  ASSERT_NE(records[0].MessageList, nullptr);
  // The list has no count of its own: an entry with a null HiiHandle ends it, so one message means
  // entry 0 is set and entry 1 is the terminator.
  EXPECT_NE(records[0].MessageList[0].HiiHandle, nullptr);
  EXPECT_EQ(records[0].MessageList[1].HiiHandle, nullptr);
  FreeDriverHealthInfo(records, count);
}

TEST_F(DriverHealth, RepairConfigurationAndReconnectLeaveTheControllerHealthy) {
  TEST_HEALTH_CONTROLLER_PROTOCOL *controller = Controller();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->Starts, 1u);
  // The keys are queued before the repair because the form is opened and left inside
  // RepairAllControllers. The wait holds Esc back until the form's title is shown.
  ASSERT_TRUE(machine_.TypeKeys("{wait \"Health Configuration\"}{esc}{noenter}"));
  RepairAllControllers();
  const std::string transcript = machine_.Transcript();
  EXPECT_NE(transcript.find("Controller: Test Health Controller"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("  The test controller needs repair"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("[BDS]RepairNotify: 1/2"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("[BDS]RepairNotify: 2/2"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("Apply the settings"), std::string::npos) << "the configuration form was shown";
  EXPECT_EQ(controller->Health, EfiDriverHealthStatusHealthy);
  EXPECT_EQ(controller->Starts, 2u) << "stopped and started again";
}

TEST_F(BootMachine, WithoutDriverHealthTheRepairDoesNothing) {
  DriverHealthRecord *records = nullptr;
  // Starts at 5 so that the later zero proves the call writes the count even when there is nothing
  // to report.
  UINTN count = 5;
  EXPECT_EQ(GetAllDriverHealthInfo(&records, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(records, nullptr);
  RepairAllControllers();
  EXPECT_EQ(machine_.Transcript(), "");
}

}  // namespace

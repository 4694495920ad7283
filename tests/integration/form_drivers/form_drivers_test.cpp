// The driver images on a hosted machine: the description loads both, and the forms
// probe's form is shown, changed and saved through them.
#include <gtest/gtest.h>

#include "host/test_machine.h"

namespace {

host::TestMachineOptions WithDrivers() {
  host::TestMachineOptions options;
  options.drivers = {CONFIG_ROUTING_IMAGE, FORM_BROWSER_IMAGE};
  return options;
}

TEST(FormDrivers, ProbeFormIsShownChangedAndSaved) {
  host::TestMachine machine(WithDrivers());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // Enter turns the widget on; F10 and y save and leave.
  ASSERT_TRUE(machine.TypeKeys("{wait \"Probe Page\"}\n{f10}{wait \"Y=Yes\"}y{noenter}\n")) << machine.error();
  host::BootOutcome outcome = machine.Boot(FORMS_PROBE_IMAGE);
  const std::string transcript = machine.Transcript();
  EXPECT_EQ(outcome.status, EFI_SUCCESS) << transcript;
  EXPECT_NE(transcript.find("browser: Success"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("routing: round trip kept the bytes"), std::string::npos);
  EXPECT_NE(transcript.find("hii: strings and forms: Success"), std::string::npos);
  EXPECT_NE(transcript.find("Probe Page"), std::string::npos);
  EXPECT_NE(transcript.find("Enable Widget"), std::string::npos);
  EXPECT_NE(transcript.find("<Fast>"), std::string::npos);
  EXPECT_NE(transcript.find("Save the changes and exit?"), std::string::npos);
  EXPECT_NE(transcript.find("sendform: Success"), std::string::npos);
  EXPECT_NE(transcript.find("store: 1 1"), std::string::npos) << transcript;
}

TEST(FormDrivers, WithoutTheDriversTheProbeFindsNoBrowser) {
  host::TestMachine machine;
  ASSERT_TRUE(machine.ok()) << machine.error();
  host::BootOutcome outcome = machine.Boot(FORMS_PROBE_IMAGE);
  EXPECT_EQ(outcome.status, EFI_NOT_FOUND);
  EXPECT_NE(machine.Transcript().find("browser: Not Found"), std::string::npos) << machine.Transcript();
}

}  // namespace

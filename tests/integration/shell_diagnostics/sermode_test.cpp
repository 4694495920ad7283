// sermode on the hosted UARTs: the listing against the ports' own handles and modes,
// setting a port read back through its protocol (and, on a pty, through stty), and the
// refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "efi/protocol/serial_io.h"
#include "efi_test/shell_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;

// Formats a value as uppercase hex padded with zeros to at least Width digits: Hex(0xAB12, 8)
// gives "0000AB12", while the default width of 0 adds no padding. CheckListing relies on the
// padding, because the listing shows a handle in eight digits or more.
std::string Hex(uint64_t Value, int Width = 0) {
  // A 64-bit value takes at most 16 hex digits, so 32 bytes hold it with its terminator; snprintf
  // would cut off a width beyond 31.
  char text[32];
  std::snprintf(text, sizeof(text), "%0*llX", Width, static_cast<unsigned long long>(Value));
  return text;
}

class Sermode : public testing::Test {
 protected:
  // Builds the machine that the other helpers use through machine_, so it has to run before them.
  // It returns void because ASSERT_TRUE needs that, and a failed assertion leaves Boot alone: the
  // calling test goes on to its next statement.
  void Boot(std::vector<host::SerialSettings> Ports) {
    host::TestMachineOptions options = efi_test::QuickMachineOptions();
    options.serial_ports = std::move(Ports);
    machine_ = std::make_unique<host::TestMachine>(options);
    ASSERT_TRUE(machine_->ok()) << machine_->error();
  }
  // Asks the firmware again on each call and keeps the order LocateHandleBuffer gives. The tests
  // count on that order being the one in which the ports were configured: Ports()[0] is the first
  // entry passed to Boot. A failed lookup, such as on a machine without ports, gives an empty
  // vector.
  std::vector<EFI_HANDLE> Ports() {
    EFI_BOOT_SERVICES *bs = machine_->machine().core().BootServices();
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    std::vector<EFI_HANDLE> ports;
    if (bs->LocateHandleBuffer(ByProtocol, &gEfiSerialIoProtocolGuid, nullptr, &count, &handles) != EFI_SUCCESS)
      return ports;
    ports.assign(handles, handles + count);
    // LocateHandleBuffer allocates the array from pool and leaves it to the caller, so it is freed
    // once the vector holds a copy.
    bs->FreePool(handles);
    return ports;
  }
  // Returns a copy of the mode, so a value read earlier doesn't follow later changes to the port.
  // The check is an EXPECT because an ASSERT can't be used in a function that returns a value.
  SERIAL_IO_MODE ModeOf(EFI_HANDLE Port) {
    VOID *serial = nullptr;
    EXPECT_EQ(machine_->machine().core().BootServices()->HandleProtocol(Port, &gEfiSerialIoProtocolGuid, &serial),
              EFI_SUCCESS);
    return *static_cast<EFI_SERIAL_IO_PROTOCOL *>(serial)->Mode;
  }
  // The handle numbers of the listing's lines (two digits at least, as messages show
  // them), checked against the handles and modes of the ports from First on.
  std::vector<std::string> CheckListing(const Lines &Listing, const std::vector<std::string> &Modes, size_t First = 0) {
    std::vector<EFI_HANDLE> ports = Ports();
    // The clamp to ports.size() keeps the end iterator inside the vector when there are fewer
    // ports than First.
    ports.erase(ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(std::min(First, ports.size())));
    // Ports past the expected modes are dropped, so a listing of one port can be checked on a
    // machine with two. It also keeps Modes[i] in range in the loop below, where i stays under
    // ports.size().
    if (ports.size() > Modes.size()) ports.resize(Modes.size());
    EXPECT_EQ(Listing.size(), Modes.size());
    std::vector<std::string> numbers;
    // The groups are the handle number, the handle's address and the mode text, as in
    // "A5(07F01234) - (115200, N, 8, 1)". regex_match needs the whole line to fit, so stray text
    // before or after it fails too.
    const std::regex line("([0-9A-F]+)\\(([0-9A-F]{8,})\\) - \\((.*)\\)");
    for (size_t i = 0; i < Listing.size() && i < ports.size(); ++i) {
      std::smatch match;
      // A line of another shape is reported and adds no number, so the result can be shorter than
      // the listing. Callers check its size before they index it.
      if (!std::regex_match(Listing[i], match, line)) {
        ADD_FAILURE() << Listing[i];
        continue;
      }
      EXPECT_EQ(match[2].str(), Hex(reinterpret_cast<uintptr_t>(ports[i]), 8));
      EXPECT_EQ(match[3].str(), Modes[i]);
      numbers.push_back(match[1].str());
      // Messages show the number in two digits at least.
      if (numbers.back().size() < 2) numbers.back().insert(0, "0");
    }
    return numbers;
  }
  std::unique_ptr<host::TestMachine> machine_;
};

// The defaults are the "115200, N, 8, 1" that the listings below expect. The kind of line is left
// at the default of SerialSettings; the pty test sets it itself.
host::SerialSettings Loopback(uint64_t Baud = 115200, EFI_PARITY_TYPE Parity = NoParity, uint32_t DataBits = 8,
                              EFI_STOP_BITS_TYPE StopBits = OneStopBit) {
  host::SerialSettings settings;
  settings.baud_rate = Baud;
  settings.parity = Parity;
  settings.data_bits = DataBits;
  settings.stop_bits = StopBits;
  return settings;
}

// The first session learns the handle numbers and the second types them, so both have to run on
// the same machine.
TEST_F(Sermode, ListsAndSetsThePorts) {
  // The two ports differ in all four settings, so a listing that swapped them or a command that
  // set the wrong one would show.
  Boot({Loopback(), Loopback(9600, EvenParity, 7, TwoStopBits)});
  efi_test::ShellSession first = efi_test::RunShellSession(*machine_, "sermode\n");
  std::vector<std::string> numbers =
      CheckListing(OutputOf(first, "sermode"), {"115200, N, 8, 1", "9600, E, 7, 2"});
  ASSERT_EQ(numbers.size(), 2u);
  std::string set = "sermode " + numbers[0] + " 38400 o 7 1";
  // Typed numbers are hexadecimal, leading zeros or not.
  efi_test::ShellSession second = efi_test::RunShellSession(
      *machine_, set + "\necho %lasterror%\nsermode " + numbers[0] + "\nsermode " + numbers[1] + " 19200 d 8 0\n");
  EXPECT_EQ(OutputOf(second, set), Lines{"Mode set on handle " + numbers[0] + " successfully."});
  // The echo comes straight after the setting command, so this is that command's status and not
  // that of the listing after it.
  EXPECT_EQ(OutputOf(second, "echo %lasterror%"), Lines{"0x0"});
  // Two ports exist, so a single line shows that a handle number narrows the listing to its port.
  EXPECT_EQ(OutputOf(second, "sermode " + numbers[0]).size(), 1u);
  EXPECT_EQ(CheckListing(OutputOf(second, "sermode " + numbers[0]), {"38400, O, 7, 1"}).size(), 1u);
  SERIAL_IO_MODE mode = ModeOf(Ports()[0]);
  EXPECT_EQ(mode.BaudRate, 38400u);
  EXPECT_EQ(mode.Parity, static_cast<UINT32>(OddParity));
  EXPECT_EQ(mode.DataBits, 7u);
  EXPECT_EQ(mode.StopBits, static_cast<UINT32>(OneStopBit));
  EXPECT_EQ(mode.ReceiveFifoDepth, 16u);  // kept
  // Default parity and stop bits are the port's own.
  mode = ModeOf(Ports()[1]);
  // The command was "19200 d 8 0" on a port created as 9600, E, 7, 2. Speed and data bits come
  // from the command, and "d" and "0" leave E and 2, which gives 19200, E, 8, 2.
  EXPECT_EQ(mode.BaudRate, 19200u);
  EXPECT_EQ(mode.Parity, static_cast<UINT32>(EvenParity));
  EXPECT_EQ(mode.DataBits, 8u);
  EXPECT_EQ(mode.StopBits, static_cast<UINT32>(TwoStopBits));
}

// One command line that sermode must refuse. The "#" is replaced in the output lines as well as in
// the arguments, and status is the text %lasterror% must show.
struct RefusalCase {
  const char *name;
  std::string arguments;  // "#" stands for the port's handle number
  std::vector<std::string> output;
  const char *status;
};

// WithParamInterface adds the parameter without a second testing::Test base, which TestWithParam
// would bring in beside the one Sermode already has.
class SermodeRefusals : public Sermode, public testing::WithParamInterface<RefusalCase> {};

TEST_P(SermodeRefusals, PrintTheMessageAndChangeNothing) {
  Boot({Loopback()});
  efi_test::ShellSession listing = efi_test::RunShellSession(*machine_, "sermode\n");
  std::vector<std::string> numbers = CheckListing(OutputOf(listing, "sermode"), {"115200, N, 8, 1"});
  ASSERT_EQ(numbers.size(), 1u);
  // Replaces "#" until none is left. The loop ends because the inserted handle number consists of
  // hex digits and can't bring in a new "#".
  auto fill = [&](std::string text) {
    for (size_t at; (at = text.find('#')) != std::string::npos;) text.replace(at, 1, numbers[0]);
    return text;
  };
  // The arguments start with their own space: with handle A5, " # 9600 n" becomes "sermode A5 9600
  // n". The same string later finds the command's output in the session.
  std::string line = "sermode" + fill(GetParam().arguments);
  efi_test::ShellSession session = efi_test::RunShellSession(*machine_, line + "\necho %lasterror%\n");
  Lines expected;
  for (const std::string &text : GetParam().output) expected.push_back(fill(text));
  EXPECT_EQ(OutputOf(session, line), expected);
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
  SERIAL_IO_MODE mode = ModeOf(Ports()[0]);
  // Read through the protocol, so a setting that took effect despite the message shows here: the
  // FourDataBits row would leave 4 and the Speed row 12345.
  EXPECT_EQ(mode.BaudRate, 115200u);
  EXPECT_EQ(mode.DataBits, 8u);
}

// The rows expect 0x2 where sermode itself rejects the arguments and 0x3 where the port doesn't
// support the settings. FFF appears twice on purpose: with settings it is refused as not being a
// serial handle, while alone it asks for a listing and finds no port. GoogleTest accepts only
// letters, digits and underscores in the generated names, so name can't hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, SermodeRefusals,
    testing::Values(RefusalCase{"TooFew", " # 9600 n", {"sermode: Too few arguments."}, "0x2"},
                    RefusalCase{"TooMany", " # 9600 n 8 1 1", {"sermode: Too many arguments."}, "0x2"},
                    RefusalCase{"Parity", " # 9600 x 8 1", {"sermode: Invalid argument - 'x'"}, "0x2"},
                    RefusalCase{"ParityOfTwoLetters", " # 9600 ne 8 1", {"sermode: Invalid argument - 'ne'"}, "0x2"},
                    RefusalCase{"FiveDataBits", " # 9600 n 5 1", {"sermode: Invalid argument - '5'"}, "0x2"},
                    RefusalCase{"StopBits", " # 9600 n 8 3", {"sermode: Invalid argument - '3'"}, "0x2"},
                    // The sermode takes 4 data bits; the UART does not.
                    RefusalCase{"FourDataBits", " # 9600 n 4 1",
                                {"sermode: One or more of the new settings is not supported on handle #."}, "0x3"},
                    RefusalCase{"Speed", " # 12345 n 8 1",
                                {"sermode: One or more of the new settings is not supported on handle #."}, "0x3"},
                    RefusalCase{"NotASerialHandle", " FFF 9600 n 8 1",
                                {"sermode: Handle FFF is not a serial device handle."}, "0x2"},
                    RefusalCase{"NoSuchPort", " FFF", {"sermode: No serial port or specified serial port found."},
                                "0xE"},
                    RefusalCase{"UnknownFlag", " -x", {"sermode: Unknown flag - '-x'"}, "0x2"}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// With no ports at all, the message and the status 0x2 differ from the NoSuchPort row, where ports
// exist but the given handle isn't one of them and the status is 0xE.
TEST_F(Sermode, AMachineWithoutPortsHasNone) {
  Boot({});
  efi_test::ShellSession session = efi_test::RunShellSession(*machine_, "sermode\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "sermode"), Lines{"sermode: No serial ports found."});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x2"});
}

// stty on the terminal end of a pty port shows the speed and stop bits sermode set (a
// Linux pty keeps 8 data bits and no parity whatever it is told).
TEST_F(Sermode, APtyPortTakesTheSettings) {
  host::SerialSettings pty;
  pty.line = host::SerialSettings::Line::kPty;
  // The process id keeps test processes that run at the same time from using the same link.
  std::filesystem::path link = std::filesystem::temp_directory_path() / ("sermode-" + std::to_string(getpid()));
  pty.link = link;
  Boot({pty});
  // The link has to exist once the machine is built, since stty opens the terminal through it.
  ASSERT_TRUE(std::filesystem::is_symlink(link));
  efi_test::ShellSession listing = efi_test::RunShellSession(*machine_, "sermode\n");
  std::vector<std::string> numbers = CheckListing(OutputOf(listing, "sermode"), {"115200, N, 8, 1"});
  ASSERT_EQ(numbers.size(), 1u);
  std::string set = "sermode " + numbers[0] + " 9600 o 7 2";
  efi_test::ShellSession session = efi_test::RunShellSession(*machine_, set + "\n");
  EXPECT_EQ(OutputOf(session, set), Lines{"Mode set on handle " + numbers[0] + " successfully."});
  // The quotes keep the host's shell from splitting a temporary path that contains spaces.
  FILE *pipe = popen(("stty -a -F '" + link.string() + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[1024];
  // fread returns 0 once stty has closed its output. The buffer has no terminator, so exactly n
  // bytes are appended.
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  EXPECT_NE(text.find("speed 9600 baud"), std::string::npos) << text;
  // The leading space matters: stty prints "-cstopb" for one stop bit, and a search for "cstopb"
  // alone would match that too.
  EXPECT_NE(text.find(" cstopb"), std::string::npos) << text;
  // The machine takes its link away when it is destroyed, so it has to go before the check below.
  machine_.reset();
  EXPECT_FALSE(std::filesystem::exists(link, *std::make_unique<std::error_code>()));
}

}  // namespace

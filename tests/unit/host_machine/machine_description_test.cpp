// The machine description: what a well-formed file gives, and the exact error a
// malformed one is refused with.
#include <gtest/gtest.h>

#include "efi_test/case_names.h"
#include "host/machine_description.h"

namespace {

using host::MachineDescription;

// Parses machine descriptions from strings, with no file needed, and checks the resulting settings
// or the exact error text. The fixed name test.machine appears at the front of error messages, and
// the fixed folder /machines is what relative paths are resolved against. Well-formed texts are
// checked setting by setting; malformed ones come from a table that pairs each text with its full
// message. Several tests parse twice into one description, which relies on each parse replacing
// what the last one left. Only the last test goes through the function that opens a file.
bool Parse(const std::string &text, MachineDescription *out, std::string *error) {
  return host::ParseMachineDescription(text, "test.machine", "/machines", out, error);
}

TEST(MachineDescription, FullDescriptionGivesEverySetting) {
  // Uses the settings together, along with a leading comment, a trailing comment and a blank line,
  // which the parser must pass over yet still count as lines.
  const char *text =
      "# a machine\n"
      "console 100x31\n"
      "variables state/machine.vars\n"
      "volume fs0 label=BOOT   # the system volume\n"
      "volume /data/shared read-only label=\"SHARED DATA\"\n"
      "disk disk.img\n"
      "disk /images/cd.img read-only\n"
      "driver drivers/Routelle.so\n"
      "driver drivers/Tagwell.so\n"
      "\n"
      "boot Shell.so -nostartup \"two words\"\n"
      "keys typing.keys\n";
  MachineDescription m;
  std::string error;
  ASSERT_TRUE(Parse(text, &m, &error)) << error;
  EXPECT_EQ(m.columns, 100);
  EXPECT_EQ(m.rows, 31);
  // A relative name is placed under the folder given to the parser; absolute names such as
  // /data/shared below stay as written.
  EXPECT_EQ(m.variable_file, "/machines/state/machine.vars");
  // Fatal on a wrong count, because the lines below index into the vector.
  ASSERT_EQ(m.volumes.size(), 2u);
  EXPECT_EQ(m.volumes[0].folder, "/machines/fs0");
  EXPECT_FALSE(m.volumes[0].read_only);
  // The value ends before the trailing comment, and neither the spaces nor the # text becomes part
  // of the label. Labels are held as UTF-16.
  EXPECT_EQ(m.volumes[0].label, u"BOOT");
  // Lines count from 1 and include comments: "# a machine" is 1, console 2, variables 3.
  EXPECT_EQ(m.volumes[0].line, 4);
  EXPECT_EQ(m.volumes[1].folder, "/data/shared");
  EXPECT_TRUE(m.volumes[1].read_only);
  // The quotes keep the space inside one word and are dropped from the value, even though they
  // open in the middle of the word, after label=.
  EXPECT_EQ(m.volumes[1].label, u"SHARED DATA");
  ASSERT_EQ(m.disks.size(), 2u);
  EXPECT_EQ(m.disks[0].image, "/machines/disk.img");
  EXPECT_FALSE(m.disks[0].read_only);
  EXPECT_TRUE(m.disks[1].read_only);
  ASSERT_EQ(m.drivers.size(), 2u);
  EXPECT_EQ(m.drivers[1].image, "/machines/drivers/Tagwell.so");
  // boot is optional, so its presence is checked before it is dereferenced.
  ASSERT_TRUE(m.boot.has_value());
  EXPECT_EQ(m.boot->image, "/machines/Shell.so");
  // Only the image is resolved as a path; the arguments stay as text, split into words with their
  // quotes removed.
  EXPECT_EQ(m.boot->arguments, (std::vector<std::string>{"-nostartup", "two words"}));
  EXPECT_EQ(m.key_script, "/machines/typing.keys");
}

TEST(MachineDescription, FirmwareVolumesAndHandOffBlocks) {
  // The first volume names a driver and a file GUID, the second only itself, which shows that both
  // options may be left out.
  const char *text =
      "firmware-volume board.fv driver=drivers/Knobstore.so file=01020304-0506-0708-090A-0B0C0D0E0F10\n"
      "firmware-volume /fv/plain.fv\n"
      "hob EA296D92-0B69-423C-8C28-33B4E0A91268 board.pei\n";
  MachineDescription m;
  std::string error;
  ASSERT_TRUE(Parse(text, &m, &error)) << error;
  ASSERT_EQ(m.firmware_volumes.size(), 2u);
  EXPECT_EQ(m.firmware_volumes[0].file, "/machines/board.fv");
  EXPECT_EQ(m.firmware_volumes[0].driver, "/machines/drivers/Knobstore.so");
  // The first three groups of a GUID are stored little-endian.
  const std::array<uint8_t, 16> file = {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};
  // 01020304 becomes 4, 3, 2, 1 and 0506 becomes 6, 5, while the last eight bytes keep the order
  // in which they are written.
  EXPECT_EQ(m.firmware_volumes[0].driver_file, file);
  EXPECT_EQ(m.firmware_volumes[1].file, "/fv/plain.fv");
  // An empty path stands for a volume without a driver.
  EXPECT_TRUE(m.firmware_volumes[1].driver.empty());
  ASSERT_EQ(m.hand_off_blocks.size(), 1u);
  // The same byte order as above: EA296D92 is stored as 92 6D 29 EA.
  const std::array<uint8_t, 16> name = {0x92, 0x6D, 0x29, 0xEA, 0x69, 0x0B, 0x3C, 0x42,
                                        0x8C, 0x28, 0x33, 0xB4, 0xE0, 0xA9, 0x12, 0x68};
  EXPECT_EQ(m.hand_off_blocks[0].name, name);
  EXPECT_EQ(m.hand_off_blocks[0].data, "/machines/board.pei");
  EXPECT_EQ(m.hand_off_blocks[0].line, 3);
}

TEST(MachineDescription, SmbiosFromTheHostNoneOrUpToTwoDumps) {
  using Kind = MachineDescription::Smbios::Kind;
  MachineDescription m;
  std::string error;
  // Two dump files are the one combination in which smbios may appear more than once; the
  // malformed table below has the refused ones.
  ASSERT_TRUE(Parse("smbios tables/v2.bin\nsmbios /dumps/v3.bin\n", &m, &error)) << error;
  ASSERT_EQ(m.smbios.size(), 2u);
  EXPECT_EQ(m.smbios[0].kind, Kind::kDump);
  EXPECT_EQ(m.smbios[0].dump, "/machines/tables/v2.bin");
  EXPECT_EQ(m.smbios[1].dump, "/dumps/v3.bin");
  EXPECT_EQ(m.smbios[1].line, 2);
  // Parsed into the description that already holds two dumps. The count of 1 shows that the old
  // entries are dropped and not added to.
  ASSERT_TRUE(Parse("smbios host\n", &m, &error)) << error;
  ASSERT_EQ(m.smbios.size(), 1u);
  EXPECT_EQ(m.smbios[0].kind, Kind::kHost);
  ASSERT_TRUE(Parse("smbios none\n", &m, &error)) << error;
  // An explicit none is an entry of its own kind, whereas a text without an smbios line, parsed
  // next, leaves the list empty. A user of the description can therefore tell the two apart.
  EXPECT_EQ(m.smbios[0].kind, Kind::kNone);
  ASSERT_TRUE(Parse("", &m, &error)) << error;
  EXPECT_TRUE(m.smbios.empty());
}

TEST(MachineDescription, SerialPortsWithTheirDefaults) {
  MachineDescription m;
  std::string error;
  // The first port has no settings and shows the defaults; the second sets each of them to
  // something else, so a setting that was ignored would show up as its default.
  ASSERT_TRUE(Parse("serial loopback\nserial pty baud=9600 data=7 parity=mark stop=2 fifo=1 timeout=5000 link=uart1\n",
                    &m, &error))
      << error;
  ASSERT_EQ(m.serial_ports.size(), 2u);
  // References into the vector, valid only as long as the description is not parsed into again.
  const host::SerialSettings &first = m.serial_ports[0].settings, &second = m.serial_ports[1].settings;
  EXPECT_EQ(first.line, host::SerialSettings::Line::kLoopback);
  // The default line is 115200 baud with 8 data bits, no parity and one stop bit.
  EXPECT_EQ(first.baud_rate, 115200u);
  EXPECT_EQ(first.data_bits, 8u);
  EXPECT_EQ(first.parity, NoParity);
  EXPECT_EQ(first.stop_bits, OneStopBit);
  EXPECT_EQ(second.line, host::SerialSettings::Line::kPty);
  EXPECT_EQ(second.baud_rate, 9600u);
  EXPECT_EQ(second.data_bits, 7u);
  EXPECT_EQ(second.parity, MarkParity);
  EXPECT_EQ(second.stop_bits, TwoStopBits);
  // 1 is the lowest depth accepted; 0 is refused in the table below.
  EXPECT_EQ(second.fifo_depth, 1u);
  EXPECT_EQ(second.timeout_us, 5000u);
  // The link is resolved against the description's folder like other file names. It is accepted
  // for a pty only; the table below has loopback refusing it.
  EXPECT_EQ(second.link, "/machines/uart1");
  EXPECT_EQ(m.serial_ports[1].line, 2);
}

TEST(MachineDescription, EmptyDescriptionIsAnEightyByTwentyFiveMachineWithNothing) {
  MachineDescription m;
  std::string error;
  // An empty line, a comment and a line of spaces: none of these is a setting or an error.
  ASSERT_TRUE(Parse("\n# nothing here\n   \n", &m, &error)) << error;
  // The default size is also the smallest one the parser accepts, as the 60x20 row of the table
  // below shows.
  EXPECT_EQ(m.columns, 80);
  EXPECT_EQ(m.rows, 25);
  EXPECT_TRUE(m.variable_file.empty());
  EXPECT_TRUE(m.volumes.empty());
  // With no boot line the optional stays empty, as opposed to holding an empty image name.
  EXPECT_FALSE(m.boot.has_value());
}

// Pairs a malformed text with the complete message it must produce, prefix and line number
// included.
struct Malformed {
  const char *text;
  const char *error;
};

const Malformed kMalformed[] = {
    {"floppy a.img\n", "test.machine:1: unknown setting 'floppy'"},
    {"firmware-volume\n", "test.machine:1: 'firmware-volume' needs a volume file"},
    {"firmware-volume a.fv file=nonsense driver=d.so\n", "test.machine:1: firmware-volume file 'nonsense' is not a GUID"},
    {"firmware-volume a.fv file=01020304-0506-0708-090A-0B0C0D0E0F10\n",
     "test.machine:1: firmware-volume file=GUID names the file of a driver=FILE"},
    {"firmware-volume a.fv fast\n", "test.machine:1: firmware-volume option 'fast' is neither driver=FILE nor file=GUID"},
    {"hob board.pei\n", "test.machine:1: 'hob' takes a GUID and a data file"},
    {"hob EA296D92-0B69-423C-8C28-33B4E0A9126 board.pei\n", "test.machine:1: 'hob' takes a GUID and a data file"},
    {"console 80x25\nconsole 100x31\n", "test.machine:2: 'console' is given twice (first on line 1)"},
    {"console\n", "test.machine:1: 'console' takes one size, COLUMNSxROWS"},
    {"console 80 25\n", "test.machine:1: 'console' takes one size, COLUMNSxROWS"},
    {"console wide\n", "test.machine:1: console size 'wide' is not COLUMNSxROWS"},
    {"console 80x\n", "test.machine:1: console size '80x' is not COLUMNSxROWS"},
    {"console 60x20\n", "test.machine:1: console size 60x20 is outside 80x25 to 400x200"},
    {"console 1000x25\n", "test.machine:1: console size 1000x25 is outside 80x25 to 400x200"},
    {"\n\nvariables\n", "test.machine:3: 'variables' takes one file name"},
    {"variables a b\n", "test.machine:1: 'variables' takes one file name"},
    {"variables a\nvariables b\n", "test.machine:2: 'variables' is given twice (first on line 1)"},
    {"volume\n", "test.machine:1: 'volume' needs a folder"},
    {"volume fs0 readonly\n", "test.machine:1: volume option 'readonly' is neither read-only nor label=TEXT"},
    {"volume fs0 label=\"FS 0\n", "test.machine:1: unterminated quote"},
    {"disk\n", "test.machine:1: 'disk' needs an image file"},
    {"disk a.img ro\n", "test.machine:1: disk option 'ro' is not read-only"},
    {"driver\n", "test.machine:1: 'driver' takes one file name"},
    {"driver a.so b.so\n", "test.machine:1: 'driver' takes one file name"},
    {"boot\n", "test.machine:1: 'boot' needs an image file"},
    {"boot a.so\nboot b.so\n", "test.machine:2: 'boot' is given twice (first on line 1)"},
    {"keys\n", "test.machine:1: 'keys' takes one file name"},
    {"smbios\n", "test.machine:1: 'smbios' takes host, none or a dump file"},
    {"smbios a.bin b.bin\n", "test.machine:1: 'smbios' takes host, none or a dump file"},
    {"smbios host\nsmbios a.bin\n", "test.machine:2: 'smbios' is given again (first on line 1); only two dump files may be combined"},
    {"smbios a.bin\nsmbios none\n", "test.machine:2: 'smbios' is given again (first on line 1); only two dump files may be combined"},
    {"smbios a.bin\nsmbios b.bin\nsmbios c.bin\n", "test.machine:3: 'smbios' is given again (first on line 1); only two dump files may be combined"},
    {"serial\n", "test.machine:1: 'serial' takes loopback or pty, then its settings"},
    {"serial uart\n", "test.machine:1: 'serial' takes loopback or pty, then its settings"},
    {"serial loopback baud=12345\n", "test.machine:1: serial option 'baud=12345' is none of baud=RATE (50 to 115200), data=5-8, parity=none|even|odd|mark|space, stop=1|1.5|2, fifo=1-64, timeout=MICROSECONDS, link=PATH (pty)"},
    {"serial loopback data=9\n", "test.machine:1: serial option 'data=9' is none of baud=RATE (50 to 115200), data=5-8, parity=none|even|odd|mark|space, stop=1|1.5|2, fifo=1-64, timeout=MICROSECONDS, link=PATH (pty)"},
    {"serial loopback parity=x\n", "test.machine:1: serial option 'parity=x' is none of baud=RATE (50 to 115200), data=5-8, parity=none|even|odd|mark|space, stop=1|1.5|2, fifo=1-64, timeout=MICROSECONDS, link=PATH (pty)"},
    {"serial loopback stop=3\n", "test.machine:1: serial option 'stop=3' is none of baud=RATE (50 to 115200), data=5-8, parity=none|even|odd|mark|space, stop=1|1.5|2, fifo=1-64, timeout=MICROSECONDS, link=PATH (pty)"},
    {"serial loopback fifo=0\n", "test.machine:1: serial option 'fifo=0' is none of baud=RATE (50 to 115200), data=5-8, parity=none|even|odd|mark|space, stop=1|1.5|2, fifo=1-64, timeout=MICROSECONDS, link=PATH (pty)"},
    {"serial loopback timeout=0\n", "test.machine:1: serial option 'timeout=0' is none of baud=RATE (50 to 115200), data=5-8, parity=none|even|odd|mark|space, stop=1|1.5|2, fifo=1-64, timeout=MICROSECONDS, link=PATH (pty)"},
    {"serial loopback link=a\n", "test.machine:1: serial option 'link=a' is none of baud=RATE (50 to 115200), data=5-8, parity=none|even|odd|mark|space, stop=1|1.5|2, fifo=1-64, timeout=MICROSECONDS, link=PATH (pty)"},
    {"serial pty fast\n", "test.machine:1: serial option 'fast' is none of baud=RATE (50 to 115200), data=5-8, parity=none|even|odd|mark|space, stop=1|1.5|2, fifo=1-64, timeout=MICROSECONDS, link=PATH (pty)"},
};

// The parser needs no set-up, so the plain parameterised base class is enough.
class MalformedDescription : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedDescription, IsRefusedNamingFileLineAndProblem) {
  MachineDescription m;
  std::string error;
  EXPECT_FALSE(Parse(GetParam().text, &m, &error));
  // Compared in full, so the table also records the wording. The rejected serial rows repeat the
  // list of accepted options and must change together when an option is added.
  EXPECT_EQ(error, GetParam().error);
}

// Rows have no name field, so the test names are made from the text being parsed.
INSTANTIATE_TEST_SUITE_P(Table, MalformedDescription, ::testing::ValuesIn(kMalformed),
                         efi_test::NameBy<&Malformed::text>);

// Goes through the loading function, since a missing file can only be seen there. No line was
// read, so the message has the path and the system's error text but no line number.
TEST(MachineDescription, MissingFileIsReportedByName) {
  MachineDescription m;
  std::string error;
  EXPECT_FALSE(host::LoadMachineDescription("/nonexistent/none.machine", &m, &error));
  EXPECT_EQ(error, "/nonexistent/none.machine: No such file or directory");
}

}  // namespace

// The stored layout: malformed options are refused without reading outside them, and
// what is built reads back the same through libefiboot (and the other way round).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/pool.h"
#include "efiboot_peer.h"
#include "hosted_tables.h"
#include "load_option/load_option.h"
#include "option_bytes.h"

namespace {

// A well-formed path of two nodes and an end node, shared by the tests as the valid case and as
// the base for the slack cases.
const Bytes kPath = Join({PciNode(2, 0), FileNode(u"\\EFI\\BOOT\\BOOTAA64.EFI"), EndNode()});

// The field what is used only to name the case in a failure message.
struct StoredCase {
  const char *what;
  Bytes data;
  bool valid;
};

// The second argument of StoredOption is the stored FilePathListLength, given apart from the path
// so that the two can disagree.
std::vector<StoredCase> StoredCases() {
  const Bytes pci = PciNode(2, 0);
  const uint16_t pathLength = static_cast<uint16_t>(kPath.size());
  // A node header is 4 bytes, so a node length of 0 to 3 is malformed, and 0 would never move a
  // walk forward. In the straddling case the 6-byte PCI node leaves 2 of the 8 bytes, too few for
  // the end header. The node that runs past claims 20 bytes where the list has 10. Bytes after the
  // end node but inside the list are allowed.
  return {
      {"header only", Join({U32(1), U16(4)}), false},
      {"header and half a character", Join({U32(1), U16(4), {0x41}}), false},
      {"description without NUL", Join({U32(1), U16(4), Ucs2(u"Disk", false)}), false},
      {"description, no path", Join({U32(1), U16(4), Ucs2(u"Disk")}), false},
      {"FilePathListLength 0", StoredOption(1, 0, u"Disk", kPath), false},
      {"FilePathListLength past the end", StoredOption(1, static_cast<uint16_t>(pathLength + 2), u"Disk", kPath),
       false},
      {"node of length 0", StoredOption(1, 8, u"Disk", Join({{1, 1, 0, 0}, EndNode()})), false},
      {"node of length 1", StoredOption(1, 8, u"Disk", Join({{1, 1, 1, 0}, EndNode()})), false},
      {"node of length 2", StoredOption(1, 8, u"Disk", Join({{1, 1, 2, 0}, EndNode()})), false},
      {"node of length 3", StoredOption(1, 8, u"Disk", Join({{1, 1, 3, 0}, EndNode()})), false},
      {"end header straddles FilePathListLength", StoredOption(1, 8, u"Disk", Join({pci, EndNode()})), false},
      {"node runs past FilePathListLength",
       StoredOption(1, 10, u"Disk", Join({Node(1, 1, {0, 2}, 20), Bytes(16, 0)})), false},
      {"no end node", StoredOption(1, 16, u"Disk", Join({pci, Node(4, 4, {0x41, 0, 0, 0, 0, 0})})), false},
      {"no end node, FilePathListLength at the end of the data",
       StoredOption(1, static_cast<uint16_t>(pci.size()), u"Disk", pci), false},
      {"end node only", StoredOption(1, 4, u"", EndNode()), true},
      {"a whole option", StoredOption(1, pathLength, u"Disk", kPath), true},
      {"slack inside FilePathListLength, optional data after",
       StoredOption(1, static_cast<uint16_t>(pathLength + 4), u"Disk", Join({kPath, {9, 9, 9, 9}}), {1, 2, 3}), true},
  };
}

class LoadOptionData : public HostedTablesTest {};

TEST_F(LoadOptionData, MalformedOptionsAreRefusedWithoutReadingOutside) {
  for (const StoredCase &c : StoredCases()) {
    SCOPED_TRACE(c.what);
    // A block of exactly the data's size: the sanitizer build catches any read past it.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.data.size()]);
    std::copy(c.data.begin(), c.data.end(), exact.get());
    LoadOptionView view{};
    // The same status is expected for each malformed case, so the trace text is what tells them
    // apart.
    EXPECT_EQ(ParseLoadOptionData(exact.get(), c.data.size(), &view), c.valid ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
  }
}

// Four bytes of 9 lie after the end node but inside FilePathListLength. Optional data must be
// found from that length, not from the end node, or it would begin with the slack.
TEST_F(LoadOptionData, SlackInsidePathLengthIsNeitherPathNorOptionalData) {
  const Bytes data = StoredOption(7, static_cast<uint16_t>(kPath.size() + 4), u"Disk", Join({kPath, {9, 9, 9, 9}}),
                                  {1, 2, 3});
  LoadOptionView view{};
  ASSERT_EQ(ParseLoadOptionData(data.data(), data.size(), &view), EFI_SUCCESS);
  EXPECT_EQ(view.Attributes, 7u);
  EXPECT_EQ(view.FilePathListLength, kPath.size() + 4);
  // FilePathSize stops after the end node, so it is 4 less than the stored length checked just
  // above.
  EXPECT_EQ(view.FilePathSize, kPath.size());
  // In bytes with the NUL: "Disk" is 5 characters of 2 bytes.
  EXPECT_EQ(view.DescriptionSize, 10u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(view.Description)), u"Disk");
  ASSERT_EQ(view.OptionalDataSize, 3u);
  EXPECT_EQ(Bytes(view.OptionalData, view.OptionalData + 3), (Bytes{1, 2, 3}));
}

TEST_F(LoadOptionData, WhatIsBuiltReadsBackThroughLibefiboot) {
  const Bytes optional = {0xDE, 0xAD, 0xBE, 0xEF, 0x00};
  VOID *data = nullptr;
  UINTN size = 0;
  ASSERT_EQ(SerializeLoadOption(0x109, u"Linux on disk 2", reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(kPath.data()),
                                optional.data(), optional.size(), &data, &size),
            EFI_SUCCESS);
  // Copied into a vector so that the pool block can be freed before the checks, which may end the
  // test early.
  Bytes stored(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
  FreePool(data);
  // Compared byte for byte with the helper's layout first; the peer then reads the same bytes
  // independently, so a misreading shared by builder and helper would still show.
  EXPECT_EQ(stored, StoredOption(0x109, static_cast<uint16_t>(kPath.size()), u"Linux on disk 2", kPath, optional));

  PeerLoadOption peer = PeerReadLoadOption(stored);
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.attributes, 0x109u);
  EXPECT_EQ(peer.description, "Linux on disk 2");
  EXPECT_EQ(peer.path_length, kPath.size());
  // Both texts come from the peer's own formatter, so the test does not depend on how it spells a
  // path.
  EXPECT_EQ(peer.path_text, PeerDevicePathText(kPath));
  EXPECT_EQ(peer.optional_data, optional);
}

TEST_F(LoadOptionData, WhatLibefibootBuildsReadsAsItsFields) {
  // Six bytes with zeros among them, so a reader that treated optional data as a C string would
  // lose its end.
  const Bytes optional = {'a', 0, 'b', 0, 0, 0};
  Bytes stored = PeerCreateLoadOption(0x1, kPath, "Debian", optional);
  // An empty result means that the peer could not build the option, and parsing it would say
  // nothing about the reader.
  ASSERT_FALSE(stored.empty());
  LoadOptionView view{};
  ASSERT_EQ(ParseLoadOptionData(stored.data(), stored.size(), &view), EFI_SUCCESS);
  EXPECT_EQ(view.Attributes, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(view.Description)), u"Debian");
  ASSERT_EQ(view.FilePathSize, kPath.size());
  const auto *path = reinterpret_cast<const uint8_t *>(view.FilePath);
  // The path must come back as the same bytes, end node included, and not merely with the same
  // length.
  EXPECT_EQ(Bytes(path, path + view.FilePathSize), kPath);
  ASSERT_EQ(view.OptionalDataSize, optional.size());
  EXPECT_EQ(Bytes(view.OptionalData, view.OptionalData + view.OptionalDataSize), optional);
}

TEST_F(LoadOptionData, PathsLongerThanTheLengthFieldAreRefused) {
  // Two nodes of 0x8000 bytes and the end node: 65540 bytes do not fit in 16 bits.
  Bytes body(0x8000 - 4, 0x41);
  Bytes path = Join({Node(4, 4, body), Node(4, 4, body), EndNode()});
  // Both outputs start with values other than null and 0, so the checks below show that a refused
  // call clears them.
  VOID *data = reinterpret_cast<VOID *>(1);
  UINTN size = 1;
  EXPECT_EQ(SerializeLoadOption(1, u"big", reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(path.data()), nullptr, 0,
                                &data, &size),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  // The largest path that fits is written whole.
  Bytes fits = Join({Node(4, 4, Bytes(0xFFFF - 8, 0x41)), EndNode()});
  ASSERT_EQ(SerializeLoadOption(1, u"big", reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(fits.data()), nullptr, 0,
                                &data, &size),
            EFI_SUCCESS);
  // 6 bytes of attributes and length, 8 for "big" with its NUL, then the path: 65549 in all. The
  // 16-bit limit applies to the path, not to the whole option.
  EXPECT_EQ(size, 6 + 8 + 0xFFFFu);
  FreePool(data);
}

// Data and size must be given together or both left out. The first call has a size without data
// and the second has data without a size.
TEST_F(LoadOptionData, OptionalDataGivenByHalfIsRefused) {
  VOID *data = nullptr;
  UINTN size = 0;
  const auto *path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(kPath.data());
  EXPECT_EQ(SerializeLoadOption(1, u"x", path, nullptr, 3, &data, &size), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SerializeLoadOption(1, u"x", path, "abc", 0, &data, &size), EFI_INVALID_PARAMETER);
  // Here the optional data is properly absent, so the missing path is the cause of the refusal.
  EXPECT_EQ(SerializeLoadOption(1, u"x", nullptr, nullptr, 0, &data, &size), EFI_INVALID_PARAMETER);
}

}  // namespace

// Checking, measuring, copying and joining device paths.
#include <gtest/gtest.h>

#include <memory>

#include "fake_boot_services.h"
#include "node_bytes.h"
#include "support/device_path.h"

namespace {

using DevicePathUtilities = FakeFirmware;
using PoolPath = std::unique_ptr<EFI_DEVICE_PATH_PROTOCOL, PoolFree>;

// The pointer aliases b's storage, so b must outlive its use. A temporary as in
// GetDevicePathSize(P(Path({}))) lasts until the full expression ends.
const EFI_DEVICE_PATH_PROTOCOL *P(const Bytes &b) { return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(b.data()); }
// Copies the path with its end node, so comparisons cover the terminator too. A null or malformed
// path measures 0 and gives empty bytes, which equal no Path() result because that holds at least
// the 4-byte end node.
Bytes Of(const EFI_DEVICE_PATH_PROTOCOL *p) {
  const UINT8 *b = reinterpret_cast<const UINT8 *>(p);
  return Bytes(b, b + GetDevicePathSize(p));
}

// The sums below rest on these sizes: 4 header bytes plus 2 of payload make 6 here, and 4 plus 8
// make 12 for AcpiNode. Neither carries an end node.
const Bytes PciNode = Node(1, 1, Fields().U8(0).U8(1));
const Bytes AcpiNode = Node(2, 1, Fields().U32(0x0A0341D0).U32(0));

TEST_F(DevicePathUtilities, Sizes) {
  EXPECT_EQ(GetDevicePathSize(P(Path({}))), 4u);
  EXPECT_EQ(GetDevicePathSize(P(Path({AcpiNode, PciNode}))), 22u);
  EXPECT_EQ(GetDevicePathSize(nullptr), 0u);
  // The first node's length of 3 is less than its own 4-byte header, so the whole path measures 0
  // although a valid end node follows.
  Bytes shortNode = {0x01, 0x01, 0x03, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  EXPECT_EQ(GetDevicePathSize(P(shortNode)), 0u);
  EXPECT_EQ(DuplicateDevicePath(P(shortNode)), nullptr);
  Bytes longEnd = {0x7F, 0xFF, 0x08, 0x00, 0, 0, 0, 0};
  EXPECT_EQ(GetDevicePathSize(P(longEnd)), 0u) << "an End Entire node of length 8 is malformed";
}

TEST_F(DevicePathUtilities, TwoInstancesAreOnePath) {
  // EndInstance has type 0x7F but subtype 0x01, so the walk must go on past it and stop only at
  // subtype 0xFF, 44 bytes in all.
  Bytes path = Path({AcpiNode, PciNode, EndInstance, AcpiNode, PciNode});
  EXPECT_EQ(GetDevicePathSize(P(path)), 12u + 6 + 4 + 12 + 6 + 4);
}

TEST_F(DevicePathUtilities, CheckWithMaximum) {
  Bytes end = Path({});
  // The maximum is inclusive: a lone end node needs exactly 4 bytes. A maximum of 0, tested below,
  // means no limit rather than no room.
  EXPECT_TRUE(CheckDevicePathLengths(P(end), 4));
  EXPECT_FALSE(CheckDevicePathLengths(P(end), 3));
  EXPECT_FALSE(CheckDevicePathLengths(P(end), 1));
  EXPECT_TRUE(CheckDevicePathLengths(P(end), 0));
  Bytes two = Path({PciNode});
  // The path is 6 + 4 = 10 bytes. A maximum of 4 ends inside the first node and 9 cuts the last
  // byte of the end node.
  EXPECT_FALSE(CheckDevicePathLengths(P(two), 4));
  EXPECT_FALSE(CheckDevicePathLengths(P(two), 9));
  EXPECT_TRUE(CheckDevicePathLengths(P(two), 10));
}

TEST_F(DevicePathUtilities, CheckStopsAtTheMaximumWithoutReadingPastIt) {
  // A node that claims more bytes than the buffer holds; the buffer has no end node.
  auto heap = std::make_unique<UINT8[]>(8);
  // The first length is 0xFF, or 255, against a limit of 8. The block is allocated at exactly 8
  // bytes, so a memory checker can catch a read beyond it.
  Bytes bad = {0x01, 0x01, 0xFF, 0x00, 0x01, 0x01, 0x04, 0x00};
  std::copy(bad.begin(), bad.end(), heap.get());
  EXPECT_FALSE(CheckDevicePathLengths(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(heap.get()), 8));
}

TEST_F(DevicePathUtilities, AppendPaths) {
  // Two null paths still give a valid path, a lone end node, which serves as the first operand of
  // onEnd below.
  PoolPath empty(AppendDevicePath(nullptr, nullptr));
  EXPECT_EQ(Of(empty.get()), Path({}));
  Bytes a = Path({AcpiNode});
  Bytes b = Path({PciNode});
  PoolPath joined(AppendDevicePath(P(a), P(b)));
  EXPECT_EQ(Of(joined.get()), Path({AcpiNode, PciNode}));
  PoolPath onEnd(AppendDevicePath(empty.get(), P(b)));
  EXPECT_EQ(Of(onEnd.get()), b);
  PoolPath firstOnly(AppendDevicePath(P(a), nullptr));
  EXPECT_EQ(Of(firstOnly.get()), a);
  PoolPath secondOnly(AppendDevicePath(nullptr, P(b)));
  EXPECT_EQ(Of(secondOnly.get()), b);
  // Only the final end node of the first path is dropped; the EndInstance inside it stays, and the
  // appended nodes join the last instance.
  Bytes instances = Path({AcpiNode, EndInstance, PciNode});
  PoolPath kept(AppendDevicePath(P(instances), P(a)));
  EXPECT_EQ(Of(kept.get()), Path({AcpiNode, EndInstance, PciNode, AcpiNode}));
  Bytes malformed = {0x01, 0x01, 0x02, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  EXPECT_EQ(AppendDevicePath(P(a), P(malformed)), nullptr);
  // With 0 the very next allocation fails, so the joined paths above must be built before this
  // call.
  FailAllocationAfter(0);
  EXPECT_EQ(AppendDevicePath(P(a), P(b)), nullptr);
}

TEST_F(DevicePathUtilities, AppendNodes) {
  Bytes a = Path({AcpiNode});
  // PciNode is passed bare, with no end node behind it, so the append must take its size from the
  // node's own length and supply the terminator itself.
  PoolPath withNode(AppendDeviceNode(P(a), P(PciNode)));
  EXPECT_EQ(Of(withNode.get()), Path({AcpiNode, PciNode}));
  PoolPath alone(AppendDeviceNode(nullptr, P(PciNode)));
  EXPECT_EQ(Of(alone.get()), Path({PciNode}));
  PoolPath copy(AppendDeviceNode(P(a), nullptr));
  EXPECT_EQ(Of(copy.get()), a);
  PoolPath end(AppendDeviceNode(nullptr, nullptr));
  EXPECT_EQ(Of(end.get()), Path({}));
}

TEST_F(DevicePathUtilities, AppendNodeRefusesANodeShorterThanItsHeader) {
  // The end node would be written over this node's own length bytes.
  Bytes a = Path({AcpiNode});
  // With a length of 2, an end node placed at offset 2 would land on bytes 2 and 3, the length
  // field.
  Bytes tiny = {0x01, 0x01, 0x02, 0x00};
  EXPECT_EQ(AppendDeviceNode(P(a), P(tiny)), nullptr);
}

TEST_F(DevicePathUtilities, AppendNodeFailures) {
  Bytes a = Path({AcpiNode});
  FailAllocationAfter(0);
  EXPECT_EQ(AppendDeviceNode(P(a), P(PciNode)), nullptr);
  // The first allocation succeeds and the second fails. The fixture checks the pool when the test
  // ends, so the block from the first must be freed on this path.
  FailAllocationAfter(1);
  EXPECT_EQ(AppendDeviceNode(P(a), P(PciNode)), nullptr);
}

TEST_F(DevicePathUtilities, FilePathForHandle) {
  PoolPath alone(MakeFilePathForHandle(nullptr, u"\\EFI\\BOOT"));
  ASSERT_TRUE(alone);
  EXPECT_EQ(Of(alone.get()), Path({Node(4, 4, Fields().Ucs2(u"\\EFI\\BOOT"))}));
  // Nine characters and the NUL take 20 bytes; the node header and the end node add 4 each.
  EXPECT_EQ(GetDevicePathSize(alone.get()), 28u);

  Bytes device = Path({AcpiNode, PciNode});
  int handle;
  // Only the address of handle matters, as a map key. The map keeps the pointer to the bytes, so
  // device must stay alive and unmoved while it is looked up.
  SetHandlePath(&handle, device.data());
  EXPECT_EQ(GetHandleDevicePath(&handle), P(device));
  PoolPath onDevice(MakeFilePathForHandle(&handle, u"x"));
  EXPECT_EQ(Of(onDevice.get()), Path({AcpiNode, PciNode, Node(4, 4, Fields().Ucs2(u"x"))}));

  // This handle was not registered, so the lookup fails and the result holds the file node alone.
  int bare;
  EXPECT_EQ(GetHandleDevicePath(&bare), nullptr);
  PoolPath noPath(MakeFilePathForHandle(&bare, u"x"));
  EXPECT_EQ(Of(noPath.get()), Path({Node(4, 4, Fields().Ucs2(u"x"))}));
}

TEST_F(DevicePathUtilities, FilePathRefusesNamesLongerThanOneNode) {
  // 32764 characters and the NUL fill a node of 65534 bytes; one more would wrap its
  // 16-bit length.
  std::u16string longest(32764, u'a');
  PoolPath fits(MakeFilePathForHandle(nullptr, longest.c_str()));
  ASSERT_TRUE(fits);
  EXPECT_EQ(DeviceNodeLength(fits.get()), 65534u);
  // 4 + 32766 * 2 = 65536, which would be stored as length 0.
  std::u16string tooLong(32765, u'a');
  EXPECT_EQ(MakeFilePathForHandle(nullptr, tooLong.c_str()), nullptr);
}

TEST_F(DevicePathUtilities, CreateNodes) {
  // A node cannot be smaller than its 4-byte header.
  EXPECT_EQ(CreateDeviceNode(3, 11, 3), nullptr);
  PoolPath node(CreateDeviceNode(3, 11, 37));
  ASSERT_TRUE(node);
  const UINT8 *b = reinterpret_cast<const UINT8 *>(node.get());
  // The length 37 is 0x25, stored low byte first and counting the header; the other 33 bytes must
  // come back zeroed.
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{3, 11, 0x25, 0x00}));
  EXPECT_EQ(Bytes(b + 4, b + 37), Bytes(33, 0));
  FailAllocationAfter(0);
  EXPECT_EQ(CreateDeviceNode(3, 11, 37), nullptr);
}

TEST_F(DevicePathUtilities, NodesAtOddAddresses) {
  // The one leading byte puts the path at an odd address, so headers and lengths must be read
  // without assuming alignment.
  Bytes buffer(1);
  Bytes path = Path({PciNode, AcpiNode});
  buffer.insert(buffer.end(), path.begin(), path.end());
  const EFI_DEVICE_PATH_PROTOCOL *p = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(buffer.data() + 1);
  EXPECT_EQ(GetDevicePathSize(p), 22u);
  EXPECT_TRUE(IsEndEntireNode(StepToNextNode(StepToNextNode(p))));
  UINT8 end[5];
  WriteEndEntireNode(end + 1);
  EXPECT_EQ(Bytes(end + 1, end + 5), (Bytes{0x7F, 0xFF, 0x04, 0x00}));
}

}  // namespace

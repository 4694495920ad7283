// MTFTP4 over UDP4 and Routelle against tftpd-hpa in a namespace: files of every edge
// size byte for byte, with and without a block size (the larger ones arrive as IP
// fragments), block numbers that wrap past 65535, tsize through GetInfo, a missing file.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "efi/protocol/mtftp4.h"
#include "transport_machine.h"

namespace nettest {
namespace {

// A linear congruential generator: the same size and seed always give the same bytes, so the test
// can rebuild what the server holds. The seed is multiplied by a large odd number so that
// neighbouring seeds start far apart.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of such a generator repeat quickly; the lowest
    // one simply alternates.
    data[i] = static_cast<uint8_t>(x >> 16);
  }
  return data;
}

// The driver knows Check only as a plain function pointer, so Check is static and finds its
// counter through the token's Context. The totals keep growing over several reads, so a test that
// compares them needs a fresh counter for that read.
struct DataCounter {
  static EFI_STATUS EFIAPI Check(EFI_MTFTP4_PROTOCOL *, EFI_MTFTP4_TOKEN *Token, UINT16 Length,
                                 EFI_MTFTP4_PACKET *Packet) {
    auto *self = static_cast<DataCounter *>(Token->Context);
    // The opcode is big endian on the wire and is put together byte by byte: 00 03 gives 3,
    // whatever the byte order of the host.
    uint16_t opcode = static_cast<uint16_t>((reinterpret_cast<uint8_t *>(Packet)[0] << 8) |
                                            reinterpret_cast<uint8_t *>(Packet)[1]);
    if (opcode == EFI_MTFTP4_OPCODE_DATA) {
      ++self->packets;
      // Length covers the 4 byte header of opcode and block number, so a full default packet of
      // 516 counts as 512.
      self->bytes += Length - 4;
    }
    // Success lets the transfer go on; an error status from this callback would make the driver
    // abort it.
    return EFI_SUCCESS;
  }
  uint64_t packets = 0;
  uint64_t bytes = 0;
};

class Mtftp4TapTest : public TransportMachine {
 protected:
  // Needs BootOnTap first, since the server is spawned in its namespace. It can run once per test,
  // because mkdir fails on a folder that exists.
  void StartServer(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files) {
    root_ = folder_.path() + "/root";
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
    // The server runs as the user tftp, which has to pass through this folder to reach root_.
    chmod(folder_.path().c_str(), 0755);
    for (const auto &[name, data] : files) {
      std::ofstream out(root_ + "/" + name, std::ios::binary);
      out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
      out.close();
      // Without further options in.tftpd serves only files that everyone may read.
      chmod((root_ + "/" + name).c_str(), 0644);
    }
    // With --secure the server takes root_ as its root directory, so requests use bare names such
    // as b511.bin. The --blocksize limit lies above the 8192 that the tests ask for.
    auto server = Spawn({"in.tftpd", "--listen", "--foreground", "--address", "198.51.100.1:69", "--user", "tftp",
                         "--secure", "--blocksize", "65464", root_},
                        "tftpd.log");
    ASSERT_TRUE(server);
    processes_.push_back(std::move(server));
    // The condition never holds, so this is a plain wait of 200 ms and the false result is
    // ignored.
    Pump([] { return false; }, 200);  // in.tftpd binds its port
  }
  // Returns null if the new child has no MTFTP4 protocol. A failed Configure is recorded as a test
  // failure, but the child is still returned.
  EFI_MTFTP4_PROTOCOL *MtftpChild() {
    EFI_HANDLE child = CreateChild(card(), gEfiMtftp4ServiceBindingProtocolGuid);
    auto *mtftp = Protocol<EFI_MTFTP4_PROTOCOL>(child, gEfiMtftp4ProtocolGuid);
    if (!mtftp) return nullptr;
    EFI_MTFTP4_CONFIG_DATA config{};
    std::memcpy(config.StationIp.Addr, kTapOurIp, 4);
    std::memcpy(config.SubnetMask.Addr, kTapMask, 4);
    std::memcpy(config.ServerIp.Addr, kTapKernelIp, 4);
    config.InitialServerPort = 69;
    config.TryCount = 6;
    config.TimeoutValue = 4;
    EXPECT_EQ(mtftp->Configure(mtftp, &config), EFI_SUCCESS);
    return mtftp;
  }
  // Reads the file with the options given ("blksize" value, or none), the blocking way.
  EFI_STATUS Read(EFI_MTFTP4_PROTOCOL *mtftp, const std::string &name, const char *blksize, std::vector<uint8_t> *out,
                  DataCounter *counter) {
    // The token takes pointers to writable bytes, so the name and value are copied into locals.
    // These live long enough because the token has no event, which makes ReadFile return only when
    // the transfer is over.
    std::string file = name;
    std::string value = blksize ? blksize : "";
    UINT8 option_name[] = "blksize";
    EFI_MTFTP4_OPTION option = {option_name, reinterpret_cast<UINT8 *>(value.data())};
    EFI_MTFTP4_TOKEN token{};
    token.Filename = reinterpret_cast<UINT8 *>(file.data());
    token.OptionCount = blksize ? 1 : 0;
    token.OptionList = blksize ? &option : nullptr;
    // BufferSize goes in as the room available and comes back as the size of the file. On success
    // out is cut to it; on failure out keeps its length.
    token.BufferSize = out->size();
    token.Buffer = out->data();
    token.Context = counter;
    token.CheckPacket = DataCounter::Check;
    EFI_STATUS status = mtftp->ReadFile(mtftp, &token);
    EXPECT_EQ(status, token.Status);
    if (status == EFI_SUCCESS) out->resize(token.BufferSize);
    return status;
  }
  std::string root_;
};

TEST_F(Mtftp4TapTest, FilesOfEdgeSizesArriveByteForByteWithAndWithoutBlockSize) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"empty.bin", {}},
      {"b511.bin", Pattern(511, 1)},
      {"b512.bin", Pattern(512, 2)},
      {"k100.bin", Pattern(100 * 1024, 3)},
  };
  BootOnTap();
  StartServer(files);
  EFI_MTFTP4_PROTOCOL *mtftp = MtftpChild();
  ASSERT_NE(mtftp, nullptr);
  for (const char *blksize : {static_cast<const char *>(nullptr), "1468", "8192"}) {
    for (const auto &[name, data] : files) {
      // The 100 spare bytes make the comparison depend on the size the driver reports, and give
      // even the empty file a real buffer.
      std::vector<uint8_t> got(data.size() + 100, 0xEE);
      DataCounter counter;
      ASSERT_EQ(Read(mtftp, name, blksize, &got, &counter), EFI_SUCCESS)
          << name << " blksize " << (blksize ? blksize : "default");
      EXPECT_EQ(got, data) << name << " blksize " << (blksize ? blksize : "default");
      // For k100.bin, 102400 bytes, the default gives 102400 / 512 + 1 = 201 packets, 1468 gives
      // 69 + 1 = 70 and 8192 gives 12 + 1 = 13. An empty file still takes one packet.
      size_t block = blksize ? std::stoul(blksize) : 512;
      // RFC 1350: a last block shorter than the block size ends it, so an exact
      // multiple ends with an empty one.
      EXPECT_EQ(counter.packets, data.size() / block + 1) << name;
      EXPECT_EQ(counter.bytes, data.size());
    }
  }
}

TEST_F(Mtftp4TapTest, BlockNumbersWrapPast65535) {
  // 65537 full blocks of 512 and a short one: block numbers go 65535, 0, 1.
  std::vector<uint8_t> data = Pattern(512u * 65537 + 300, 4);
  BootOnTap();
  StartServer({{"big.bin", data}});
  EFI_MTFTP4_PROTOCOL *mtftp = MtftpChild();
  ASSERT_NE(mtftp, nullptr);
  std::vector<uint8_t> got(data.size());
  DataCounter counter;
  ASSERT_EQ(Read(mtftp, "big.bin", nullptr, &got, &counter), EFI_SUCCESS);
  // 65537 full blocks and the last one of 300 bytes. That last block is the 65538th, so it carries
  // the number 2.
  EXPECT_EQ(counter.packets, 65538u);
  EXPECT_TRUE(got == data);
  // Cleared so that bytes left from the first read cannot satisfy the second comparison. With 8192
  // the file takes 4097 blocks, so the numbers don't wrap this time.
  got.assign(data.size(), 0);
  ASSERT_EQ(Read(mtftp, "big.bin", "8192", &got, &counter), EFI_SUCCESS);
  EXPECT_TRUE(got == data);
}

TEST_F(Mtftp4TapTest, GetInfoTellsTheSizeAndAMissingFileIsATftpError) {
  std::vector<uint8_t> data = Pattern(12345, 5);
  BootOnTap();
  StartServer({{"sized.bin", data}});
  EFI_MTFTP4_PROTOCOL *mtftp = MtftpChild();
  ASSERT_NE(mtftp, nullptr);
  // A read request sends tsize with the value 0, and the server answers with the real size in its
  // option acknowledgement.
  UINT8 name[] = "sized.bin", tsize[] = "tsize", zero[] = "0";
  EFI_MTFTP4_OPTION option = {tsize, zero};
  UINT32 length = 0;
  EFI_MTFTP4_PACKET *packet = nullptr;
  ASSERT_EQ(mtftp->GetInfo(mtftp, nullptr, name, nullptr, 1, &option, &length, &packet), EFI_SUCCESS);
  ASSERT_NE(packet, nullptr);
  UINT32 count = 0;
  EFI_MTFTP4_OPTION *options = nullptr;
  ASSERT_EQ(mtftp->ParseOptions(mtftp, length, packet, &count, &options), EFI_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(options[0].OptionStr)), "tsize");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(options[0].ValueStr)), "12345");
  bs()->FreePool(options);
  bs()->FreePool(packet);

  UINT8 missing[] = "no-such-file";
  // Reset so that the check below proves that the failed call handed back a packet of its own,
  // which the test must free as well.
  packet = nullptr;
  EXPECT_EQ(mtftp->GetInfo(mtftp, nullptr, missing, nullptr, 1, &option, &length, &packet), EFI_TFTP_ERROR);
  ASSERT_NE(packet, nullptr);
  // Opcode and error code are big endian 16 bit fields at offsets 0 and 2, so bytes 1 and 3 hold
  // their low halves.
  EXPECT_EQ(reinterpret_cast<uint8_t *>(packet)[1], EFI_MTFTP4_OPCODE_ERROR);
  EXPECT_EQ(reinterpret_cast<uint8_t *>(packet)[3], EFI_MTFTP4_ERRORCODE_FILE_NOT_FOUND);
  bs()->FreePool(packet);

  std::vector<uint8_t> small(100);
  DataCounter counter;
  // 100 bytes of room for a file of 12345.
  EXPECT_EQ(Read(mtftp, "sized.bin", nullptr, &small, &counter), EFI_BUFFER_TOO_SMALL);
  // The child is ready for the next transfer.
  std::vector<uint8_t> whole(data.size());
  EXPECT_EQ(Read(mtftp, "sized.bin", nullptr, &whole, &counter), EFI_SUCCESS);
  EXPECT_EQ(whole, data);
}

}  // namespace
}  // namespace nettest

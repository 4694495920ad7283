// A long pipeline under a pool that is not endless: its sides run one after another, so a
// line of many sides needs little more pool than a line of two; and a line that memory
// runs out for fails loudly, with "lasterror" set.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/core.h"
#include "host/machine.h"
#include "shell_volume.h"

namespace {

using shell_volume::HasLine;
using shell_volume::HexBytes;
using shell_volume::MarkedWide;
using shell_volume::Session;
using shell_volume::Shows;
using shell_volume::ShellVolume;

// Counts the pool the machine hands out and refuses what would pass a limit.
class PoolMeter {
 public:
  explicit PoolMeter(EFI_BOOT_SERVICES *boot_services) : table_(boot_services) {
    active_ = this;
    allocate_ = table_->AllocatePool;
    free_ = table_->FreePool;
    table_->AllocatePool = Allocate;
    table_->FreePool = Free;
  }
  ~PoolMeter() {
    table_->AllocatePool = allocate_;
    table_->FreePool = free_;
    active_ = nullptr;
  }
  void StartOver(size_t limit) {
    peak_ = live_;
    limit_ = limit;
  }
  size_t live() const { return live_; }
  size_t peak() const { return peak_; }

 private:
  static EFI_STATUS EFIAPI Allocate(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
    PoolMeter &meter = *active_;
    if (meter.limit_ != 0 && meter.live_ + size > meter.limit_) return EFI_OUT_OF_RESOURCES;
    EFI_STATUS status = meter.allocate_(type, size, buffer);
    if (status == EFI_SUCCESS) {
      meter.sizes_[*buffer] = size;
      meter.live_ += size;
      if (meter.live_ > meter.peak_) meter.peak_ = meter.live_;
    }
    return status;
  }
  static EFI_STATUS EFIAPI Free(VOID *buffer) {
    PoolMeter &meter = *active_;
    auto found = meter.sizes_.find(buffer);
    if (found != meter.sizes_.end()) {
      meter.live_ -= found->second;
      meter.sizes_.erase(found);
    }
    return meter.free_(buffer);
  }

  static inline PoolMeter *active_ = nullptr;
  EFI_BOOT_SERVICES *table_;
  decltype(EFI_BOOT_SERVICES::AllocatePool) allocate_;
  decltype(EFI_BOOT_SERVICES::FreePool) free_;
  std::map<void *, size_t> sizes_;
  size_t live_ = 0;
  size_t peak_ = 0;
  size_t limit_ = 0;
};

// "echo first | child out stage | child out stage | ... | child in" with Sides sides.
std::string Pipeline(int sides) {
  std::string line = "echo first";
  for (int i = 2; i < sides; ++i) line += " | child out stage";
  return line + " | child in";
}

TEST(PipelineMemory, ManySidesNeedLittleMoreThanTwo) {
  ShellVolume volume;
  PoolMeter meter(volume.machine().machine().core().BootServices());
  const std::string stage_output = "in=" + HexBytes(MarkedWide("stage\r\n"));
  // From a script: a line this long is more than the prompt takes.
  volume.WriteFile("two.nsh", Pipeline(3) + "\r\n");
  volume.WriteFile("many.nsh", Pipeline(400) + "\r\necho %lasterror%\r\n");
  Session two = volume.Run({"fs0:", "two.nsh"});
  ASSERT_TRUE(HasLine(two, stage_output)) << two.transcript;
  const size_t needed = meter.peak();

  // Holding every later side while one runs takes several megabytes at 400 sides; one
  // side at a time fits in far less than one more.
  meter.StartOver(needed + (1u << 20));
  Session many = volume.Run({"fs0:", "many.nsh"});
  EXPECT_TRUE(HasLine(many, stage_output)) << many.transcript;
  EXPECT_TRUE(HasLine(many, "0x0")) << many.transcript;
  EXPECT_FALSE(Shows(many, "Invalid use of pipe")) << many.transcript;
}

TEST(PipelineMemory, ALineMemoryRunsOutForFailsWithAMessageAndLastError) {
  ShellVolume volume;
  // The line grows past the longest string the shell makes once the variable is put in.
  volume.SetVariable(u"big", std::string(10000, 'x'), 0x2);
  std::string line = "echo ";
  for (int i = 0; i < 101; ++i) line += "%big%";
  Session session = volume.Run({"fs0:", line, "echo %lasterror%", "echo after"});
  EXPECT_TRUE(Shows(session, "Out of Resources")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "0x9")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "after")) << session.transcript;
}

}  // namespace

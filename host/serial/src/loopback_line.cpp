// The loopback line: the UART's output wired to its input.
#include <deque>

#include "serial_line.h"

namespace host::serial {
namespace {

constexpr size_t kWaitingLimit = 4096;

class LoopbackLine : public SerialLine {
 public:
  size_t Send(const uint8_t *bytes, size_t count) override {
    // Bytes past the limit are dropped but still counted, so a sender never sees a full line. With
    // 4090 bytes waiting, a send of 10 queues 6 and returns 10.
    for (size_t i = 0; i < count; ++i)
      if (waiting_.size() < kWaitingLimit) waiting_.push_back(bytes[i]);
    return count;
  }
  size_t Receive(uint8_t *bytes, size_t count) override {
    size_t taken = 0;
    for (; taken < count && !waiting_.empty(); ++taken) {
      bytes[taken] = waiting_.front();
      waiting_.pop_front();
    }
    return taken;
  }
  bool HasInput() const override { return !waiting_.empty(); }
  void DropInput() override { waiting_.clear(); }
  // There is no wire here whose speed or framing could matter, so every mode is accepted.
  bool Apply(const SERIAL_IO_MODE &) override { return true; }

 private:
  std::deque<uint8_t> waiting_;
};

}  // namespace

std::unique_ptr<SerialLine> MakeLoopbackLine() { return std::make_unique<LoopbackLine>(); }

}  // namespace host::serial

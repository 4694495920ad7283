// The in-process switch; see host/network.h.
#include <algorithm>

#include "host/network.h"

namespace host {

// self_ must be set before the first Connect, which locks it to give the new port its switch.
std::shared_ptr<VirtualSwitch> VirtualSwitch::Create() {
  std::shared_ptr<VirtualSwitch> created(new VirtualSwitch());
  created->self_ = created;
  return created;
}

std::unique_ptr<VirtualSwitch::Port> VirtualSwitch::Connect() {
  std::unique_ptr<Port> port(new Port(self_.lock()));
  ports_.push_back(port.get());
  return port;
}

// Takes this port's raw pointer out of the switch's list, so that a later Send from another port
// does not reach a destroyed one.
VirtualSwitch::Port::~Port() {
  auto &ports = owner_->ports_;
  ports.erase(std::remove(ports.begin(), ports.end(), this), ports.end());
}

bool VirtualSwitch::Port::Send(const uint8_t *frame, size_t length) {
  if (!plugged_) return false;
  for (Port *port : owner_->ports_) {
    if (port == this || !port->plugged_) continue;
    // A full queue costs only that receiver the new frame; Send still returns true.
    if (port->queue_.size() >= kPortQueue) {
      ++port->dropped_;
      continue;
    }
    port->queue_.emplace_back(frame, frame + length);
  }
  return true;
}

bool VirtualSwitch::Port::Receive(std::vector<uint8_t> *frame) {
  if (!plugged_ || queue_.empty()) return false;
  *frame = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

}  // namespace host

// The wire behind a hosted UART: bytes out, bytes in, and the line's settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "efi/protocol/serial_io.h"

namespace host::serial {

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Takes what the line accepts now; returns how many bytes.
  virtual size_t Send(const uint8_t *bytes, size_t count) = 0;
  // Hands over up to count bytes that have arrived; returns how many.
  virtual size_t Receive(uint8_t *bytes, size_t count) = 0;
  virtual bool HasInput() const = 0;
  // Drops what has arrived and not been read.
  virtual void DropInput() = 0;
  // Puts speed, data bits, parity and stop bits into effect; false when the line cannot.
  virtual bool Apply(const SERIAL_IO_MODE &mode) = 0;
};

// What is sent is received back (at most 4 KiB wait to be read; more is lost, as an
// overrun loses it).
std::unique_ptr<SerialLine> MakeLoopbackLine();
// A new pseudo-terminal; null with *error. *name receives its terminal's path.
std::unique_ptr<SerialLine> MakePtyLine(std::string *name, std::string *error);

}  // namespace host::serial

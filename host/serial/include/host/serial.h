// Serial ports of the hosted machine: the Serial I/O protocol of a 16550-style UART on
// its own handle, over one of two lines:
//  - loopback: what is written is received back, as with the UART's loopback wired in;
//  - pty: a Linux pseudo-terminal; a terminal program on its other end (the path
//    pty_name() gives, or a link made to it) talks to the firmware, and the attributes
//    set through the protocol (speed, data bits, parity, stop bits) are those of the
//    terminal, so `stty -F` on that end shows them.
// Device path: PciRoot(0x0)/Acpi(PNP0501,UID)/Uart(baud,data,parity,stop), the UART node
// following the attributes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "efi/protocol/serial_io.h"
#include "host/core.h"

namespace host {

struct SerialSettings {
  enum class Line { kLoopback, kPty } line = Line::kLoopback;
  std::filesystem::path link;  // kPty: a symbolic link to the terminal made here (empty: none)
  // The UART's defaults: what it starts with and what SetAttributes' 0 or default means.
  uint64_t baud_rate = 115200;
  uint32_t data_bits = 8;
  EFI_PARITY_TYPE parity = NoParity;
  EFI_STOP_BITS_TYPE stop_bits = OneStopBit;
  uint32_t fifo_depth = 16;       // 1 to 64
  uint32_t timeout_us = 1000000;  // 1 to 100 000 000
};

class SerialPort {
 public:
  // Opens the line and installs the protocols; null with *error when that fails.
  static std::unique_ptr<SerialPort> Create(Core &core, const SerialSettings &settings, uint32_t uid,
                                            std::string *error);
  ~SerialPort();
  SerialPort(const SerialPort &) = delete;
  SerialPort &operator=(const SerialPort &) = delete;

  EFI_HANDLE handle() const;
  // kPty: the terminal's path (/dev/pts/N); empty for a loopback.
  const std::string &pty_name() const;

  // The speeds a port takes (SetAttributes refuses others).
  static bool IsSupportedBaudRate(uint64_t baud_rate);

  struct Impl;

 private:
  explicit SerialPort(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace host

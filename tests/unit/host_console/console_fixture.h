// A core with a headless console installed in its system table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"
#include "host/console.h"
#include "efi_test/case_names.h"
#include "host/core.h"

using efi_test::CaseName;

class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : core_(std::make_unique<host::Core>()) {}
  // The console goes first: while it is destroyed it still takes its entries out of the system
  // table, which belongs to the core.
  ~ConsoleTest() override {
    console_.reset();
    core_.reset();
  }

  // console_ is null until this succeeds, so tests call it before Line() or in_ex().
  void Open(const host::ConsoleOptions &options = {});

  EFI_SYSTEM_TABLE *st() { return core_->SystemTable(); }
  EFI_BOOT_SERVICES *bs() { return core_->BootServices(); }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out() { return st()->ConOut; }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in() { return st()->ConIn; }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *in_ex();

  EFI_STATUS Print(const char16_t *text) { return out()->OutputString(out(), text); }
  // Rows count from 0; at() throws for a row beyond the screen instead of reading past the end.
  std::string Line(uint32_t row) { return console_->ScreenLines().at(row); }

  std::unique_ptr<host::Core> core_;
  std::unique_ptr<host::Console> console_;
};

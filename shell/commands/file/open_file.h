// A file handle opened through the client library that closes itself.
#pragma once
#include "efi/shell_types.h"
#include "shell/client_files.h"

class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile &) = delete;
  OpenFile &operator=(const OpenFile &) = delete;
  ~OpenFile() { Close(); }

  SHELL_FILE_HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Closes the handle held and returns where an open stores the new one.
  SHELL_FILE_HANDLE *Receive() {
    Close();
    return &handle_;
  }
  VOID Close() {
    if (handle_ != nullptr) ClientCloseFile(&handle_);
  }
  // Deletes the file; the handle is gone afterwards whatever the outcome.
  EFI_STATUS Delete() { return ClientDeleteFile(&handle_); }

 private:
  SHELL_FILE_HANDLE handle_ = nullptr;
};

// dmpstore's file on a volume: a load file read whole, and a save file written whole
// beside its target first and only then put in its place, so a failed save never
// leaves part of a file where a good one was.
#pragma once
#include "base/guards.h"
#include "efi/shell_types.h"

// The command status of a variable that could not be read, written or saved.
SHELL_STATUS VariableFailureStatus(EFI_STATUS Status);

class DmpstoreFile {
 public:
  DmpstoreFile() = default;
  DmpstoreFile(const DmpstoreFile &) = delete;
  DmpstoreFile &operator=(const DmpstoreFile &) = delete;
  // Closes the file; an uncommitted save file is deleted.
  ~DmpstoreFile();

  // Opens File for a load and says so. 0, or the command status after the message.
  SHELL_STATUS OpenForLoad(const CHAR16 *File);
  // The whole load file into a pool buffer: 0; 7 when it cannot be sized or read; 9
  // without memory; 10 when it reads short.
  SHELL_STATUS ReadAll(PoolPtr<UINT8> *Bytes, UINTN *Size);

  // Checks File as a save target (no directory, writable) and creates the file the
  // records go to first; says so. 0, or the command status after the message.
  SHELL_STATUS PrepareSave(const CHAR16 *File);
  // Writes the records and puts them in place of the target.
  SHELL_STATUS Commit(const UINT8 *Bytes, UINTN Size);

 private:
  EFI_STATUS RenameIntoPlace();
  SHELL_STATUS CopyIntoPlace(const UINT8 *Bytes, UINTN Size);

  const CHAR16 *name_ = nullptr;
  PoolPtr<CHAR16> new_name_;        // the file a save is written to first
  SHELL_FILE_HANDLE handle_ = nullptr;  // the load file, or that new file
  BOOLEAN saving_ = FALSE;
  BOOLEAN target_exists_ = FALSE;
  BOOLEAN keep_new_ = FALSE;        // it holds the only whole copy
};

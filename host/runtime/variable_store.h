// The variable store: every UEFI variable of the machine and the rules of GetVariable,
// SetVariable, GetNextVariableName and QueryVariableInfo. It keeps no file itself; a
// change that touches a non-volatile variable is handed to the persist function first
// and only takes effect when that succeeded, so memory and file never disagree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "efi/system_table.h"

namespace host::runtime {

struct Variable {
  std::u16string name;  // without the terminating NUL
  EFI_GUID guid;
  uint32_t attributes;  // access bits only; never APPEND_WRITE
  std::vector<uint8_t> data;  // never empty: size 0 deletes
};

// Bytes a variable occupies in its store: a fixed record header (the variable file's),
// the name with its NUL and the data.
inline constexpr uint64_t kVariableRecordOverhead = 28;
uint64_t StoredSize(const Variable &variable);

struct StoreLimits {
  uint64_t non_volatile_capacity;
  uint64_t volatile_capacity;
  uint64_t max_variable_size;  // name bytes (with NUL) plus data bytes of one variable
};

class VariableStore {
 public:
  // Receives the complete list as it will be after a change to a non-volatile
  // variable; false refuses the change (SetVariable answers EFI_DEVICE_ERROR).
  using PersistFunction = std::function<bool(const std::vector<Variable> &next)>;

  VariableStore(const StoreLimits &limits, PersistFunction persist);

  // Starts from the variables of the variable file (no persist call).
  void Load(std::vector<Variable> variables);
  const std::vector<Variable> &Variables() const { return variables_; }

  // From now on SetVariable refuses this variable with EFI_WRITE_PROTECTED, whether
  // it exists yet or not.
  void MarkReadOnly(const std::u16string &name, const EFI_GUID &guid);
  // After ExitBootServices only variables with runtime access are visible or settable.
  void EnterRuntime() { at_runtime_ = true; }

  EFI_STATUS Get(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *data_size,
                 VOID *data) const;
  EFI_STATUS Set(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN data_size,
                 const VOID *data);
  EFI_STATUS GetNextName(UINTN *name_size, CHAR16 *name, EFI_GUID *guid) const;
  EFI_STATUS QueryInfo(UINT32 attributes, UINT64 *max_storage, UINT64 *remaining,
                       UINT64 *max_variable_size) const;

 private:
  bool Visible(const Variable &variable) const;
  // Index of the visible variable, or variables_.size().
  size_t Find(const std::u16string &name, const EFI_GUID &guid) const;
  uint64_t &Used(bool non_volatile) { return used_[non_volatile ? 1 : 0]; }
  uint64_t Used(bool non_volatile) const { return used_[non_volatile ? 1 : 0]; }
  // One change: the variable at index replaced by *updated, added (index == size), or
  // removed (updated null). A non-volatile change is persisted first; the change is made
  // in place, so a volatile write costs the same however many variables there are.
  EFI_STATUS Apply(size_t index, Variable *updated, bool non_volatile);
  void Reindex();

  struct Key {
    std::u16string name;
    EFI_GUID guid;
    bool operator==(const Key &other) const { return guid == other.guid && name == other.name; }
  };
  struct KeyHash {
    size_t operator()(const Key &key) const;
  };

  StoreLimits limits_;
  PersistFunction persist_;
  std::vector<Variable> variables_;  // in creation order, which GetNextVariableName follows
  std::unordered_map<Key, size_t, KeyHash> index_;  // name and GUID to position in variables_
  std::vector<std::pair<std::u16string, EFI_GUID>> read_only_;
  uint64_t used_[2] = {0, 0};  // bytes stored, volatile and non-volatile
  bool at_runtime_ = false;
};

}  // namespace host::runtime

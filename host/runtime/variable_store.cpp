/*
 * Keeps UEFI variables in one vector in creation order, with a hash index from name and GUID to
 * position and a byte counter each for the volatile and the non-volatile pool. Lookups go through
 * Find, which hides what may not be seen at runtime. A write passes its parameter, attribute,
 * read-only and capacity checks first and ends in Apply, which persists a non-volatile change and
 * then updates vector, index and counters. These three must agree; Load and removals rebuild the
 * last two with Reindex.
 */
#include "variable_store.h"

#include <algorithm>
#include <cstring>

#include "authenticated_write.h"

namespace host::runtime {
namespace {

constexpr UINT32 kAccessAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                     EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_HARDWARE_ERROR_RECORD;
constexpr UINT32 kAuthenticatedAttributes = EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                            EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS |
                                            EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;
constexpr UINT32 kKnownAttributes = kAccessAttributes | kAuthenticatedAttributes | EFI_VARIABLE_APPEND_WRITE;
constexpr UINT32 kHardwareErrorNeeds =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// The attribute rules shared by SetVariable and QueryVariableInfo for the access bits.
EFI_STATUS CheckAccess(UINT32 access, bool at_runtime) {
  // An access of 0 passes these tests: Set takes it as a deletion, while QueryInfo refuses it
  // before calling.
  if ((access & (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_HARDWARE_ERROR_RECORD)) != 0 &&
      (access & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0)
    return EFI_INVALID_PARAMETER;
  if ((access & EFI_VARIABLE_HARDWARE_ERROR_RECORD) != 0 && (access & kHardwareErrorNeeds) != kHardwareErrorNeeds)
    return EFI_INVALID_PARAMETER;
  if (at_runtime && access != 0 && (access & EFI_VARIABLE_RUNTIME_ACCESS) == 0) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

// Length of a NUL-terminated name, reading at most max_chars characters; max_chars
// when there is no NUL among them.
size_t BoundedLength(const CHAR16 *name, size_t max_chars) {
  size_t n = 0;
  while (n < max_chars && name[n] != 0) ++n;
  return n;
}

}  // namespace

uint64_t StoredSize(const Variable &v) {
  // A name of 4 characters with 5 bytes of data takes 28 + 10 + 5 = 43 bytes, the same as its
  // record in the variable file.
  return kVariableRecordOverhead + (v.name.size() + 1) * sizeof(CHAR16) + v.data.size();
}

VariableStore::VariableStore(const StoreLimits &limits, PersistFunction persist)
    : limits_(limits), persist_(std::move(persist)) {}

void VariableStore::Load(std::vector<Variable> variables) {
  variables_ = std::move(variables);
  Reindex();
}

size_t VariableStore::KeyHash::operator()(const Key &key) const {
  size_t hash = std::hash<std::u16string>()(key.name);
  uint64_t words[2];
  std::memcpy(words, &key.guid, sizeof words);
  for (uint64_t word : words) hash ^= std::hash<uint64_t>()(word) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  return hash;
}

// Derives index and counters from variables_ alone. Needed whenever positions shift or the list is
// replaced, as the index stores positions.
void VariableStore::Reindex() {
  index_.clear();
  index_.reserve(variables_.size());
  used_[0] = used_[1] = 0;
  for (size_t i = 0; i < variables_.size(); ++i) {
    index_.emplace(Key{variables_[i].name, variables_[i].guid}, i);
    Used((variables_[i].attributes & EFI_VARIABLE_NON_VOLATILE) != 0) += StoredSize(variables_[i]);
  }
}

void VariableStore::MarkReadOnly(const std::u16string &name, const EFI_GUID &guid) {
  for (const auto &entry : read_only_)
    if (entry.first == name && entry.second == guid) return;
  read_only_.emplace_back(name, guid);
}

bool VariableStore::Visible(const Variable &v) const {
  return !at_runtime_ || (v.attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0;
}

// A hidden variable gives the same result as a missing one, so Get answers EFI_NOT_FOUND for both.
size_t VariableStore::Find(const std::u16string &name, const EFI_GUID &guid) const {
  auto found = index_.find(Key{name, guid});
  if (found == index_.end() || !Visible(variables_[found->second])) return variables_.size();
  return found->second;
}

EFI_STATUS VariableStore::Apply(size_t index, Variable *updated, bool non_volatile) {
  if (non_volatile && persist_) {
    // The change is tried on a copy, so a refusal leaves memory as it was. The copy holds volatile
    // variables too; a persist function that writes a variable file has to leave them out.
    std::vector<Variable> next = variables_;
    if (updated == nullptr)
      next.erase(next.begin() + static_cast<ptrdiff_t>(index));
    else if (index == next.size())
      next.push_back(*updated);
    else
      next[index] = *updated;
    if (!persist_(next)) return EFI_DEVICE_ERROR;
  }
  if (updated == nullptr) {
    variables_.erase(variables_.begin() + static_cast<ptrdiff_t>(index));
    Reindex();  // the positions after it moved
    return EFI_SUCCESS;
  }
  const bool updated_non_volatile = (updated->attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  // The sizes are counted before the moves below, which may empty *updated, and the old size is
  // taken off before its variable is overwritten.
  Used(updated_non_volatile) += StoredSize(*updated);
  if (index == variables_.size()) {
    // The key is copied before the move for the same reason. A replacement needs no index update,
    // since neither its key nor its position changes.
    index_.emplace(Key{updated->name, updated->guid}, index);
    variables_.push_back(std::move(*updated));
  } else {
    Used((variables_[index].attributes & EFI_VARIABLE_NON_VOLATILE) != 0) -= StoredSize(variables_[index]);
    variables_[index] = std::move(*updated);
  }
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::Get(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *data_size,
                              VOID *data) const {
  if (name == nullptr || guid == nullptr || data_size == nullptr) return EFI_INVALID_PARAMETER;
  const size_t max_chars = limits_.max_variable_size / sizeof(CHAR16);
  const size_t length = BoundedLength(name, max_chars);
  // Set refuses names this long, so none can be stored. With a limit of 1024 bytes max_chars is
  // 512, and a name has at most 511 characters before its NUL.
  if (length == max_chars) return EFI_NOT_FOUND;
  const size_t index = Find(std::u16string(name, length), *guid);
  if (index == variables_.size()) return EFI_NOT_FOUND;
  const Variable &v = variables_[index];
  if (attributes != nullptr) *attributes = v.attributes;
  // Tested before the null check on data: a caller may pass size 0 and no buffer to learn the
  // size, as stored data is never empty. The attributes have been delivered by then.
  if (*data_size < v.data.size()) {
    *data_size = v.data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(data, v.data.data(), v.data.size());
  *data_size = v.data.size();
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::Set(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN data_size,
                              const VOID *data) {
  if (name == nullptr || guid == nullptr || name[0] == 0) return EFI_INVALID_PARAMETER;
  if (data_size != 0 && data == nullptr) return EFI_INVALID_PARAMETER;
  if ((attributes & ~kKnownAttributes) != 0) return EFI_INVALID_PARAMETER;
  if (EFI_STATUS status = CheckAuthenticatedWrite(attributes, data_size, data); status != EFI_SUCCESS) return status;
  const bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  // Drops the append bit, which describes the call and not the variable, so it is never stored.
  const UINT32 access = attributes & kAccessAttributes;
  if (EFI_STATUS status = CheckAccess(access, at_runtime_); EFI_ERROR(status)) return status;

  const size_t max_chars = limits_.max_variable_size / sizeof(CHAR16);
  const size_t length = BoundedLength(name, max_chars);
  const uint64_t name_bytes = (length + 1) * sizeof(CHAR16);
  if (length == max_chars || name_bytes + data_size > limits_.max_variable_size) return EFI_INVALID_PARAMETER;

  const std::u16string key(name, length);
  for (const auto &entry : read_only_)
    if (entry.first == key && entry.second == *guid) return EFI_WRITE_PROTECTED;

  const size_t index = Find(key, *guid);
  const bool exists = index != variables_.size();

  // No access bits, or no data without append, deletes.
  if (access == 0 || (data_size == 0 && !append)) {
    if (!exists) return EFI_NOT_FOUND;
    // Access 0 deletes whatever the attributes are; otherwise they must match the stored ones. The
    // stored attributes also decide below whether the removal is persisted, since access may be 0.
    if (access != 0 && access != variables_[index].attributes) return EFI_INVALID_PARAMETER;
    return Apply(index, nullptr, (variables_[index].attributes & EFI_VARIABLE_NON_VOLATILE) != 0);
  }
  if (exists && variables_[index].attributes != access) return EFI_INVALID_PARAMETER;
  // Only an append gets here without data. It succeeds but does not create a missing variable.
  if (data_size == 0) return EFI_SUCCESS;  // appending nothing

  const auto *bytes = static_cast<const uint8_t *>(data);
  Variable updated{key, *guid, access, {}};
  if (exists && append) updated.data = variables_[index].data;
  updated.data.insert(updated.data.end(), bytes, bytes + data_size);
  // Writing the same contents again succeeds without a persist call.
  if (exists && updated.data == variables_[index].data) return EFI_SUCCESS;
  // The earlier size test saw only the new piece. With a limit of 1024 and 22 name bytes,
  // appending 500 bytes to 600 passes there with 522 but fails here with 1122.
  if (name_bytes + updated.data.size() > limits_.max_variable_size) return EFI_OUT_OF_RESOURCES;

  const bool non_volatile = (access & EFI_VARIABLE_NON_VOLATILE) != 0;
  const uint64_t capacity = non_volatile ? limits_.non_volatile_capacity : limits_.volatile_capacity;
  // The old version's bytes are free for the new one. With capacity 1000, 900 used and an old size
  // of 200, a new size of 250 fits: 700 + 250 = 950. Both are in the same pool, because the
  // attributes were found equal above.
  const uint64_t used = Used(non_volatile) - (exists ? StoredSize(variables_[index]) : 0);
  if (used + StoredSize(updated) > capacity) return EFI_OUT_OF_RESOURCES;

  return Apply(index, &updated, non_volatile);
}

EFI_STATUS VariableStore::GetNextName(UINTN *name_size, CHAR16 *name, EFI_GUID *guid) const {
  if (name_size == nullptr || name == nullptr || guid == nullptr) return EFI_INVALID_PARAMETER;
  const size_t max_chars = *name_size / sizeof(CHAR16);
  const size_t length = BoundedLength(name, max_chars);
  if (length == max_chars) return EFI_INVALID_PARAMETER;  // no NUL within the buffer

  size_t index = 0;
  if (length != 0) {
    index = Find(std::u16string(name, length), *guid);
    // The name passed in must still be a visible variable. If it was deleted since the last call,
    // the walk cannot go on from it and has to restart with an empty name.
    if (index == variables_.size()) return EFI_INVALID_PARAMETER;
    ++index;
  }
  while (index < variables_.size() && !Visible(variables_[index])) ++index;
  if (index == variables_.size()) return EFI_NOT_FOUND;

  const Variable &v = variables_[index];
  const UINTN needed = (v.name.size() + 1) * sizeof(CHAR16);
  // Name and GUID are left untouched here, so the caller can repeat the call from the same
  // position with a larger buffer.
  if (*name_size < needed) {
    *name_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(v.name.begin(), v.name.end(), name);
  name[v.name.size()] = 0;
  *guid = v.guid;
  *name_size = needed;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::QueryInfo(UINT32 attributes, UINT64 *max_storage, UINT64 *remaining,
                                    UINT64 *max_variable_size) const {
  if (max_storage == nullptr || remaining == nullptr || max_variable_size == nullptr) return EFI_INVALID_PARAMETER;
  if ((attributes & ~kKnownAttributes) != 0) return EFI_INVALID_PARAMETER;
  if ((attributes & kAuthenticatedAttributes) != 0) return EFI_UNSUPPORTED;
  const UINT32 access = attributes & kAccessAttributes;
  if (access == 0) return EFI_INVALID_PARAMETER;
  if (EFI_STATUS status = CheckAccess(access, at_runtime_); EFI_ERROR(status)) return status;

  const bool non_volatile = (access & EFI_VARIABLE_NON_VOLATILE) != 0;
  const uint64_t capacity = non_volatile ? limits_.non_volatile_capacity : limits_.volatile_capacity;
  // Load does not check the limits, so used can exceed the capacity; remaining is then 0 instead
  // of a wrapped value. A new variable's record overhead and name also come out of remaining.
  const uint64_t used = Used(non_volatile);
  *max_storage = capacity;
  *remaining = used < capacity ? capacity - used : 0;
  *max_variable_size = limits_.max_variable_size;
  return EFI_SUCCESS;
}

}  // namespace host::runtime

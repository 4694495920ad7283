// Arbitrary bytes as a variable file. A file the decoder accepts must encode back to a
// file that decodes to the same state, and its variables must load into a store whose
// walk visits each exactly once and finds it by name.
#include <cstdlib>
#include <string>
#include <vector>

#include "variable_file.h"
#include "variable_store.h"

using host::runtime::DecodeVariableFile;
using host::runtime::EncodeVariableFile;
using host::runtime::StoredState;
using host::runtime::Variable;
using host::runtime::VariableStore;

namespace {

bool Same(const StoredState &a, const StoredState &b) {
  if (a.variables.size() != b.variables.size() || a.clock.offset_seconds != b.clock.offset_seconds) return false;
  for (size_t i = 0; i < a.variables.size(); ++i) {
    const Variable &x = a.variables[i];
    const Variable &y = b.variables[i];
    if (x.name != y.name || !(x.guid == y.guid) || x.attributes != y.attributes || x.data != y.data) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  StoredState state;
  std::string problem;
  if (!DecodeVariableFile(bytes, &state, &problem)) {
    if (problem.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  StoredState again;
  if (!DecodeVariableFile(EncodeVariableFile(state), &again, &problem) || !Same(state, again)) std::abort();

  VariableStore store({1u << 30, 1u << 30, 1u << 30}, nullptr);
  store.Load(state.variables);
  std::vector<CHAR16> name(1, 0);
  EFI_GUID guid{};
  size_t visited = 0;
  for (;;) {
    UINTN name_size = name.size() * sizeof(CHAR16);
    EFI_STATUS status = store.GetNextName(&name_size, name.data(), &guid);
    if (status == EFI_BUFFER_TOO_SMALL) {
      name.resize(name_size / sizeof(CHAR16));
      continue;
    }
    if (status == EFI_NOT_FOUND) break;
    if (status != EFI_SUCCESS || ++visited > state.variables.size()) std::abort();
    UINTN data_size = 0;
    UINT32 attributes = 0;
    if (store.Get(name.data(), &guid, &attributes, &data_size, nullptr) != EFI_BUFFER_TOO_SMALL) std::abort();
  }
  if (visited != state.variables.size()) std::abort();
  return 0;
}

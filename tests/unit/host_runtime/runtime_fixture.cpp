/*
 * Gives each test its own temporary folder for the variable file and one core that lasts for the
 * whole test. Start builds a runtime over that file and may be called again to act as a restart,
 * while the core stays. ReadFile and WriteFile go around the runtime, so tests can inspect or
 * damage the file between runs.
 */
#include "runtime_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

RuntimeTest::RuntimeTest() {
  // mkdtemp overwrites the X characters in place, so this must be a writable array.
  char pattern[] = "/tmp/host_runtime_test.XXXXXX";
  dir_ = mkdtemp(pattern);
  options_.variable_file = dir_ + "/machine.vars";
  core_ = std::make_unique<host::Core>();
}

RuntimeTest::~RuntimeTest() {
  // The runtime was created over the core, so it has to go first.
  runtime_.reset();
  core_.reset();
  std::error_code ignored;
  // A test may have made the folder read-only, which would stop the removal of its contents. The
  // error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(dir_, ignored);
}

bool RuntimeTest::Start(int64_t host_time) {
  // The old runtime goes before the new one is created, so two never share the file.
  runtime_.reset();
  options_.host_time = host_time;
  error_.clear();
  runtime_ = host::Runtime::Create(*core_, options_, &error_);
  return runtime_ != nullptr;
}

EFI_STATUS RuntimeTest::Set(const char16_t *name, const EFI_GUID &guid, UINT32 attributes, std::vector<uint8_t> data) {
  return rt()->SetVariable(name, &guid, attributes, data.size(), data.empty() ? nullptr : data.data());
}

EFI_STATUS RuntimeTest::Get(const char16_t *name, const EFI_GUID &guid, std::vector<uint8_t> *data,
                            UINT32 *attributes) {
  UINTN size = 0;
  UINT32 attrs = 0;
  // The call with size 0 asks for the size. Any answer but EFI_BUFFER_TOO_SMALL is returned with
  // data empty and *attributes untouched.
  EFI_STATUS status = rt()->GetVariable(name, &guid, &attrs, &size, nullptr);
  data->clear();
  if (status != EFI_BUFFER_TOO_SMALL) return status;
  data->resize(size);
  status = rt()->GetVariable(name, &guid, &attrs, &size, data->data());
  if (attributes) *attributes = attrs;
  return status;
}

void RuntimeTest::ExitBootServices() {
  EFI_BOOT_SERVICES *bs = core_->BootServices();
  UINTN size = 0, key = 0, descriptor_size = 0;
  UINT32 version = 0;
  ASSERT_EQ(bs->GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version), EFI_BUFFER_TOO_SMALL);
  // Allocating this buffer can itself add entries to the map, hence room for four more
  // descriptors.
  std::vector<uint8_t> map(size + 4 * descriptor_size);
  size = map.size();
  ASSERT_EQ(bs->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(map.data()), &key, &descriptor_size,
                             &version),
            EFI_SUCCESS);
  ASSERT_EQ(bs->ExitBootServices(core_->PlatformImageHandle(), key), EFI_SUCCESS);
}

std::vector<uint8_t> RuntimeTest::ReadFile() const {
  std::ifstream in(options_.variable_file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void RuntimeTest::WriteFile(const std::vector<uint8_t> &bytes) const {
  std::ofstream out(options_.variable_file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What a probe image reports: it prints one "name=value" line per observation, and the
// test reads them back from the transcript by name.
#pragma once

#include <map>
#include <sstream>
#include <string>

namespace efi_test {

class ProbeReport {
 public:
  ProbeReport() = default;
  explicit ProbeReport(const std::string &transcript) {
    std::istringstream in(transcript);
    for (std::string line; std::getline(in, line);) {
      size_t equals = line.find('=');
      if (equals != std::string::npos) values_[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }

  // The value reported under Name, or "<not printed>" when the probe never got there.
  std::string Seen(const std::string &name) const {
    auto found = values_.find(name);
    return found == values_.end() ? "<not printed>" : found->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace efi_test

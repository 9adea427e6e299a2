// A benchmark's own folder for its files: a new one under the system's
// temporary directory, savnotes_<name>_ and six random characters.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path make_bench_folder(const std::string& name) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("savnotes_" + name + "_XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

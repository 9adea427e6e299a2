// Directories of a name, with the links it goes through resolved.
#include "platform/file_directories.h"

#include <limits.h>
#include <stdlib.h>

std::string directory_of(const char* name) {
  std::string directory = name;
  size_t slash = directory.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
}

std::vector<std::string> directories_holding(const char* name) {
  std::vector<std::string> directories{directory_of(name)};
  char file[PATH_MAX], own[PATH_MAX];
  // Compared as real paths, so that a link within the same directory, or
  // a name given through a linked directory, asks for no second sync.
  if (realpath(name, file) == nullptr) return directories;
  std::string holding = directory_of(file);
  if (realpath(directories[0].c_str(), own) == nullptr || holding != own)
    directories.push_back(holding);
  return directories;
}

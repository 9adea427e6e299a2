// The directories the POSIX seam syncs for a name, on the real file system:
// the name's own, and where the name is a link to a file in another
// directory (one made through the link, say) that directory as well.
#include "platform/file_directories.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(FileDirectories, ALinkToAFileElsewhereAddsTheDirectoryItIsIn) {
  std::string pattern = (fs::path(::testing::TempDir()) / "file_dirs_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  char real[PATH_MAX];
  ASSERT_NE(realpath(pattern.c_str(), real), nullptr);
  const std::string top = real, reg = top + "/reg", elsewhere = top + "/elsewhere";
  ASSERT_EQ(mkdir(reg.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  std::ofstream(reg + "/plain") << "x";
  std::ofstream(reg + "/beside") << "x";
  std::ofstream(elsewhere + "/index") << "x";
  ASSERT_EQ(symlink("../elsewhere/index", (reg + "/linked").c_str()), 0);
  ASSERT_EQ(symlink("beside", (reg + "/linked_beside").c_str()), 0);
  ASSERT_EQ(symlink("linked", (reg + "/chained").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere/absent", (reg + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere", (top + "/via").c_str()), 0);

  struct Case {
    std::string name;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {reg + "/plain", {reg}},
      {reg + "/absent", {reg}},
      {reg + "/linked", {reg, elsewhere}},
      {reg + "/chained", {reg, elsewhere}},
      // A link within its own directory, or a name reached through a linked
      // directory: one directory holds both, and it is synced once.
      {reg + "/linked_beside", {reg}},
      {top + "/via/index", {top + "/via"}},
      // Made through the link: the file is now there, in the other directory.
      {reg + "/dangling", {reg}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(directories_holding(c.name.c_str()), c.expected);
  }
  std::ofstream(elsewhere + "/absent") << "made through the link";
  EXPECT_EQ(directories_holding((reg + "/dangling").c_str()),
            (std::vector<std::string>{reg, elsewhere}));
  EXPECT_EQ(directory_of("notes.idx"), ".");
  EXPECT_EQ(directory_of("/notes.idx"), "/");
  fs::remove_all(top);
}

}  // namespace

/*
 * These tests point the process-wide FileUtils at a fresh temporary root with the search paths
 * "res/desktop/sd", "res" and "". They check that a name resolves through those paths in that
 * order, that whole binary files read back exactly, and that missing files and directories read as
 * empty and do not exist. They also check how the writable path comes from XDG_DATA_HOME or HOME.
 * The instance is shared by the whole process, so SetUp saves its root and paths and TearDown
 * restores them and clears the writable path.
 */
#include "engine/services/FileUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestDirs.h"

namespace eng {
namespace {

using tarvo::testing::TempDir;
using tarvo::testing::writeFileBytes;

class FileUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileUtils& fu = FileUtils::getInstance();
    savedRoot = fu.resourceRoot();
    savedPaths = fu.searchPaths();
    fu.setResourceRoot(root.path());
    // A relative name is looked up under each entry in turn. The empty entry is the root itself,
    // so it matches last.
    fu.setSearchPaths({"res/desktop/sd", "res", ""});
    makeDirectories(root.file("res/desktop/sd"));
  }
  void TearDown() override {
    FileUtils& fu = FileUtils::getInstance();
    fu.setResourceRoot(savedRoot);
    fu.setSearchPaths(savedPaths);
    // Setting "" makes the next getWritablePath work the path out again from the environment, as
    // the XDG test below relies on.
    fu.setWritablePath("");
  }
  TempDir root;
  std::string savedRoot;
  std::vector<std::string> savedPaths;
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrder) {
  FileUtils& fu = FileUtils::getInstance();
  writeFileBytes(root.file("res/a.bin"), "res");
  writeFileBytes(root.file("res/desktop/sd/a.bin"), "sd");
  writeFileBytes(root.file("b.bin"), "root");
  writeFileBytes(root.file("res/b.bin"), "res-b");
  writeFileBytes(root.file("only-root.bin"), "r");
  // a.bin exists under both res and res/desktop/sd. The sd copy wins because that path comes
  // first.
  EXPECT_EQ(fu.getStringFromFile("a.bin"), "sd");
  // b.bin exists at the root and under res. The res copy wins because res is searched before "".
  EXPECT_EQ(fu.getStringFromFile("b.bin"), "res-b");
  EXPECT_EQ(fu.getStringFromFile("only-root.bin"), "r");
  EXPECT_EQ(fu.fullPathForFilename("only-root.bin"), root.file("only-root.bin"));
}

TEST_F(FileUtilsTest, ReadsWholeBinaryFilesAndEmptyWhenMissing) {
  FileUtils& fu = FileUtils::getInstance();
  std::string bytes(200000, '\0');
  // Because 7 and 256 share no factor, i * 7 cycles through all 256 byte values, zero included.
  // Any stop at a NUL or text-mode mangling would show up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  makeDirectories(root.file("res/packets/Tarvo"));
  writeFileBytes(root.file("res/packets/Tarvo/Tarvo_discover.bin"), bytes);
  const auto data = fu.getDataFromFile("packets/Tarvo/Tarvo_discover.bin");
  EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
  EXPECT_TRUE(fu.isFileExist("packets/Tarvo/Tarvo_discover.bin"));

  EXPECT_TRUE(fu.getDataFromFile("packets/Tarvo/missing.bin").empty());
  EXPECT_FALSE(fu.isFileExist("packets/Tarvo/missing.bin"));
  // A directory is not a file.
  EXPECT_FALSE(fu.isFileExist("packets"));
  EXPECT_TRUE(fu.getDataFromFile("packets").empty());
  EXPECT_TRUE(fu.getDataFromFile("").empty());
}

TEST_F(FileUtilsTest, WritableDirectoryIsUnderXdgDataHomeAndCreated) {
  FileUtils& fu = FileUtils::getInstance();
  const std::string saved = std::getenv("XDG_DATA_HOME");
  TempDir data;
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  fu.setWritablePath("");
  const std::string w = fu.getWritablePath();
  // The default is XDG_DATA_HOME + "/tarvo/", and the stat checks below show that it is created as
  // a directory.
  EXPECT_EQ(w, data.path() + "/tarvo/");
  struct stat st;
  EXPECT_EQ(::stat(w.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // Relative values are ignored in favour of ~/.local/share.
  ::setenv("XDG_DATA_HOME", "not/absolute", 1);
  fu.setWritablePath("");
  // A relative value is ignored, so the path falls back to HOME + "/.local/share/tarvo/".
  EXPECT_EQ(fu.getWritablePath(), std::string(std::getenv("HOME")) + "/.local/share/tarvo/");

  fu.setWritablePath(data.path());  // an override gains its trailing slash
  EXPECT_EQ(fu.getWritablePath(), data.path() + "/");
  ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace eng

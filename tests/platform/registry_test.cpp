// The registry store's text file: reading, writing beside other content, and where it lives.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace velmora {
namespace {

// Sets up registry text files by hand and through the file store, then checks what reads and
// writes give back. Each test works in its own temporary folder, apart from the path test, which
// only compares strings and opens nothing. The free functions at the end go through a process-wide
// path and a process-wide store, so a test that sets either must put it back before it ends.
constexpr const char* kKey = "Software\\Quillfen\\VLMR_DVD";

std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(RegistryFile, ReadsValuesOfItsKey) {
  test::TempDir dir;
  const std::string file = dir.str() + "/registry";
  // The temporary stream closes at the end of this statement, so the whole text is on disk before
  // the store reads it.
  std::ofstream(file) << "# written by hand\r\n"
                         "[Other\\Key]\n"
                         "DataDir=/wrong\n"
                         "[software\\quillfen\\vlmr_dvd]\r\n"
                         "  datadir = /srv/game=1 \r\n"
                         "SaveDir=\n"
                         "; comment=no\n";
  CFileRegistryStore store(file);
  struct Case {
    const char* key;
    const char* name;
    int32_t result;
    const char* value;
  };
  // A result of 0 means the name was found and 1 that the key or the name is absent, so an empty
  // value differs from a missing one only by the result. The line is split at its first equals
  // sign: the name loses the spaces around it, the value keeps its own and also the second equals
  // sign, and the carriage return is dropped.
  const Case cases[] = {
      {kKey, "DataDir", 0, " /srv/game=1 "},  // names match without case; the value is kept as written
      {kKey, "SaveDir", 0, ""},               // present but empty
      {kKey, "comment", 1, ""},
      {"Other\\Key", "DataDir", 0, "/wrong"},
      {"Missing\\Key", "DataDir", 1, ""},
      {kKey, "Nothing", 1, ""},
  };
  for (const Case& c : cases) {
    std::string v;
    EXPECT_EQ(store.ReadString(c.key, c.name, v), c.result) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
  std::string v;
  // A file that does not exist reads like one without the value.
  EXPECT_EQ(CFileRegistryStore(dir.str() + "/none").ReadString(kKey, "DataDir", v), 1);
}

TEST(RegistryFile, WritesKeepOtherContent) {
  test::TempDir dir;
  const std::string file = dir.str() + "/sub/dir/registry";  // folders created
  CFileRegistryStore store(file);
  ASSERT_EQ(store.WriteString(kKey, "DataDir", "/a"), 0);
  ASSERT_EQ(store.WriteString("Other", "X", "1"), 0);
  // Lands in the key's own section although [Other] already follows it, which gives the order
  // expected below.
  ASSERT_EQ(store.WriteString(kKey, "SaveDir", "/s"), 0);
  ASSERT_EQ(store.WriteString(kKey, "datadir", "/b"), 0);  // replaces, keeping the name as it was
  EXPECT_EQ(Slurp(file), "[Software\\Quillfen\\VLMR_DVD]\nDataDir=/b\nSaveDir=/s\n[Other]\nX=1\n");
  std::string v;
  ASSERT_EQ(store.ReadString(kKey, "DATADIR", v), 0);
  EXPECT_EQ(v, "/b");
  struct Case {
    const char* key;
    const char* name;
    const char* value;
  };
  // These would not survive the text format: the name Data=Dir with value v would make the line
  // Data=Dir=v, which reads back as Data with the value Dir=v.
  const Case refused[] = {
      {kKey, "Data=Dir", "v"}, {kKey, "", "v"}, {"", "n", "v"}, {"Bad]Key", "n", "v"}, {kKey, "n", "two\nlines"},
  };
  for (const Case& c : refused) EXPECT_EQ(store.WriteString(c.key, c.name, c.value), 1) << c.name;
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST(RegistryFile, DefaultPathAndOverrides) {
  // The text is copied at once because setenv may invalidate the pointer; the pointer is later
  // only tested, to tell unset from empty.
  const char* old_xdg = getenv("XDG_CONFIG_HOME");
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  unsetenv("VELMORA_REGISTRY_FILE");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(DefaultRegistryFilePath(), "/cfg/velmora/registry");
  // An empty variable counts as unset, so the path falls back to HOME.
  setenv("XDG_CONFIG_HOME", "", 1);
  const char* home = getenv("HOME");
  EXPECT_EQ(DefaultRegistryFilePath(), std::string(home ? home : ".") + "/.config/velmora/registry");
  setenv("VELMORA_REGISTRY_FILE", "/tmp/elsewhere", 1);
  EXPECT_EQ(DefaultRegistryFilePath(), "/tmp/elsewhere");
  EXPECT_EQ(GetRegistryFilePath(), "/tmp/elsewhere");
  // The path set in code wins over the environment variable, which in turn wins over
  // XDG_CONFIG_HOME.
  SetRegistryFilePath("/tmp/set-by-test");
  EXPECT_EQ(GetRegistryFilePath(), "/tmp/set-by-test");
  SetRegistryFilePath("");
  unsetenv("VELMORA_REGISTRY_FILE");
  if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

TEST(RegistryStore, ProgramReadsThroughTheChosenStore) {
  test::TempDir dir;
  SetRegistryFilePath(dir.str() + "/reg");
  ASSERT_EQ(RegistryWriteString(kKey, "SaveDir", "/from/file"), 0);
  auto memory = std::make_shared<CMemoryRegistryStore>();
  // The same name holds a different value in each store, so the text read back shows which store
  // was asked.
  memory->WriteString(kKey, "SaveDir", "/from/memory");
  SetRegistryStore(memory);
  std::string v;
  ASSERT_EQ(RegistryReadString(kKey, "savedir", v), 0);
  EXPECT_EQ(v, "/from/memory");
  SetRegistryStore(nullptr);
  ASSERT_EQ(RegistryReadString(kKey, "SaveDir", v), 0);
  EXPECT_EQ(v, "/from/file");
  SetRegistryFilePath("");
}

}  // namespace
}  // namespace velmora

// The test programs' way to the source and build trees (see test_paths.h).
#include "support/test_paths.h"

#include <cstdlib>
#include <system_error>

namespace velmora::test {

namespace fs = std::filesystem;

namespace {

fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? fs::path(value) : fs::path();
}

}  // namespace

fs::path SourceDir() {
  fs::path p = FromEnvironment("VELMORA_SOURCE_DIR");
  return p.empty() ? fs::path(VELMORA_TEST_SOURCE_DIR) : p;
}

fs::path BinaryDir() {
  fs::path p = FromEnvironment("VELMORA_BINARY_DIR");
  if (!p.empty()) return p;
  // Test programs are built into <build>/bin.
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && self.has_parent_path() && self.parent_path().filename() == "bin") return self.parent_path().parent_path();
  return fs::path(VELMORA_TEST_BINARY_DIR);
}

fs::path SampleDir() {
  fs::path p = FromEnvironment("VELMORA_SAMPLE_DIR");
  return p.empty() ? BinaryDir() / "sample" : p;
}

fs::path ToolPath(const char* name) { return BinaryDir() / "bin" / name; }

}  // namespace velmora::test

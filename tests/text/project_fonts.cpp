// Points fontconfig at the project's test configuration before any test runs, so every machine
// sees the same faces (ctest also passes it in the environment).
#include <cstdlib>

namespace {

const bool kProjectFonts = [] {
  setenv("FONTCONFIG_FILE", VELMORA_TEST_FONTS_CONF, 1);
  return true;
}();

}  // namespace

// Where a test finds the project's files: the source tree (sample sources, fixtures' texts), the
// build tree (tools, the built sample game). Each comes from its environment variable when ctest
// sets it, else from where the test program itself lies, so a test started by hand from any folder
// finds the same files.
#pragma once

#include <filesystem>

namespace velmora::test {

std::filesystem::path SourceDir();  // VELMORA_SOURCE_DIR, else the tree this build was configured from
std::filesystem::path BinaryDir();  // VELMORA_BINARY_DIR, else the folder above the test program's bin/
std::filesystem::path SampleDir();  // VELMORA_SAMPLE_DIR, else BinaryDir()/sample
std::filesystem::path ToolPath(const char* name);  // BinaryDir()/bin/name

}  // namespace velmora::test

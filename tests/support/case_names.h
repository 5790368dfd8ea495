// Test names for parameterised cases from their readable names: every character that a test
// name cannot hold becomes '_'.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace velmora::test {

// For INSTANTIATE_TEST_SUITE_P over cases with a `const char* name`.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
  }
};

}  // namespace velmora::test

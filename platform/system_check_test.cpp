#include "platform/system_check.h"

#include <gtest/gtest.h>

namespace qevnet::platform {
namespace {

TEST(SystemCheck, KernelReleasesFromThreePointTwoOnAreSupported) {
  const std::pair<const char*, bool> cases[] = {
      {"6.1.0-18-amd64", true}, {"3.2.0", true},  {"3.10", true},   {"4", true},
      {"3.1.9", false},         {"2.6.32", false}, {"", false},     {"linux", false},
  };
  for (const auto& [release, supported] : cases) {
    SCOPED_TRACE(release);
    EXPECT_EQ(kernel_release_supported(release), supported);
  }
  EXPECT_TRUE(running_kernel_supported());
}

}  // namespace
}  // namespace qevnet::platform

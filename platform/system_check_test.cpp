#include "platform/system_check.h"

#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <utility>

namespace qevnet::platform {
namespace {

// Given release strings, not the host's: the check must hold on any kernel
// the tests happen to run on.
TEST(SystemCheck, KernelReleasesFromThreePointTwoOnAreSupported) {
  const std::pair<const char*, bool> cases[] = {
      {"6.1.0-18-amd64", true},   {"3.2.0", true},         {"3.2", true},
      {"3.10", true},             {"3.10.0-1160.el7", true}, {"4", true},
      {"4.0", true},              {"10.0.1", true},        {"3.2-rc1", true},
      {"3.1.9", false},           {"3.1", false},          {"3", false},
      {"3.", false},              {"2.6.32", false},       {"2.99", false},
      {"0.0.0", false},           {"", false},             {"linux", false},
      {"v6.1", false},            {" 6.1", false},         {"-4.0", false},
      {"99999999999.0", false},
  };
  for (const auto& [release, supported] : cases) {
    SCOPED_TRACE(release);
    EXPECT_EQ(kernel_release_supported(release), supported);
  }
}

// The kernel these tests run on is far newer than 3.2: the running check
// must find it supported, or every run would be refused at start-up.
TEST(SystemCheck, TheRunningKernelIsSupported) {
  utsname name{};
  ASSERT_EQ(::uname(&name), 0);
  EXPECT_TRUE(running_kernel_supported()) << name.release;
}

}  // namespace
}  // namespace qevnet::platform

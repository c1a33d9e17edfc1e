#pragma once
// The check that stands in for an operating-system version test.
#include <string_view>

namespace qevnet::platform {

// The program relies on what Linux 3.2 and later offer (poll, fcntl record
// locks, O_CLOEXEC, TIOCGWINSZ); older kernels are refused at start-up.
bool kernel_release_supported(std::string_view release);
bool running_kernel_supported();

}  // namespace qevnet::platform

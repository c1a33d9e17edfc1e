#pragma once
// qevnet-apps as a whole: the command line taken, the application file and
// the run log read (never written: both are opened for reading only), the
// listing written to standard output, and what the reader should know of
// it (records grouped by nine, bytes that are no record) on standard error.
#include <cstdio>
#include <string>
#include <vector>

namespace qevnet::apps {

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;  // a file could not be read, or the listing not written
inline constexpr int exit_usage = 2;

// `arguments` without the program name; `width` is the terminal's when
// standard output is one (0: it is not, and nothing is cut).
int run_apps(const std::vector<std::string>& arguments, std::size_t width, std::FILE* out, std::FILE* err);

}  // namespace qevnet::apps

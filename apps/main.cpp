// qevnet-apps: lists the applications in qevnet's application file, for a
// person, as CSV or as JSON lines.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/apps_command.h"
#include "platform/endpoints.h"
#include "platform/terminal_modes.h"

int main(int argc, char** argv) {
  using namespace qevnet;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::size_t width = 0;
  if (platform::endpoint_kind(1) == platform::EndpointKind::terminal) {
    if (const auto size = platform::terminal_size(1)) width = static_cast<std::size_t>(size->columns);
  }
  return apps::run_apps(arguments, width, stdout, stderr);
}

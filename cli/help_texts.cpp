#include "cli/help_texts.h"

#include <algorithm>
#include <vector>

#include "base/version.h"
#include "cli/option_table.h"

namespace qevnet::cli {
namespace {

// "-h, --help", "    --plain" or "-d, --door=FILE".
std::string option_synopsis(const OptionSpec& option) {
  std::string synopsis = option.short_name ? std::string{'-', option.short_name, ','} + ' ' : "    ";
  synopsis += "--";
  synopsis += option.long_name;
  if (option.argument == OptionArgument::required) {
    synopsis += '=';
    synopsis += option.argument_name;
  }
  return synopsis;
}

std::string options_block() {
  std::vector<std::string> synopses;
  std::size_t width = 0;
  for (const OptionSpec& option : option_table()) {
    synopses.push_back(option_synopsis(option));
    width = std::max(width, synopses.back().size());
  }
  std::string block;
  std::size_t row = 0;
  for (const OptionSpec& option : option_table()) {
    const std::string& synopsis = synopses[row++];
    block += "  ";
    block += synopsis;
    block.append(width - synopsis.size() + 2, ' ');
    block += option.description;
    block += '\n';
  }
  return block;
}

}  // namespace

std::string usage_text() {
  std::string text =
      "Usage: qevnet [OPTION]\n"
      "\n"
      "Fills in the qEv group's membership application: paints the form QEVNET.DAT\n"
      "and appends the nine answers to QEVNET.APP; without an option, at once.\n"
      "\n"
      "Options:\n";
  text += options_block();
  text +=
      "\n"
      "Files, in the current directory (names matched without regard to case):\n"
      "  QEVNET.DAT  the form image that is painted\n"
      "  QEVNET.APP  the application file: every answer is appended as one record\n"
      "\n"
      "Settings, from the environment (built-in values are chosen at build time):\n"
      "  QEVNET_CONTACT_EMAIL      the e-mail address that QEVNET.APP is sent to\n"
      "  QEVNET_BOARD_TELNET_HOST  the host name of the group's bulletin board\n"
      "\n"
      "The manual has the keys, the terminals and the exit status: man qevnet\n";
  return text;
}

std::string version_text() {
  std::string text = "qevnet ";
  text += base::program_version();
  text += '\n';
  return text;
}

}  // namespace qevnet::cli

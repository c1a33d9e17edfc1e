#include "formfill/texts.h"

namespace qevnet::formfill {

std::string board_address_lower(const Settings& settings) {
  return "telnet://" + settings.board_telnet_host;
}

std::string board_address_capitalised(const Settings& settings) {
  return "Telnet://" + settings.board_telnet_host;
}

std::array<std::string, 7> closing_lines(const Settings& settings) {
  const std::string indent(36, ' ');
  return {
      "",
      " Now your all done, just email qevnet.app to " + settings.contact_email,
      " or upload it to my bbs " + board_address_lower(settings) + " in the QEV Application",
      " section of my file base.",
      "",
      indent + "-=GLiMPAX=- {qEv '01}",
      indent + "=- ZeTuA -=" + std::string(10, ' '),
  };
}

std::array<std::string, 2> error_lines(const Settings& settings) {
  return {
      "QEVNET.DAT MISSING!!! - This Application Will Not Run Without It!",
      "Download A New Copy At Quorl Haven - " + board_address_capitalised(settings),
  };
}

}  // namespace qevnet::formfill

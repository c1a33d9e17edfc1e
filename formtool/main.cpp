// qevnet-form: builds the form image QEVNET.DAT from its editable source and
// extracts the source back from an image.
#include <iostream>
#include <string>
#include <vector>

#include "formtool/form_tool_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return qevnet::formtool::run_form_tool(arguments, std::cout, std::cerr);
}

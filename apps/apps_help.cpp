/*
 * Holds the --help text as one string literal, which run_apps prints to standard output.
 */
#include "apps/apps_help.h"

namespace qevnet::apps {

// The view points into a literal that lives as long as the program, so a caller may keep it.
std::string_view apps_help() {
  // Options are listed by hand: a change in parse_apps_command_line has to be repeated here, and
  // the binary test compares the start of the usage line.
  return "Usage: qevnet-apps [--csv | --json] [--log FILE] [APPLICATION-FILE]\n"
         "Lists the applications in qevnet's application file (QEVNET.APP in the\n"
         "current directory, found without regard to letter case, unless named).\n"
         "\n"
         "  --csv         one row per application as CSV, with a header row\n"
         "  --json        one JSON object per application and line\n"
         "  --log FILE    qevnet's run log: splits the file by run, exactly, and\n"
         "                says how each run ended (without it: groups of nine)\n"
         "  -h, --help    print this help and exit\n"
         "      --version print the version and exit\n"
         "\n"
         "Without --csv or --json the applications are shown for reading, cut to\n"
         "the terminal's width. The answers are named by the labels of the form\n"
         "image QEVNET.DAT beside the file. The file is only read, never written.\n"
         "See man qevnet-apps.\n";
}

}  // namespace qevnet::apps

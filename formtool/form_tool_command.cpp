#include "formtool/form_tool_command.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <variant>

#include "formtool/form_image_file.h"
#include "formtool/form_source.h"
#include "formtool/form_tool_help.h"
#include "formtool/whole_file.h"

namespace qevnet::formtool {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view program = "qevnet-form: ";

struct Paths {
  fs::path input;
  fs::path output;
};

int fail(std::ostream& err, const std::string& message) {
  err << program << message << '\n';
  return exit_bad_input;
}

// Writing the output over the input would lose the only copy of the form.
bool same_file(const Paths& paths) {
  std::error_code error;
  return fs::equivalent(paths.input, paths.output, error);
}

int write_output(const Paths& paths, std::string_view bytes, std::ostream& out, std::ostream& err) {
  if (same_file(paths))
    return fail(err, "'" + paths.output.string() + "' is the input file itself");
  if (auto error = replace_file(paths.output, bytes)) return fail(err, *error);
  out << program << "wrote '" << paths.output.string() << "'\n";
  return exit_success;
}

int build(const Paths& paths, std::ostream& out, std::ostream& err) {
  const FileRead source = read_whole_file(paths.input);
  if (!source.bytes) return fail(err, source.error);
  const auto parsed = read_form_source(*source.bytes);
  if (const auto* error = std::get_if<SourceError>(&parsed)) {
    return fail(err, "'" + paths.input.string() + "', line " + std::to_string(error->line) +
                         ", column " + std::to_string(error->column) + ": " + error->message);
  }
  return write_output(paths, encode_form_image(std::get<ScreenCells>(parsed)), out, err);
}

int extract(const Paths& paths, std::ostream& out, std::ostream& err) {
  const FileRead image = read_whole_file(paths.input);
  if (!image.bytes) return fail(err, image.error);
  const auto decoded = decode_form_image(*image.bytes);
  if (const auto* error = std::get_if<std::string>(&decoded)) {
    return fail(err, "'" + paths.input.string() + "': " + *error);
  }
  return write_output(paths, write_form_source(std::get<ScreenCells>(decoded)), out, err);
}

int usage_error(std::ostream& err, const std::string& message) {
  err << program << message << "\nTry 'qevnet-form --help'.\n";
  return exit_usage;
}

}  // namespace

int run_form_tool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.empty()) return usage_error(err, "no command given");
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h" || command == "help") {
    out << form_tool_help();
    return exit_success;
  }
  if (command != "build" && command != "extract") {
    return usage_error(err, "unknown command '" + command + "'");
  }
  if (arguments.size() != 3) {
    return usage_error(err, "'" + command + "' takes an input file and an output file");
  }
  const Paths paths{arguments[1], arguments[2]};
  return command == "build" ? build(paths, out, err) : extract(paths, out, err);
}

}  // namespace qevnet::formtool

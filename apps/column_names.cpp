#include "apps/column_names.h"

#include <set>

#include "base/cp437.h"
#include "base/run_time_error.h"
#include "files/form_image.h"
#include "formfill/field_prompt.h"
#include "formfill/form_definition.h"
#include "runframe/message_table.h"

namespace qevnet::apps {
namespace {

std::string form_beside(const std::string& application_file) {
  const auto slash = application_file.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : application_file.substr(0, slash + 1);
  return directory + std::string(formfill::membership_form().image_file);
}

}  // namespace

std::vector<std::string> distinct_names(std::vector<std::string> names) {
  std::set<std::string> taken(names.begin(), names.end());
  std::set<std::string> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (seen.insert(names[i]).second) continue;
    std::string name = names[i] + " (" + std::to_string(i + 1) + ")";
    while (taken.count(name)) name += "'";
    taken.insert(name);
    seen.insert(name);
    names[i] = name;
  }
  return names;
}

ColumnNames column_names(const std::string& application_file, std::size_t count) {
  const auto fields = formfill::membership_form().fields;
  ColumnNames columns;
  base::CellMemory cells{};
  bool have_form = false;
  try {
    files::load_form_image(cells, form_beside(application_file));
    have_form = true;
  } catch (const base::RunTimeError& failure) {
    columns.form_problem = std::string(runframe::error_message(failure.code()));
  }
  for (std::size_t i = 0; i < std::max(count, fields.size()); ++i) {
    std::string label;
    if (have_form && i < fields.size()) label = formfill::field_label(cells, fields, i);
    if (label.empty()) label = "Answer " + std::to_string(i + 1);
    // "Name:" on a form is the column "Name".
    while (label.size() > 1 && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    columns.names.push_back(base::cp437_to_utf8(label));
  }
  columns.names = distinct_names(std::move(columns.names));
  return columns;
}

}  // namespace qevnet::apps

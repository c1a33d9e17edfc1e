#pragma once
// What the listing calls each answer: the field's label on the form image
// beside the application file (QEVNET.DAT in the same directory, found
// without regard to letter case), read as plain lines read it, or
// "Answer N" where the form has none or there is no form. As UTF-8.
#include <cstddef>
#include <string>
#include <vector>

namespace qevnet::apps {

struct ColumnNames {
  std::vector<std::string> names;  // one per answer, each different from the others
  std::string form_problem;        // why the form could not be read; empty when it was
};

// `count` names (at least the form's fields; more when an application has
// more answers than the form has fields).
ColumnNames column_names(const std::string& application_file, std::size_t count);

// The names with every repeat made distinct ("Name", "Name (5)").
std::vector<std::string> distinct_names(std::vector<std::string> names);

}  // namespace qevnet::apps

/*
 * Builds rows that compare a measured figure with a reference, judges each against its goal and
 * prints them as a Markdown table. Missing values travel as empty optionals and turn into "n/a" or
 * "-" only when printed. A row's paired ratio, when set, takes precedence over the quotient of its
 * two values, both in the ratio column and in the goals that use a bound.
 */
#include "bench/result_table.h"

#include <cmath>
#include <utility>

namespace qevnet::bench {
namespace {

std::string format_value(const std::optional<double>& value, const std::string& unit) {
  if (!value) return "n/a";
  char text[64];
  // Whole numbers print without decimals, the tolerance absorbing rounding noise. So 3 gives "3",
  // 7.5 gives "7.50" and 123.4 gives "123".
  if (std::fabs(*value - std::round(*value)) < 1e-9 && std::fabs(*value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", *value);
  } else if (std::fabs(*value) >= 100) {
    std::snprintf(text, sizeof text, "%.0f", *value);
  } else {
    std::snprintf(text, sizeof text, "%.2f", *value);
  }
  return std::string(text) + (unit.empty() ? "" : " " + unit);
}

std::string goal_text(const TableRow& row) {
  char text[32];
  switch (row.goal) {
    case Goal::ratio_at_most:
      std::snprintf(text, sizeof text, "<= %.2f x ref", row.bound);
      return text;
    case Goal::ratio_at_least:
      std::snprintf(text, sizeof text, ">= %.2f x ref", row.bound);
      return text;
    default: break;
  }
  // The two bounded goals have already returned above; they are listed again so that the switch
  // names them along with the rest.
  switch (row.goal) {
    case Goal::below: return "< ref";
    case Goal::at_most: return "<= ref";
    case Goal::within_5_percent: return "<= 1.05 x ref";
    case Goal::under_half: return "< 0.5 x ref";
    case Goal::nearer: return "nearer ref";
    case Goal::ratio_at_most:
    case Goal::ratio_at_least:
    case Goal::shown: return "-";
  }
  return "-";
}

}  // namespace

TableRow make_row(std::string figure, std::optional<double> ours, std::string reference,
                  std::optional<double> reference_value, std::string unit, Goal goal,
                  std::string far_reference, std::optional<double> far_value) {
  TableRow row;
  row.figure = std::move(figure);
  row.ours = ours;
  row.reference = std::move(reference);
  row.reference_value = reference_value;
  row.unit = std::move(unit);
  row.goal = goal;
  row.far_reference = std::move(far_reference);
  row.far_value = far_value;
  return row;
}

// For the goals that compare against `bound`, which make_row leaves at its default.
TableRow make_bound_row(std::string figure, std::optional<double> ours, std::string reference,
                        std::optional<double> reference_value, std::string unit, Goal goal, double bound) {
  TableRow row = make_row(std::move(figure), ours, std::move(reference), reference_value, std::move(unit), goal);
  row.bound = bound;
  return row;
}

std::optional<double> ratio_of(const TableRow& row) {
  if (row.paired_ratio) return row.paired_ratio;
  // A zero reference has no ratio, so the table shows "-" there.
  if (!row.ours || !row.reference_value || *row.reference_value == 0) return std::nullopt;
  return *row.ours / *row.reference_value;
}

// Empty means that no verdict is possible. Both values are required even when a paired ratio is
// set.
std::optional<bool> goal_met(const TableRow& row) {
  if (row.goal == Goal::shown || !row.ours || !row.reference_value) return std::nullopt;
  if (row.goal == Goal::nearer) {
    if (!row.far_value) return std::nullopt;
    // Strictly nearer: 5 against a reference of 3 and a far value of 7 is 2 away from both, and
    // does not meet the goal.
    return std::fabs(*row.ours - *row.reference_value) < std::fabs(*row.ours - *row.far_value);
  }
  const double ours = *row.ours, reference = *row.reference_value;
  switch (row.goal) {
    case Goal::below: return ours < reference;
    case Goal::at_most: return ours <= reference;
    case Goal::within_5_percent: return ours <= 1.05 * reference;
    case Goal::under_half: return ours < 0.5 * reference;
    // Multiplying the reference instead of dividing by it still gives a verdict when the reference
    // is zero.
    case Goal::ratio_at_most: return row.paired_ratio ? *row.paired_ratio <= row.bound : ours <= row.bound * reference;
    case Goal::ratio_at_least: return row.paired_ratio ? *row.paired_ratio >= row.bound : ours >= row.bound * reference;
    case Goal::nearer:
    case Goal::shown: break;
  }
  return std::nullopt;
}

void print_table(const std::vector<TableRow>& rows, std::FILE* out) {
  std::fprintf(out, "| figure | qevnet | reference | reference value | ratio | target | met |\n");
  std::fprintf(out, "|---|---:|---|---:|---:|---|---|\n");
  for (const TableRow& row : rows) {
    std::string ratio = "-";
    if (const auto value = ratio_of(row)) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", *value);
      ratio = text;
    }
    const auto met = goal_met(row);
    std::string reference = row.reference;
    if (row.goal == Goal::nearer) {
      reference += " (than " + row.far_reference + ", " + format_value(row.far_value, row.unit) + ")";
    }
    // The strings made inside this call live until the statement ends, so their c_str() pointers
    // stay valid while fprintf runs.
    std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s |\n", row.figure.c_str(),
                 format_value(row.ours, row.unit).c_str(), reference.c_str(),
                 format_value(row.reference_value, row.unit).c_str(), ratio.c_str(),
                 goal_text(row).c_str(), met ? (*met ? "yes" : "NO") : "-");
  }
}

}  // namespace qevnet::bench

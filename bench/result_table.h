#pragma once
// The benchmark table: for each figure ours, a reference measured in the same
// run, their ratio and whether the target is met. Printed as Markdown.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qevnet::bench {

enum class Goal {
  below,           // ours < reference
  at_most,         // ours <= reference
  within_5_percent,// ours <= 1.05 x reference
  under_half,      // ours < 0.5 x reference
  nearer,          // ours nearer the reference than the far reference
  ratio_at_most,   // ours <= bound x reference
  ratio_at_least,  // ours >= bound x reference
  shown,           // a figure for comparison, no target
};

struct TableRow {
  std::string figure;
  std::optional<double> ours;       // nothing: could not be measured
  std::string reference;
  std::optional<double> reference_value;
  std::string unit;
  Goal goal = Goal::shown;
  std::string far_reference;            // for Goal::nearer
  std::optional<double> far_value;
  double bound = 1;                     // for Goal::ratio_at_most and ratio_at_least
  // When each sample measured both programs side by side: the median of
  // the samples' own ratios, which stands for the ratio of the two values.
  std::optional<double> paired_ratio;
};

TableRow make_row(std::string figure, std::optional<double> ours, std::string reference,
                  std::optional<double> reference_value, std::string unit, Goal goal,
                  std::string far_reference = {}, std::optional<double> far_value = {});

// A row whose goal is a ratio to the reference: ours <= bound x reference
// (Goal::ratio_at_most) or ours >= bound x reference (Goal::ratio_at_least).
TableRow make_bound_row(std::string figure, std::optional<double> ours, std::string reference,
                        std::optional<double> reference_value, std::string unit, Goal goal, double bound);

// Ours against the reference: the paired ratio where there is one.
std::optional<double> ratio_of(const TableRow& row);

// Whether the row meets its goal; nothing when it has none or lacks a value.
std::optional<bool> goal_met(const TableRow& row);

void print_table(const std::vector<TableRow>& rows, std::FILE* out);

}  // namespace qevnet::bench

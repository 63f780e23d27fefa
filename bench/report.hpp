// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Collects Google Benchmark's results and prints them as one table with each
// row's ratio to the floor (a) and to the hand-written baselines (b) of the
// same run, followed by the targets.
#pragma once

#include "memory.hpp"

#include <benchmark/benchmark.h>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace tarsel::bench {

struct result {
  double ns_per_call = 0;  // median over repetitions
  double cv = 0;           // of the repetitions; 0 with one
  int repetitions = 0;
  std::map<std::string, double> counters;  // medians
  std::string error;
};

// Prints what Google Benchmark prints and keeps every result, keyed by the
// benchmark's name and, for threaded ones, "@threads".
class collecting_reporter : public benchmark::ConsoleReporter {
 public:
  using benchmark::ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override;
  std::map<std::string, result> results() const;

 private:
  struct samples {
    std::vector<double> ns_per_call;
    std::map<std::string, std::vector<double>> counters;
    std::map<std::string, double> aggregate_ns;
    std::map<std::string, double> aggregate_fraction;
    std::map<std::string, double> median_counters;
    std::string error;
  };
  std::map<std::string, samples> samples_;
};

struct report_context {
  unsigned cores = 0;
  std::string service_placement;
  std::vector<rss_change> memory;
  // Off for smoke runs, whose few iterations say nothing about the targets.
  bool judge_targets = true;
};

void print_report(std::ostream& out, const std::map<std::string, result>& results,
                  const report_context& context);

}  // namespace tarsel::bench

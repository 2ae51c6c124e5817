#pragma once

// Ratios between benchmarks, taken from the same run: a display reporter that hands every result
// on to Google Benchmark's own and keeps each benchmark's real time per iteration, and a main that
// prints a summary from those times below the ordinary table.

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace bench {

// Real time per iteration in nanoseconds by the name the benchmark was registered under (the
// median where it was repeated). Benchmarks that were filtered out or failed are absent.
using Times = std::map<std::string, double>;

// t[a] / t[b], or 0 when either is missing.
inline double Ratio(const Times& t, const std::string& a, const std::string& b) {
  const auto i = t.find(a), j = t.find(b);
  if (i == t.end() || j == t.end() || j->second <= 0) return 0;
  return i->second / j->second;
}

inline std::string Format(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// "3.14x", or "-" for a ratio that could not be taken.
inline std::string RatioText(double ratio) {
  return ratio > 0 ? Format("%.2fx", ratio) : "-";
}

// "goal met" or "goal NOT met", for a summary line that states its goal.
inline const char* GoalText(bool met) {
  return met ? "goal met" : "goal NOT met";
}

class SummaryReporter : public benchmark::BenchmarkReporter {
 public:
  using Summary = std::function<void(const Times&, std::ostream&)>;

  explicit SummaryReporter(Summary summary)
      : display_(benchmark::CreateDefaultDisplayReporter()), summary_(std::move(summary)) {}

  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string& name = run.run_name.function_name;
      if (!median && medians_.count(name)) continue;
      if (median) medians_[name] = true;
      times_[name] =
          run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    display_->ReportRuns(runs);
  }

  void Finalize() override {
    display_->Finalize();
    // A summary in the middle of JSON or CSV would spoil it.
    if (dynamic_cast<benchmark::ConsoleReporter*>(display_.get()) && !times_.empty()) {
      std::ostream& out = display_->GetOutputStream();
      out << '\n';
      summary_(times_, out);
      out.flush();
    }
  }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  Summary summary_;
  Times times_;
  std::map<std::string, bool> medians_;
};

inline int RunWithSummary(int argc, char** argv, SummaryReporter::Summary summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter(std::move(summary));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

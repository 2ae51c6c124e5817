// Start-up to the first painted window and the peak memory after it, for the calculator and for
// a bare Qt window in the same run: each iteration starts the helper program afresh and waits for
// its "painted" line. Both run on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string HelperPath(const char* name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
          "bench-helpers" / name)
      .string();
}

struct Run {
  double seconds = 0;
  long maxRssKb = 0;
  bool ok = false;
};

// Starts the helper, times it up to its "painted" line, then lets it quit and reads its rusage.
Run StartHelper(const std::string& path) {
  Run run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[64];
  const ssize_t n = pid > 0 ? read(fds[0], buf, sizeof buf) : -1;
  const auto painted = std::chrono::steady_clock::now();
  close(fds[0]);
  if (pid <= 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(painted - start).count();
  run.maxRssKb = usage.ru_maxrss;
  run.ok = n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void StartupOf(benchmark::State& state, const char* helper) {
  const std::string path = HelperPath(helper);
  long rss = 0;
  for (auto _ : state) {
    const Run run = StartHelper(path);
    if (!run.ok) {
      state.SkipWithError("the helper did not report its first paint");
      return;
    }
    state.SetIterationTime(run.seconds);
    rss = std::max(rss, run.maxRssKb);
  }
  state.counters["peak_rss_kB"] = static_cast<double>(rss);
}

void BM_StartupBareQtWindow(benchmark::State& state) {
  StartupOf(state, "bench_bare_window");
}
void BM_StartupKeypad(benchmark::State& state) {
  StartupOf(state, "bench_keypad_startup");
}

}  // namespace

BENCHMARK(BM_StartupBareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartupKeypad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The two are compared with each other, so their repetitions are interleaved: run one after
  // the other, a change in the machine's load between them would show as a difference between
  // the programs. A flag on the command line still has the last word.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

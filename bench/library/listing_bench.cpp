// The first listing of a folder of 10,000 untitled programs, which titles each by its file name,
// with the file system's attributes and with the sidecar store; the last row runs both in turns
// and reports the sidecar's time over the attributes' ("ratio").

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/progfiles.h"

namespace {

constexpr int kPrograms = 10000;

// A fresh folder of untitled programs, made the current directory while it lives.
class Folder {
 public:
  Folder() {
    old_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "devodid-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    std::filesystem::current_path(dir_);
    for (int i = 1; i <= kPrograms; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "M%07d.PGM", i);
      FILE* f = std::fopen(name, "wb");
      if (f == nullptr) std::abort();
      std::fputs("HALT", f);
      std::fclose(f);
    }
  }
  ~Folder() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path old_, dir_;
};

// Seconds the first listing of a fresh folder takes with the given store.
double FirstListing(bool sidecar) {
  if (sidecar) {
    ::setenv("DEVODID_ATTR_SIDECAR", "1", 1);
  } else {
    ::unsetenv("DEVODID_ATTR_SIDECAR");
  }
  Folder folder;
  ::sync();  // the files' creation is not the listing's to pay for
  ProgramList list;
  const auto start = std::chrono::steady_clock::now();
  LoadProgramList(list);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (list.count() != kPrograms || list.entries[0].title != "M0000001.PGM") std::abort();
  ::unsetenv("DEVODID_ATTR_SIDECAR");
  return took.count();
}

void BM_FirstListing(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(FirstListing(state.range(0) == 1));
  state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_FirstListing)
    ->ArgName("sidecar")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_FirstListingSidecarOverAttributes(benchmark::State& state) {
  double attributes = 0, sidecar = 0;
  for (auto _ : state) {
    attributes += FirstListing(false);
    const double once = FirstListing(true);
    sidecar += once;
    state.SetIterationTime(once);
  }
  state.counters["attributes_ms"] = 1000 * attributes / state.iterations();
  state.counters["sidecar_ms"] = 1000 * sidecar / state.iterations();
  state.counters["ratio"] = sidecar / attributes;
}
BENCHMARK(BM_FirstListingSidecarOverAttributes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

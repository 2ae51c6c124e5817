// The first listing of a folder of 10,000 untitled programs, which titles each by its file name,
// with the file system's attributes and with the sidecar store, and the sidecar's time against
// the attributes' from the same run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/fixtures.h"
#include "bench/summary.h"
#include "library/progfiles.h"

namespace {

constexpr int kPrograms = 10000;

// kPrograms untitled programs in the current directory.
void PutUntitledPrograms() {
  for (int i = 1; i <= kPrograms; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%07d.PGM", i);
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    std::fputs("HALT", f);
    std::fclose(f);
  }
}

// Seconds the first listing of a fresh folder takes with the given store.
double FirstListing(bool sidecar) {
  if (sidecar) {
    ::setenv("DEVODID_ATTR_SIDECAR", "1", 1);
  } else {
    ::unsetenv("DEVODID_ATTR_SIDECAR");
  }
  bench::TempFolder folder;
  PutUntitledPrograms();
  ::sync();  // the files' creation is not the listing's to pay for
  ProgramList list;
  const double took = bench::Seconds([&] { LoadProgramList(list); });
  if (list.count() != kPrograms || list.entries[0].title != "M0000001.PGM") std::abort();
  ::unsetenv("DEVODID_ATTR_SIDECAR");
  return took;
}

void BM_FirstListing_Attributes(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(FirstListing(false));
  state.SetItemsProcessed(state.iterations() * kPrograms);
}
void BM_FirstListing_Sidecar(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(FirstListing(true));
  state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_FirstListing_Attributes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FirstListing_Sidecar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void Summary(const bench::Times& t, std::ostream& out) {
  out << "First listing of " << kPrograms << " untitled programs (same run):\n";
  for (const auto& [store, name] : {std::pair{"attributes", "BM_FirstListing_Attributes"},
                                    std::pair{"sidecar", "BM_FirstListing_Sidecar"}}) {
    const auto ns = t.find(name);
    if (ns == t.end()) continue;
    out << bench::Format(
        "%-12s %8.0f ms %10s\n", store, ns->second / 1e6,
        bench::RatioText(bench::Ratio(t, name, "BM_FirstListing_Attributes")).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, Summary);
}

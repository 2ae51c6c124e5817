// The program library's windows on Qt's offscreen platform: RefreshProgramList on an open
// directory over 10, 1,000 and 10,000 titled programs, and the editor opening and saving a 1 MB
// program. Each is measured beside its anchor in the same run: the core's own work (listing,
// reading, writing) plus the same work done on a bare Qt widget, without the window layer.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "bench/fixtures.h"
#include "bench/summary.h"
#include "library/progfiles.h"
#include "platform/testing/testing.h"
#include "windows/library/windows.h"

namespace {

using bench::Seconds;

// n programs with their titles stored, as the directory finds them after its first listing.
void PutTitledPrograms(int n) {
  for (int i = 1; i <= n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%07d.PGM", i);
    std::string failure;
    if (!WriteProgramText(name, "Program number " + std::to_string(i), "WD 1\nHALT", failure))
      std::abort();
  }
}

// About 1 MB of program text, one '\n' a line break.
const std::string& MegabyteText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < (1u << 20); ++i) t += "ADD R1, " + std::to_string(i % 1000) + "\n";
    t += "HALT";
    return t;
  }();
  return text;
}

ShellWindows shell;

void BM_RefreshProgramList(benchmark::State& state, int n) {
  bench::TempFolder folder;
  PutTitledPrograms(n);
  OpenProgramDirectory();
  TestProcessEvents();
  const HWND frame = FindWindowByTitle(HWND_DESKTOP, kDirectoryTitle, kTitleExact);
  const HWND list = WinWindowFromID(WinWindowFromID(frame, FID_CLIENT), kProgramListId);
  for (auto _ : state) {
    state.SetIterationTime(Seconds([&] {
      RefreshProgramList(list);
      TestProcessEvents();  // the posted selection of the first item
    }));
  }
  if (static_cast<int>(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0)) != n) std::abort();
  WinDestroyWindow(frame);
  TestProcessEvents();
}

// The anchor: the core's listing and a bare QListWidget filled with the same titles.
void BM_ListingAndBareListBox(benchmark::State& state, int n) {
  bench::TempFolder folder;
  PutTitledPrograms(n);
  QListWidget widget;
  widget.resize(600, 300);
  widget.show();
  ProgramList programs;
  for (auto _ : state) {
    state.SetIterationTime(Seconds([&] {
      LoadProgramList(programs);
      widget.clear();
      for (const ProgRef& p : programs.entries) widget.addItem(QString::fromStdString(p.title));
      widget.setCurrentRow(0);
      QApplication::processEvents();
    }));
  }
  if (widget.count() != n) std::abort();
}

void BM_EditorOpen1MB(benchmark::State& state) {
  bench::TempFolder folder;
  std::string failure;
  if (!WriteProgramText("BIG.PGM", "Big", MegabyteText(), failure)) std::abort();
  for (auto _ : state) {
    HWND frame = 0;
    state.SetIterationTime(Seconds([&] {
      frame = OpenEditorWindow("BIG.PGM", "Big");
      TestProcessEvents();
    }));
    const HWND mle = WinWindowFromID(WinWindowFromID(frame, FID_CLIENT), kProgramTextId);
    if (WinSendMsg(mle, MLM_QUERYTEXTLENGTH, 0, 0) != MegabyteText().size()) std::abort();
    WinDestroyWindow(frame);
    TestProcessEvents();
  }
}

// The anchor: the core's read and a bare QPlainTextEdit given the same text.
void BM_ReadAndBareTextEdit1MB(benchmark::State& state) {
  bench::TempFolder folder;
  std::string failure;
  if (!WriteProgramText("BIG.PGM", "Big", MegabyteText(), failure)) std::abort();
  for (auto _ : state) {
    state.SetIterationTime(Seconds([&] {
      std::string text;
      ReadProgramText("BIG.PGM", "Big", text);
      QPlainTextEdit edit;
      edit.resize(400, 300);
      edit.setPlainText(QString::fromStdString(text));
      edit.show();
      QApplication::processEvents();
    }));
  }
}

void BM_EditorSave1MB(benchmark::State& state) {
  bench::TempFolder folder;
  std::string failure;
  if (!WriteProgramText("BIG.PGM", "Big", MegabyteText(), failure)) std::abort();
  const HWND frame = OpenEditorWindow("BIG.PGM", "Big");
  TestProcessEvents();
  const HWND client = WinWindowFromID(frame, FID_CLIENT);
  LoadedText loaded;
  for (auto _ : state) {
    state.SetIterationTime(Seconds([&] {
      if (!SaveProgramText(client, "BIG.PGM", "Big", loaded, failure)) std::abort();
    }));
  }
  WinDestroyWindow(frame);
  TestProcessEvents();
}

// The anchor: the core's save of the same text, without taking it out of the control.
void BM_CoreSave1MB(benchmark::State& state) {
  bench::TempFolder folder;
  std::string failure;
  for (auto _ : state) {
    state.SetIterationTime(Seconds([&] {
      if (!WriteProgramText("BIG.PGM", "Big", MegabyteText(), failure)) std::abort();
    }));
  }
}

// Named by their file count, so that the summary tells them apart.
BENCHMARK_CAPTURE(BM_RefreshProgramList, 10, 10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListingAndBareListBox, 10, 10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefreshProgramList, 1000, 1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListingAndBareListBox, 1000, 1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefreshProgramList, 10000, 10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListingAndBareListBox, 10000, 10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpen1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReadAndBareTextEdit1MB)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_EditorSave1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CoreSave1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void Summary(const bench::Times& t, std::ostream& out) {
  out << "Window layer against its anchor (same run):\n";
  auto row = [&](const std::string& label, const std::string& a, const std::string& b) {
    const auto i = t.find(a);
    if (i == t.end()) return;
    out << bench::Format("%-34s %9.2f ms %8s\n", label.c_str(), i->second / 1e6,
                         bench::RatioText(bench::Ratio(t, a, b)).c_str());
  };
  for (const char* n : {"10", "1000", "10000"})
    row(std::string("RefreshProgramList, ") + n + " files",
        std::string("BM_RefreshProgramList/") + n, std::string("BM_ListingAndBareListBox/") + n);
  row("Editor open, 1 MB", "BM_EditorOpen1MB", "BM_ReadAndBareTextEdit1MB");
  row("Editor save, 1 MB", "BM_EditorSave1MB", "BM_CoreSave1MB");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TestCreateApplication(argc, argv);
  TestScriptMessageBoxes(true);
  if (!StartShell(shell)) return 1;
  TestProcessEvents();
  const int status = bench::RunWithSummary(argc, argv, Summary);
  EndShell(shell);
  return status;
}

// Test support of the kernel services (no window system needed): beeps recorded.
#include <cstdint>
#include <mutex>

#include "platform/os/os_internal.h"
#include "platform/testing/testing.h"

namespace {

struct Recorded {
  std::mutex mutex;
  std::vector<BeepRecord> beeps;
};

Recorded& Beeps() {
  static auto* r = new Recorded;  // beeps may come from threads that outlive main's objects
  return *r;
}

void Take(std::uint16_t frequency, std::uint16_t duration) {
  std::lock_guard lock(Beeps().mutex);
  Beeps().beeps.push_back({frequency, duration});
}

}  // namespace

void TestRecordBeeps(bool record) {
  devodid::os::SetToneTaker(record ? Take : nullptr);
}

std::vector<BeepRecord> TestBeeps() {
  std::lock_guard lock(Beeps().mutex);
  return Beeps().beeps;
}

void TestClearBeeps() {
  std::lock_guard lock(Beeps().mutex);
  Beeps().beeps.clear();
}

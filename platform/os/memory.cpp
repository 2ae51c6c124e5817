#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/dos.h"

namespace {

// Blocks live in a table: a selector is the slot index plus a generation count, so a freed
// selector is refused even after its slot has been reused.
struct Block {
  std::uint16_t generation = 0;
  void* base = nullptr;
  std::uint32_t size = 0;
};

struct BlockTable {
  std::mutex mutex;
  std::vector<Block> slots;
  std::vector<std::uint32_t> free;
  std::map<std::uintptr_t, std::uint32_t> byAddress;  // base -> slot

  Block* Find(SEL sel) {
    const std::uint32_t index = (sel & 0xFFFF) - 1;
    const auto generation = static_cast<std::uint16_t>(sel >> 16);
    if (index >= slots.size() || slots[index].base == nullptr) return nullptr;
    if (slots[index].generation != generation) return nullptr;
    return &slots[index];
  }
};

BlockTable& Table() {
  static auto* table = new BlockTable;  // lives as long as the process: blocks may outlive main
  return *table;
}

constexpr std::size_t kMaxBlocks = 0xFFFF;

}  // namespace

APIRET DosAllocSeg(std::uint16_t usSize, SEL* psel, std::uint16_t /*fsAlloc*/) {
  if (psel == nullptr) return ERROR_INVALID_PARAMETER;
  *psel = 0;
  const std::uint32_t size = usSize == 0 ? 65536u : usSize;
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  std::uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    if (t.slots.size() >= kMaxBlocks) return ERROR_NOT_ENOUGH_MEMORY;
    index = static_cast<std::uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  void* base = std::calloc(1, size);
  if (base == nullptr) {
    t.free.push_back(index);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  Block& b = t.slots[index];
  b.generation = static_cast<std::uint16_t>(b.generation + 1);
  if (b.generation == 0) b.generation = 1;
  b.base = base;
  b.size = size;
  t.byAddress[reinterpret_cast<std::uintptr_t>(base)] = index;
  *psel = (static_cast<SEL>(b.generation) << 16) | (index + 1);
  return NO_ERROR;
}

APIRET DosFreeSeg(SEL sel) {
  auto& t = Table();
  void* base;
  {
    std::lock_guard lock(t.mutex);
    Block* b = t.Find(sel);
    if (b == nullptr) return ERROR_INVALID_HANDLE;
    base = b->base;
    t.byAddress.erase(reinterpret_cast<std::uintptr_t>(base));
    b->base = nullptr;
    b->size = 0;
    t.free.push_back((sel & 0xFFFF) - 1);
  }
  std::free(base);
  return NO_ERROR;
}

void* MAKEP(SEL sel, std::uint16_t off) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  Block* b = t.Find(sel);
  if (b == nullptr || off >= b->size) return nullptr;
  return static_cast<char*>(b->base) + off;
}

SEL SELECTOROF(const void* p) {
  if (p == nullptr) return 0;
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  auto it = t.byAddress.upper_bound(address);
  if (it == t.byAddress.begin()) return 0;
  --it;
  const Block& b = t.slots[it->second];
  if (address >= it->first + b.size) return 0;
  return (static_cast<SEL>(b.generation) << 16) | (it->second + 1);
}

std::uint32_t DosSizeSeg(SEL sel) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  Block* b = t.Find(sel);
  return b == nullptr ? 0 : b->size;
}

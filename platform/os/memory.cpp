/*
 * Hands out zero-filled heap blocks under 32-bit selectors and translates between a selector with
 * an offset and a plain address. One mutex guards the slot table and an address-ordered map, which
 * allocation and release change together, so an entry in the map names a live block. The heap is
 * called outside that lock, except where a full table makes a new block go straight back.
 */
#include <malloc.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/os/dos.h"
#include "platform/os/os_internal.h"
#include "platform/os/slot_table.h"

namespace {

// A selector is a block's handle in the table, so a freed selector is refused even after its
// slot has been reused.
struct Block {
  void* base = nullptr;
  std::uint32_t size = 0;
};

struct BlockTable {
  std::mutex mutex;
  devodid::pm::SlotTable<Block> blocks;
  std::map<std::uintptr_t, SEL> byAddress;  // base -> selector
};

BlockTable& Table() {
  static auto* table = new BlockTable;  // lives as long as the process: blocks may outlive main
  return *table;
}

}  // namespace

APIRET DosAllocSeg(std::uint16_t usSize, SEL* psel, std::uint16_t /*fsAlloc*/) {
  if (psel == nullptr) return ERROR_INVALID_PARAMETER;
  *psel = 0;
  const std::uint32_t size = usSize == 0 ? 65536u : usSize;
  void* base = std::calloc(1, size);
  if (base == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  const SEL sel = t.blocks.Add(Block{base, size});
  if (sel == 0) {
    std::free(base);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  t.byAddress[reinterpret_cast<std::uintptr_t>(base)] = sel;
  *psel = sel;
  return NO_ERROR;
}

APIRET DosFreeSeg(SEL sel) {
  auto& t = Table();
  void* base;
  {
    std::lock_guard lock(t.mutex);
    const auto b = t.blocks.Remove(sel);
    if (!b) return ERROR_INVALID_HANDLE;
    base = b->base;
    // The entry goes before the memory does: once freed, the same base could be handed to another
    // thread, and a late erase would drop the new block's entry.
    t.byAddress.erase(reinterpret_cast<std::uintptr_t>(base));
  }
  std::free(base);
  return NO_ERROR;
}

void* MAKEP(SEL sel, std::uint16_t off) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  const Block* b = t.blocks.Find(sel);
  if (b == nullptr || off >= b->size) return nullptr;
  return static_cast<char*>(b->base) + off;
}

SEL SELECTOROF(const void* p) {
  if (p == nullptr) return 0;
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  // The block with the nearest base at or below the address is the only candidate. With 100 bytes
  // at 1000, address 1050 is inside; 1100 is past the end and gives 0.
  auto it = t.byAddress.upper_bound(address);
  if (it == t.byAddress.begin()) return 0;
  --it;
  if (address >= it->first + t.blocks.Find(it->second)->size) return 0;
  return it->second;
}

std::uint32_t DosSizeSeg(SEL sel) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  const Block* b = t.blocks.Find(sel);
  return b == nullptr ? 0 : b->size;
}

void devodid::os::ReturnFreedHeap() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

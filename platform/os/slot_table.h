#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace devodid::pm {

// Values addressed by 32-bit handles: the slot index + 1 in the low 16 bits, the slot's
// generation count in the high 16, so a handle to a freed slot is refused even after the slot
// has been reused, and 0 is never a handle. It takes no lock: its owner's mutex guards it.
template <typename T>
class SlotTable {
 public:
  // Stores the value and returns its handle, or 0 when every slot is taken.
  std::uint32_t Add(T value) {
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= kMaxSlots) return 0;
      index = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    Slot& s = slots_[index];
    s.generation = static_cast<std::uint16_t>(s.generation + 1);
    if (s.generation == 0) s.generation = 1;
    s.used = true;
    s.value = std::move(value);
    return HandleOf(index);
  }

  // The value a live handle names, or nullptr.
  T* Find(std::uint32_t handle) {
    const std::uint32_t index = (handle & 0xFFFF) - 1;
    if (index >= slots_.size()) return nullptr;
    Slot& s = slots_[index];
    if (!s.used || s.generation != (handle >> 16)) return nullptr;
    return &s.value;
  }

  // Frees the slot a live handle names and hands back its value; nullopt for a dead handle.
  std::optional<T> Remove(std::uint32_t handle) {
    if (Find(handle) == nullptr) return std::nullopt;
    return Release((handle & 0xFFFF) - 1);
  }

  // Frees every slot whose value take(value) accepts; take may move the value out first.
  template <typename F>
  void RemoveIf(F&& take) {
    for (std::uint32_t index = 0; index < slots_.size(); ++index)
      if (slots_[index].used && take(slots_[index].value)) Release(index);
  }

 private:
  static constexpr std::size_t kMaxSlots = 0xFFFF;

  struct Slot {
    std::uint16_t generation = 0;
    bool used = false;
    T value{};
  };

  std::uint32_t HandleOf(std::uint32_t index) const {
    return (static_cast<std::uint32_t>(slots_[index].generation) << 16) | (index + 1);
  }

  T Release(std::uint32_t index) {
    Slot& s = slots_[index];
    s.used = false;
    free_.push_back(index);
    return std::exchange(s.value, T{});
  }

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

}  // namespace devodid::pm

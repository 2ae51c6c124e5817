#pragma once
// Typed blocks: one T in a block (AllocBlock) that passes with a message to its receiver. The
// sender's Block owns the block until it is handed over, and frees it when a hand-over fails;
// the receiver takes the value out with TakeBlock, which frees the block.
//
//   sender:    Block<double>(value).Send(hwndMemory, UM_MEM_STORE);
//   receiver:  if (std::optional<double> value = TakeBlock<double>(mp1)) ...

#include <cstddef>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/pm.h"
#include "shell/shell.h"

template <class T>
class Block {
  static_assert(sizeof(T) < 65536 && alignof(T) <= alignof(std::max_align_t),
                "a block is one segment, aligned as the heap aligns");
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  // A block holding value; empty (false) when memory runs out.
  explicit Block(T value) {
    if (void* p = AllocBlock(static_cast<USHORT>(sizeof(T)))) value_ = new (p) T(std::move(value));
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    if (value_ == nullptr) return;
    value_->~T();
    FreeBlock(value_);
  }

  explicit operator bool() const { return value_ != nullptr; }
  T* get() const { return value_; }

  // Sends the block; the receiver owns it from then on. A window that no longer exists is sent
  // nothing and the block is freed here. Returns the receiver's result, 0 when nothing was sent.
  MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp2 = 0) {
    if (value_ == nullptr || !WinIsWindow(WinQueryAnchorBlock(hwnd), hwnd)) return 0;
    return WinSendMsg(hwnd, msg, MPFROMP(Release()), mp2);
  }

  // Posts the block; the receiver owns it once the post is accepted. A refused post frees it here.
  BOOL Post(HWND hwnd, ULONG msg, MPARAM mp2 = 0) {
    if (value_ == nullptr || !WinPostMsg(hwnd, msg, MPFROMP(value_), mp2)) return FALSE;
    value_ = nullptr;
    return TRUE;
  }

  // The same for a worker thread's queue.
  BOOL PostQueue(HMQ hmq, ULONG msg, MPARAM mp2 = 0) {
    if (value_ == nullptr || !WinPostQueueMsg(hmq, msg, MPFROMP(value_), mp2)) return FALSE;
    value_ = nullptr;
    return TRUE;
  }

  // Hands the block over by other means (a message result, say); the caller owns it now.
  T* Release() { return std::exchange(value_, nullptr); }

 private:
  T* value_ = nullptr;
};

// The receiver's side: the value of the block that a message parameter (or result) carries,
// the block freed; nothing when it carries none.
template <class T>
std::optional<T> TakeBlock(MPARAM mp) {
  T* block = static_cast<T*>(PVOIDFROMMP(mp));
  if (block == nullptr) return std::nullopt;
  std::optional<T> value(std::move(*block));
  block->~T();
  FreeBlock(block);
  return value;
}

// A drop handler (WinSetDropHandler) for a posted message whose mp1 carries a block of T: frees
// the block of a message that was never delivered, as its receiver would have.
template <class T>
void DropBlock(const QMSG* pqmsg) {
  if (pqmsg != nullptr) TakeBlock<T>(pqmsg->mp1);
}

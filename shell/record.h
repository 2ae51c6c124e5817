#pragma once
// A window's own record, kept in its window word 0: made at WM_CREATE, freed at WM_DESTROY.
//
//   using Record = WindowRecord<TapeRecord>;
//   case WM_CREATE:  Record::Create(hwnd);  ...
//   case WM_SIZE:    if (TapeRecord* rec = Record::Get(hwnd)) ...
//   case WM_DESTROY: Record::Free(hwnd);

#include <utility>

#include "platform/pm.h"

template <class T>
struct WindowRecord {
  // Makes the record from args, keeps it in word 0 and returns it.
  template <class... Args>
  static T& Create(HWND hwnd, Args&&... args) {
    T* record = new T{std::forward<Args>(args)...};
    WinSetWindowPtr(hwnd, QWL_USER, record);
    return *record;
  }

  // The record; nullptr before WM_CREATE and after WM_DESTROY.
  static T* Get(HWND hwnd) { return static_cast<T*>(WinQueryWindowPtr(hwnd, QWL_USER)); }

  // Empties word 0 and frees the record; nothing happens when there is none.
  static void Free(HWND hwnd) {
    T* record = Get(hwnd);
    WinSetWindowPtr(hwnd, QWL_USER, nullptr);
    delete record;
  }
};

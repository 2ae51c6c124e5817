#pragma once

#include <gtest/gtest.h>

#include "graph/function.h"

// The definition of a function the test takes to be valid, over the given domain and zoom.
inline GraphSpec Definition(const char* typed, double start, double end, double by, double zoom) {
  GraphSpec def{};
  EXPECT_EQ(PrepareGraphFunction(typed, def), kFunctionOk) << typed;
  def.start = start;
  def.end = end;
  def.by = by;
  def.zoom = zoom;
  return def;
}

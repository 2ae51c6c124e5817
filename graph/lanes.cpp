/*
 * Builds one loop body twice, as portable code and, on x86, with AVX2, by including it under
 * different macros; callers pick a build through the functions at the end.
 */
#include "graph/lanes.h"

#include <cstdint>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LANES_X86 1
#else
#define LANES_X86 0
#endif

namespace lanes {
namespace {

#define LANES_NS portable
#define LANES_TARGET
#define LANES_AVX2 0
#include "graph/lanes_body.inc"
#undef LANES_NS
#undef LANES_TARGET
#undef LANES_AVX2

#if LANES_X86
#define LANES_NS avx2
// Lets these functions alone use AVX2 instructions, so on x86 Avx2Block may run only where HasAvx2
// is true.
#define LANES_TARGET __attribute__((target("avx2")))
#define LANES_AVX2 1
#include "graph/lanes_body.inc"
#undef LANES_NS
#undef LANES_TARGET
#undef LANES_AVX2
#endif

}  // namespace

void PortableBlock(const Program& program, const double* x, double* slots, double* y, int n) {
  portable::Block(program, x, slots, y, n);
}

void Avx2Block(const Program& program, const double* x, double* slots, double* y, int n) {
#if LANES_X86
  avx2::Block(program, x, slots, y, n);
#else
  portable::Block(program, x, slots, y, n);
#endif
}

bool HasAvx2() {
#if LANES_X86
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace lanes

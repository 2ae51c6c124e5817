// The interpreter once more, built without its step gate, in a namespace of its own, so that one
// benchmark run can hold a run of the product's interpreter against one that has no gate at all.
// The headers it includes come first, outside the namespace, so that its own includes add nothing.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "calc/format.h"
#include "library/characters.h"
#include "prog/program.h"

#define DEVODID_STEP_GATE 0
namespace without_gate {
#include "prog/interpreter.cpp"
}  // namespace without_gate

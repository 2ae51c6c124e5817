#pragma once

#include <string_view>

namespace reference {

// y = f(x) for a compiled form, exactly as the evaluator computed it before its decoded programs
// were fused and vectorised.
double EvaluateFunction(std::string_view form, double x);

}  // namespace reference

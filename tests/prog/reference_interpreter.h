#pragma once

#include "prog/program.h"

namespace reference {

// Runs the table exactly as the interpreter did before the registers a loop uses were held in
// locals: same results, output, registers and label buffer.
int RunProgram(const ProgTable& table, ProgRegisters& registers, ProgIO& io,
               LabelBuffer& label_buffer, const RunLimits* limits = nullptr);

}  // namespace reference

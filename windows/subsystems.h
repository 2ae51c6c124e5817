#pragma once
// The rows of every window subsystem, in the order start-up walks them (the list in
// windows/CMakeLists.txt, from which the build makes their table).

#include <span>

#include "shell/subsystem.h"

std::span<const Subsystem* const> WindowSubsystems();

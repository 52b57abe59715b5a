// A report on standard error when the process dies of a fault (segmentation fault, bus error,
// abort, illegal instruction, arithmetic fault): the signal and the faulting thread's stack, then
// the default action (the process ends with the same signal, and a core file where the system
// keeps them).
#pragma once

namespace runtime {

// Installs the report for the process; call once, early in main.
void InstallCrashReport();

}  // namespace runtime

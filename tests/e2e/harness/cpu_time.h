// Processor time of a running process, read from /proc, for the tests that measure how much the game uses.
#ifndef DUNECOIL_E2E_CPU_TIME_H
#define DUNECOIL_E2E_CPU_TIME_H

#include <sys/types.h>

// User and system time of every thread of the process so far, in
// seconds; -1 when it cannot be read.
double cpu_time_of(pid_t pid);

#endif

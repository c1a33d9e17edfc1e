#pragma once
// What a child process is doing right now, as the kernel reports it in
// /proc/<pid>/syscall: asleep in a call that waits for input to become
// readable, asleep in something else, or running.
#include <sys/types.h>

namespace qevnet::bench {

enum class ChildActivity { running, waiting_for_input, blocked_elsewhere, gone };

ChildActivity probe_child(pid_t pid);

// Peak resident set of a live process in KiB (VmHWM), 0 when unknown.
long peak_resident_kib(pid_t pid);

}  // namespace qevnet::bench

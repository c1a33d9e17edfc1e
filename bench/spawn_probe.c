/* Starts a measured program so that wait4's peak memory is the program's
 * own: a child's maxrss starts from the pages of the process it was forked
 * from, and is kept across exec, so a program forked from the big harness
 * would be charged the harness's copy. The harness execs this small static
 * program, which forks once more and execs PROGRAM in that child (whose
 * maxrss starts from this program's few pages only) and ends; the harness,
 * a subreaper, then inherits and reaps the child itself. Before its exec the
 * child writes its pid and the monotonic time to REPORT-FD, so that the
 * harness knows whom it watches and times from the program's own exec.
 * On a terminal the child takes it as its controlling terminal.
 * Usage: spawn_probe REPORT-FD PROGRAM [ARGUMENT...] */
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int report = atoi(argv[1]);
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child > 0) return 0;
  setsid();
  if (isatty(0)) ioctl(0, TIOCSCTTY, 0);
  fcntl(report, F_SETFD, FD_CLOEXEC);
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t said[3] = {getpid(), now.tv_sec, now.tv_nsec};
  if (write(report, said, sizeof said) != (ssize_t)sizeof said) _exit(126);
  execve(argv[2], argv + 2, environ);
  _exit(127);
}

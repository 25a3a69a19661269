// Runs one program and reports what the directory benchmark needs of it:
//   timed_run STDOUT_FILE PROGRAM [ARGUMENT...]
// prints "WALL_NANOSECONDS EXIT_STATUS PEAK_RSS_KIB CPU_NANOSECONDS" on its
// own standard output, the CPU time being user and system time together.
// The program's standard output goes to STDOUT_FILE, a file emptied first.
//
// A child's peak resident memory counts the memory of the process it was
// started from as well, so the benchmark starts programs from this small
// launcher (linked statically where it can be) rather than from its own
// interpreter, whose size would hide the converter's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s STDOUT_FILE PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, argv[1],
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  timespec start{};
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = 0;
  const int error = posix_spawn(&child, argv[2], &actions, nullptr, argv + 2, environ);
  if (error != 0) {
    std::fprintf(stderr, "timed_run: cannot start %s\n", argv[2]);
    return 1;
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 1;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const long long nanoseconds =
      (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const long long cpu_nanoseconds =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000LL +
      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
  std::printf("%lld %d %ld %lld\n", nanoseconds, exit_status, usage.ru_maxrss,
              cpu_nanoseconds);
  return 0;
}

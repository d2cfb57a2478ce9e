// Runs a command with its standard output sent to a file and prints its
// wall time in seconds and its peak resident set in KiB.
//
//   timeit [-s STATUS] [-i INPUT] OUTPUT COMMAND [ARG...]
//
// With -i, standard input is the file INPUT.  An exit status other than 0
// (or STATUS, such as 1 for a --check that found files to change) counts as
// a failure.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  int allowed = 0;
  const char *input = nullptr;
  while (argc > 2 && (std::string(argv[1]) == "-s" || std::string(argv[1]) == "-i")) {
    if (argv[1][1] == 's')
      allowed = atoi(argv[2]);
    else
      input = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: timeit OUTPUT COMMAND [ARG...]\n");
    return 2;
  }
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    if (input) {
      int in = open(input, O_RDONLY);
      if (in < 0 || dup2(in, STDIN_FILENO) < 0) _exit(126);
    }
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 2;
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != allowed)) {
    fprintf(stderr, "timeit: %s failed\n", argv[2]);
    return 1;
  }
  double wall = static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  printf("%.6f %ld\n", wall, usage.ru_maxrss);
  return 0;
}

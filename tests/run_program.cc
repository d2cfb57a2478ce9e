#include "run_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void child(const std::vector<std::string> &args, const RunOptions &options, int in, int out, int err) {
  dup2(in, STDIN_FILENO);
  if (!options.stdout_path.empty()) {
    int fd = open(options.stdout_path.c_str(), O_WRONLY);
    if (fd < 0) _exit(126);
    dup2(fd, STDOUT_FILENO);
  } else {
    dup2(out, STDOUT_FILENO);
  }
  dup2(err, STDERR_FILENO);
  signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  if (options.address_space_limit > 0) {
    rlimit limit{static_cast<rlim_t>(options.address_space_limit), static_cast<rlim_t>(options.address_space_limit)};
    setrlimit(RLIMIT_AS, &limit);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
  }
  if (options.file_size_limit > 0) {
    rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  signal(SIGXFSZ, options.ignore_sigxfsz ? SIG_IGN : SIG_DFL);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  std::vector<char *> argv;
  for (const std::string &w : options.wrapper) argv.push_back(const_cast<char *>(w.c_str()));
  static std::string name = RENUMBER_NOTES;
  argv.push_back(name.data());
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

Outcome run_program(const std::vector<std::string> &args, const RunOptions &options) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) abort();
  // The test writes into the child's input and must not die if it has gone.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) child(args, options, in[0], out[1], err[1]);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (options.close_stdout_reader) {
    close(out[0]);
    out[0] = -1;
  }
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  Outcome run;
  size_t written = 0;
  int input = in[1];
  if (options.input.empty() && !options.keep_input_open) {
    close(input);
    input = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  char buf[65536];
  bool hook_done = !options.while_running;
  while (out[0] >= 0 || err[0] >= 0) {
    if (!hook_done) hook_done = options.while_running(pid);
    pollfd fds[3];
    int n = 0;
    if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
    if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
    if (input >= 0 && written < options.input.size()) fds[n++] = {input, POLLOUT, 0};
    if (n == 0) break;
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, static_cast<nfds_t>(n), hook_done ? 100 : 2) < 0 && errno != EINTR) abort();
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == input) {
        ssize_t w = write(input, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 && errno != EAGAIN) written = options.input.size();
        if (written == options.input.size() && !options.keep_input_open) {
          close(input);
          input = -1;
        }
        continue;
      }
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string &sink = fds[i].fd == out[0] ? run.out : run.err;
      if (r > 0) {
        sink.append(buf, static_cast<size_t>(r));
      } else {
        close(fds[i].fd);
        (fds[i].fd == out[0] ? out[0] : err[0]) = -1;
      }
    }
    // With standard output elsewhere, the end of stderr says little: wait
    // for the process itself.
    if (out[0] < 0 && err[0] < 0) break;
  }
  int wstatus = 0;
  while (true) {
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      kill(pid, SIGKILL);
    }
    usleep(1000);
  }
  if (input >= 0) close(input);
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  return run;
}

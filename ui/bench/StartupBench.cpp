// Start-up to the first drawn window: quarn-eval against a minimal Qt main window (startup_minimal_window), each
// started as a child process offscreen with QUARN_EXIT_AFTER_FIRST_PAINT=1, timed from the spawn to its exit,
// which comes right after its first paint. Two cases: a fresh HOME for every start (no settings, no folders: the
// first start), and one HOME with a remembered port and the folders of an earlier start. HOME and the XDG
// folders point into temporary folders, so the user's own settings are never read or touched. The programs take
// turns, after one unmeasured start each per case; several --eval programs (a build from before a change and one
// from after it) take turns with the others, so that the load of a shared machine falls on each alike. Per case
// and program: the median and 90th percentile, the ratio of its median to the minimal window's, and the median
// of its CPU time (user and system, all its threads).
// Usage: startup_bench [--runs N] [--minimal PROGRAM] [--eval PROGRAM]...   (N default 21)
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/testing/BenchSizes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quarn::base::Ms;
using quarn::base::Percentile;

// A start that takes longer than this has not reached its first paint.
constexpr int kTimeoutMs = 30000;

fs::path NewFolder() {
  std::string name = (fs::temp_directory_path() / "quarn-startup-XXXXXX").string();
  if (!mkdtemp(name.data())) {
    std::perror("startup_bench: mkdtemp");
    std::exit(1);
  }
  return name;
}

// The bench's own environment with HOME and the per-user folders moved to home.
std::vector<std::string> EnvironmentFor(const fs::path& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    for (const char* moved : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_STATE_HOME=",
                              "QT_QPA_PLATFORM=", "QUARN_EXIT_AFTER_FIRST_PAINT="}) {
      if (text.starts_with(moved)) goto skip;
    }
    env.push_back(text);
  skip:;
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
  env.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
  env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
  env.push_back("XDG_STATE_HOME=" + (home / ".local/state").string());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("QUARN_EXIT_AFTER_FIRST_PAINT=1");
  return env;
}

struct StartTimes {
  double wall;  // from the spawn to the exit
  double cpu;   // user and system time of all its threads, which a loaded machine disturbs less
};

// One start of program, which must end by itself with status 0.
StartTimes TimeStart(const std::string& program, const fs::path& home) {
  std::vector<std::string> env = EnvironmentFor(home);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const Clock::time_point begin = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "startup_bench: %s: %s\n", program.c_str(), std::strerror(spawned));
    std::exit(1);
  }
  // Through syscall: glibc 2.36 declares pidfd_open without C linkage.
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd exited{fd, POLLIN, 0};
  if (fd < 0 || poll(&exited, 1, kTimeoutMs) != 1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::fprintf(stderr, "startup_bench: %s did not end within %d ms of its start\n", program.c_str(), kTimeoutMs);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const Clock::time_point end = Clock::now();
  close(fd);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "startup_bench: %s ended with status %d\n", program.c_str(), status);
    std::exit(1);
  }
  const auto cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return {Ms(end - begin), std::chrono::duration<double, std::milli>(cpu).count()};
}

struct Program {
  std::string name;
  std::string path;
  std::vector<double> times;
  std::vector<double> cpu;
};

// fresh: every start in a HOME of its own that is removed after it.
void RunCase(const char* name, bool fresh, int runs, std::vector<Program>& programs) {
  const fs::path kept = fresh ? fs::path() : NewFolder();
  if (!fresh) {
    fs::create_directories(kept / ".config/ZOV");
    std::ofstream(kept / ".config/ZOV/WENLO.conf") << "[General]\nPort=3\n";
  }
  for (int run = -1; run < runs; ++run) {
    for (Program& program : programs) {
      const fs::path home = fresh ? NewFolder() : kept;
      const StartTimes start = TimeStart(program.path, home);
      if (run >= 0) {
        program.times.push_back(start.wall);
        program.cpu.push_back(start.cpu);
      }
      if (fresh) fs::remove_all(home);
    }
  }
  if (!fresh) fs::remove_all(kept);
  const double minimal = Percentile(programs[0].times, 0.5);
  for (const Program& program : programs) {
    const double median = Percentile(program.times, 0.5);
    std::printf("%-18s %-22s %8.1f %8.1f %8.2f %8.1f\n", name, program.name.c_str(), median,
                Percentile(program.times, 0.9), median / minimal, Percentile(program.cpu, 0.5));
  }
  for (Program& program : programs) {
    program.times.clear();
    program.cpu.clear();
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  int runs = 21;
  std::vector<Program> programs{{"minimal window", QUARN_MINIMAL_WINDOW, {}, {}}};
  std::vector<std::string> evals;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 < argc && arg == "--runs" && std::atoi(argv[i + 1]) > 0) {
      runs = std::atoi(argv[++i]);
    } else if (i + 1 < argc && arg == "--eval") {
      evals.push_back(argv[++i]);
    } else if (i + 1 < argc && arg == "--minimal") {
      programs[0].path = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--minimal PROGRAM] [--eval PROGRAM]...\n", argv[0]);
      return 2;
    }
  }
  if (evals.empty()) evals.push_back(QUARN_EVAL_PROGRAM);
  for (const std::string& path : evals) programs.push_back({fs::path(path).filename().string(), path, {}, {}});
  std::printf("%d starts each, offscreen, spawn to exit after the first paint (ms)\n", runs);
  std::printf("%-18s %-22s %8s %8s %8s %8s\n", "case", "program", "median", "p90", "ratio", "cpu");
  RunCase("fresh HOME", true, runs, programs);
  RunCase("remembered port", false, runs, programs);
  return 0;
}

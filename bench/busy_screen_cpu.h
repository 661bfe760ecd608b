#pragma once
// The CPU time a process has used, in all and per thread name, read from /proc.

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace vesk_bench::busy_screen {

// User plus system time of a /proc stat file, in seconds; 0 when it cannot be read.
inline double stat_cpu_seconds(const std::filesystem::path& stat_file) {
  std::ifstream in(stat_file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0.0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct CpuSample {
  double process = 0.0;  // every thread the process ever had, ended ones included
  std::map<pid_t, std::pair<std::string, double>> threads;  // live threads: name and seconds
};

inline CpuSample sample_cpu(pid_t pid) {
  namespace fs = std::filesystem;
  CpuSample sample;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  sample.process = stat_cpu_seconds(proc / "stat");
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    sample.threads[static_cast<pid_t>(std::stol(task.path().filename().string()))] = {
        name, stat_cpu_seconds(task.path() / "stat")};
  }
  return sample;
}

// Seconds used between two samples, by thread name; the time of threads that ended in between
// (the socket's connection threads) under "ended threads".
inline std::map<std::string, double> cpu_by_thread(const CpuSample& before, const CpuSample& after) {
  std::map<std::string, double> out;
  double live = 0.0;
  for (const auto& [tid, entry] : after.threads) {
    const auto earlier = before.threads.find(tid);
    const double used = entry.second - (earlier == before.threads.end() ? 0.0 : earlier->second.second);
    out[entry.first] += used;
    live += used;
  }
  out["ended threads"] = (after.process - before.process) - live;
  return out;
}

}  // namespace vesk_bench::busy_screen

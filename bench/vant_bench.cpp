// Benchmark of whole runs that also guards their results.
//
// Each scenario is one run of the real program with fixed options and a
// fixed seed. The benchmark runs it a few times and reports, per scenario:
// simulated slots per second and station-slots per second (from the "sim"
// stopwatch, which times the slotted loop alone), the wall time of the whole
// process, its peak resident memory, and a 64-bit FNV-1a digest of its
// standard output (the report with station rows and the idle-run
// distribution), and the loop's nanoseconds per attempt (a frame or a
// collision: on an ideal channel the cost of one contention cycle, start-up
// slots included). A change meant only for speed must leave every digest as
// it is; `--check FILE` compares them with a recorded list and exits with
// code 1 on any difference. Times never fail anything.
//
//   vant_bench [--vant PATH] [--runs N] [--only SUBSTRING] [--record FILE]
//              [--check FILE] [OPTION=VALUE ...]
//
// Trailing OPTION=VALUE pairs are appended to every scenario (for example
// ffwd=0 to time the slot-by-slot loop); they must not change results.
//
//   vant_bench --startup [--vant PATH] [--runs N] [--baseline PATH]
//              [OPTION=VALUE ...]
//
// times process start instead: a one-slot run (`steps=1`, or the given
// options) against starting the baseline program (/bin/true), the two in
// turn, N pairs (default 400) after a few warm-up pairs. It prints the
// median wall time of each from fork to reaped exit and the median of the
// pairwise ratios, which holds when the machine's speed drifts. Scripts
// call the program thousands of times on short runs, so this ratio is what
// they pay beyond the simulation itself.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Scenario {
  const char* name;
  const char* args;
};

// Every scenario also gets seed=1 debug=2 pdf_nodes=1 pdf_idle=1.
const Scenario kScenarios[] = {
    {"ideal-6M-nn1", "nn=1 time=100"},
    {"ideal-6M-nn5", "nn=5 time=100"},
    {"ideal-6M-nn20", "nn=20 time=100"},
    {"ideal-6M-nn100", "nn=100 time=20"},
    // Many stations: the cost of a contention cycle should barely grow with
    // them. nn=10000 keeps its time short
    // and a window wider than the stations: with the default one hundreds
    // of them collide in every busy slot, which costs the reference loop a
    // pass over every station per transmitter and slot.
    {"ideal-6M-nn1000", "nn=1000 time=1"},
    {"ideal-6M-nn10000", "nn=10000 cw_min=16384 stage_max=0 time=0.1"},
    {"ideal-54M-nn1", "B=54000000 nn=1 time=20"},
    {"ideal-54M-nn5", "B=54000000 nn=5 time=20"},
    {"ideal-54M-nn20", "B=54000000 nn=20 time=20"},
    {"ideal-54M-nn100", "B=54000000 nn=100 time=5"},
    {"rayleigh-6M-nn5", "rssi_typ=2 rssi_avg=-75 nn=5 time=20"},
    {"rayleigh-6M-nn20", "rssi_typ=2 rssi_avg=-75 nn=20 time=20"},
    {"rayleigh-54M-nn20", "rssi_typ=2 rssi_avg=-75 B=54000000 nn=20 time=10"},
    // Fading at many stations: half a million pair draws before the first
    // slot, and a redraw of a row and column per new attempt.
    {"rayleigh-6M-nn1000", "rssi_typ=2 rssi_avg=-75 nn=1000 time=0.2"},
    {"hidden-6M-nn10", "topology=0:1:2:3:4,5:6:7:8:9,4:5 time=20"},
    {"hidden-54M-nn10", "topology=0:1:2:3:4,5:6:7:8:9,4:5 B=54000000 time=10"},
    {"rtscts-6M-nn5", "basic=0 nn=5 time=100"},
    {"rtscts-54M-nn20", "basic=0 B=54000000 nn=20 time=20"},
    {"noack-nn5", "L=20 nn=5 time=20"},
    {"noack-nn20", "L=20 nn=20 time=20"},
    {"noack-nn1000", "L=20 nn=1000 time=1"},
    {"peer-54M-nn50", "B=54000000 DATA=12000 offset_cw=0 nn=50 time=110"},
    // Traffic below saturation, so that the digests guard the arrivals, the
    // queues and the jumps over empty stretches: 20 stations on an ideal
    // channel each offered about 15 % and 90 % of their saturated rate
    // (458.8 frames/s in all at these options), with the sojourn times'
    // distribution.
    {"load-light-6M-nn20", "nn=20 load=3.5 time=20 pdf_sojourn=1"},
    {"load-near-6M-nn20", "nn=20 load=20.5 time=20 pdf_sojourn=1"},
    // Loads that the engines beyond the fast slot loop play: 1,000 stations
    // offered about 50 % and 150 % of the 0.125 frames/s each carries
    // saturated, Rayleigh fading at about 90 % of its 3.9 frames/s, and the
    // hidden-node pair of groups with unequal periodic loads (about 70 % and
    // 35 % of its 5.6 frames/s).
    {"load-half-6M-nn1000", "nn=1000 load=0.0625 time=2 pdf_sojourn=1"},
    {"load-over-6M-nn1000", "nn=1000 load=0.19 time=2"},
    {"load-rayleigh-6M-nn20", "rssi_typ=2 rssi_avg=-75 nn=20 load=3.5 time=20 pdf_sojourn=1"},
    {"load-hidden-6M-nn10",
     "topology=0:1:2:3:4,5:6:7:8:9,4:5 loads=0-4:4,5-9:2 arrivals=1 time=20"},
};

const char* const kCommonArgs = "seed=1 debug=2 pdf_nodes=1 pdf_idle=1";

struct RunOutcome {
  bool ok = false;
  std::string out;
  std::string err;
  double wall_seconds = 0.0;
  long peak_kib = 0;
};

// Seconds on the monotonic clock, which no clock adjustment moves during a
// timed run.
double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// In a forked child, after its descriptors are in place: becomes
// `program args`, or exits with code 127 when it cannot be started.
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// Reads one descriptor to its end.
void Drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

RunOutcome RunOnce(const std::string& vant, const std::vector<std::string>& args) {
  RunOutcome outcome;
  // Standard error goes to a temporary file so that the two pipes cannot
  // block each other.
  char err_path[] = "/tmp/vant_bench_err_XXXXXX";
  const int err_fd = mkstemp(err_path);
  int out_pipe[2];
  if (err_fd < 0 || pipe(out_pipe) != 0) return outcome;
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_fd, 2);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_fd);
    Exec(vant, args);
  }
  close(out_pipe[1]);
  Drain(out_pipe[0], outcome.out);
  close(out_pipe[0]);
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  outcome.wall_seconds = Now() - start;
  outcome.peak_kib = usage.ru_maxrss;
  lseek(err_fd, 0, SEEK_SET);
  Drain(err_fd, outcome.err);
  close(err_fd);
  unlink(err_path);
  outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The value of column `name` in the last header/row pair of the report.
double ReportColumn(const std::string& out, const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  if (lines.size() < 2) return 0.0;
  std::vector<std::string> header, row;
  std::istringstream h(lines[lines.size() - 2]), r(lines.back());
  std::string cell;
  while (std::getline(h, cell, ',')) header.push_back(cell.substr(cell.find_first_not_of(' ')));
  while (std::getline(r, cell, ',')) row.push_back(cell);
  for (size_t i = 0; i < header.size() && i < row.size(); ++i) {
    if (header[i] == name) return std::atof(row[i].c_str());
  }
  return 0.0;
}

// The seconds of the "# sim" line on standard error.
double SimSeconds(const std::string& err) {
  const size_t at = err.find("# sim ");
  return at == std::string::npos ? 0.0 : std::atof(err.c_str() + at + 6);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return 0.0;
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::map<std::string, std::string> ReadDigests(const std::string& path) {
  std::map<std::string, std::string> digests;
  std::ifstream in(path);
  std::string name, digest;
  while (in >> name >> digest) {
    if (!name.empty() && name[0] == '#') {
      std::string rest;
      std::getline(in, rest);
      continue;
    }
    digests[name] = digest;
  }
  return digests;
}

// Wall seconds from fork to the reaped exit of `program args`, its output
// thrown away; a negative value when it could not run or failed.
double TimeStart(const std::string& program, const std::vector<std::string>& args) {
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    close(null_fd);
    Exec(program, args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

int StartupBench(const std::string& vant, const std::string& baseline, int pairs,
                 std::vector<std::string> args) {
  if (args.empty()) args.push_back("steps=1");
  std::vector<double> a, b, ratio;
  const int warmup = 20;
  for (int i = 0; i < warmup + pairs; ++i) {
    const double ta = TimeStart(vant, args);
    const double tb = TimeStart(baseline, {});
    if (ta < 0 || tb < 0) {
      std::fprintf(stderr, "Error: %s failed\n", ta < 0 ? vant.c_str() : baseline.c_str());
      return 2;
    }
    if (i < warmup) continue;
    a.push_back(ta);
    b.push_back(tb);
    ratio.push_back(ta / tb);
  }
  std::string joined;
  for (const std::string& arg : args) joined += " " + arg;
  std::printf("start-up, %d pairs in turn, wall time from fork to exit:\n", pairs);
  std::printf("  %s%s: median %.1f us\n", vant.c_str(), joined.c_str(), Median(a) * 1e6);
  std::printf("  %s: median %.1f us\n", baseline.c_str(), Median(b) * 1e6);
  std::sort(ratio.begin(), ratio.end());
  std::printf("  ratio per pair: median %.3f (quartiles %.3f to %.3f)\n", Median(ratio),
              ratio[ratio.size() / 4], ratio[ratio.size() * 3 / 4]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string vant = "./build/vant";
  int runs = 0;  // 0: the default of the mode
  bool startup = false;
  std::string baseline = "/bin/true";
  std::string only, record, check;
  std::vector<std::string> extra;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "Error: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--vant") {
      vant = value();
    } else if (arg == "--runs") {
      runs = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--only") {
      only = value();
    } else if (arg == "--record") {
      record = value();
    } else if (arg == "--check") {
      check = value();
    } else if (arg == "--startup") {
      startup = true;
    } else if (arg == "--baseline") {
      baseline = value();
    } else if (arg.find('=') != std::string::npos) {
      extra.push_back(arg);
    } else {
      std::fprintf(stderr, "Error: unknown argument '%s'\n", arg.c_str());
      return 2;
    }
  }
  if (runs == 0) runs = startup ? 400 : 5;
  if (startup) return StartupBench(vant, baseline, runs, extra);

  const std::map<std::string, std::string> expected =
      check.empty() ? std::map<std::string, std::string>() : ReadDigests(check);
  std::FILE* record_file = nullptr;
  if (!record.empty()) {
    record_file = std::fopen(record.c_str(), "w");
    if (record_file == nullptr) {
      std::fprintf(stderr, "Error: cannot write '%s'\n", record.c_str());
      return 2;
    }
    std::fprintf(record_file, "# scenario FNV-1a-64 of the report (seed=1)\n");
  }

  std::printf(
      "| scenario | slots | Mslots/s | Mstation-slots/s | loop s | ns/attempt | wall s | peak MB | "
      "digest |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
  int mismatches = 0;
  for (const Scenario& scenario : kScenarios) {
    if (!only.empty() && std::string(scenario.name).find(only) == std::string::npos) continue;
    std::vector<std::string> args = Split(scenario.args);
    for (const std::string& common : Split(kCommonArgs)) args.push_back(common);
    for (const std::string& arg : extra) args.insert(args.begin(), arg);
    std::vector<double> loop, wall;
    long peak = 0;
    std::string digest;
    bool stable = true;
    double slots = 0.0, stations = 0.0, attempts = 0.0;
    for (int r = 0; r < runs; ++r) {
      const RunOutcome run = RunOnce(vant, args);
      if (!run.ok) {
        std::fprintf(stderr, "Error: scenario %s failed:\n%s", scenario.name, run.err.c_str());
        return 2;
      }
      char text[32];
      std::snprintf(text, sizeof text, "%016" PRIx64, Fnv1a(run.out));
      if (r == 0) digest = text;
      stable = stable && digest == text;
      loop.push_back(SimSeconds(run.err));
      wall.push_back(run.wall_seconds);
      peak = std::max(peak, run.peak_kib);
      slots = ReportColumn(run.out, "steps");
      stations = ReportColumn(run.out, "nn");
      attempts = ReportColumn(run.out, "attempts");
    }
    const double seconds = Median(loop);
    const double rate = seconds > 0.0 ? slots / seconds : 0.0;
    std::string mark;
    if (!stable) {
      mark = " UNSTABLE";
      ++mismatches;
    }
    if (!check.empty()) {
      const auto found = expected.find(scenario.name);
      if (found == expected.end()) {
        mark += " (not recorded)";
      } else if (found->second != digest) {
        mark += " MISMATCH (recorded " + found->second + ")";
        ++mismatches;
      } else {
        mark += " ok";
      }
    }
    const double per_attempt = attempts > 0.0 ? seconds * 1e9 / attempts : 0.0;
    std::printf("| %s | %.0f | %.2f | %.1f | %.4f | %.0f | %.4f | %.1f | %s%s |\n", scenario.name,
                slots, rate * 1e-6, rate * stations * 1e-6, seconds, per_attempt, Median(wall),
                static_cast<double>(peak) / 1024.0, digest.c_str(), mark.c_str());
    std::fflush(stdout);
    if (record_file != nullptr) std::fprintf(record_file, "%s %s\n", scenario.name, digest.c_str());
  }
  if (record_file != nullptr) std::fclose(record_file);
  if (mismatches > 0) {
    std::fprintf(stderr, "%d scenario(s) changed their results\n", mismatches);
    return 1;
  }
  return 0;
}

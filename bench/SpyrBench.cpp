// Each generation measured beside the floor it cannot go below, in one run,
// followed by the ratios:
//   Execute                / floor (unavoidable sin/cos pairs + stores)  <= 1.5
//   PluginExecHQ2, typical / (file floor + Execute of the same settings)  <= 1.3
//   settings reader        >= 300 MB/s, 10 MB within 12x the 1 MB time
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/ARSet.h"
#include "geometry/Execute.h"
#include "geometry/Pi.h"
#include "settings/DecimalSeparator.h"
#include "settings/RegLoad.h"
#include "settings/SettingsFile.h"
#include "settings/ShapeSettings.h"
#include "spyr.h"

namespace {

using spyr::kPi;

SpyrPassRecord& Record() {
    static const std::unique_ptr<SpyrPassRecord> record(new SpyrPassRecord());
    return *record;
}

std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/spyr-bench-" + std::to_string(::getpid()) +
           "-" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// --- Execute and its floor ---------------------------------------------------

void BM_Execute(benchmark::State& state) {
    spyr::ShapeSettingsRecord settings{};
    spyr::SetDefaultSettings(settings);
    settings.CoilAR = static_cast<std::int32_t>(state.range(0));
    settings.ShapeNum = static_cast<std::int32_t>(state.range(1));
    settings.ShapeCrystallized = state.range(2) != 0;
    SpyrPassRecord& record = Record();
    for (auto _ : state) {
        spyr::ShapeSettings = settings;
        spyr::Execute(record);
        benchmark::ClobberMemory();
    }
}

// One sin/cos pair per profile point and per row, at the angles a default
// coil uses (their cost depends on the argument), and a store per point.
void BM_ExecuteFloor(benchmark::State& state) {
    std::int32_t nu, nv;
    spyr::ARSet(static_cast<std::int32_t>(state.range(0)), nu, nv);
    SpyrPassRecord& record = Record();
    double px[SPYR_GRID_MAX], py[SPYR_GRID_MAX], rc[SPYR_GRID_MAX], rs[SPYR_GRID_MAX];
    double step = 2 * kPi * 4 / (nv > 5 ? nv - 5 : 1);  // four turns over the body
    benchmark::DoNotOptimize(step);
    for (auto _ : state) {
        for (int i = 0; i < nu; ++i) {
            const double t = 2 * kPi * i / (nu - 1);
            px[i] = std::sin(t);
            py[i] = std::cos(t);
        }
        for (int v = 0; v < nv; ++v) {
            rc[v] = std::cos(step * v);
            rs[v] = std::sin(step * v);
        }
        for (int u = 0; u < nu; ++u) {
            SpyrDbl3D* column = record.Grid[u];
            for (int v = 0; v < nv; ++v) column[v] = {rc[v] * px[u], rs[v] * px[u], py[u]};
        }
        benchmark::ClobberMemory();
    }
}

void ExecuteArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"CoilAR", "ShapeNum", "Crystal"});
    for (int coilAR = 0; coilAR <= 6; ++coilAR) {
        for (int shape : {0, 6}) {
            for (int crystal : {0, 1}) {
                if (shape == 0 && crystal == 1) continue;  // no such thing for a circle
                b->Args({coilAR, shape, crystal});
            }
        }
    }
}
// The fastest repetition, shown beside the median.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Execute)->Apply(ExecuteArgs)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ExecuteFloor)->ArgName("CoilAR")->DenseRange(0, 6)->ComputeStatistics("min", Fastest);

// --- The whole call on a typical settings file, and its floor -----------------

const std::string& TypicalFile() {
    static const std::string path = [] {
        std::ifstream in(SPYR_TYPICAL_SETTINGS, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string p = TempPath("typical.ini");
        WriteFile(p, bytes);
        return p;
    }();
    return path;
}

void BM_PluginExecTypical(benchmark::State& state) {
    void* lib = ::dlopen(SPYR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    const auto exec = lib != nullptr ? reinterpret_cast<PluginExecHQ2Fn>(::dlsym(lib, "PluginExecHQ2")) : nullptr;
    if (exec == nullptr) {
        state.SkipWithError("cannot load the plug-in");
        return;
    }
    const std::string& path = TypicalFile();
    std::vector<SpyrChar16> units(path.begin(), path.end());
    units.push_back(0);
    const SpyrChar16* p = units.data();
    for (auto _ : state) {
        exec(&p, &Record());
        benchmark::ClobberMemory();
    }
}

// Execute alone on the settings the typical file gives.
void BM_ExecuteTypical(benchmark::State& state) {
    const std::string& path = TypicalFile();
    (void)spyr::RegLoad(path.c_str());
    const spyr::ShapeSettingsRecord settings = spyr::ShapeSettings;
    for (auto _ : state) {
        spyr::ShapeSettings = settings;
        spyr::Execute(Record());
        benchmark::ClobberMemory();
    }
}

// Opening, locking, reading and closing that file, and nothing else.
void BM_FileFloor(benchmark::State& state) {
    const std::string& path = TypicalFile();
    char buf[4096];
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        ::fstat(fd, &st);
#ifdef F_OFD_SETLK
        struct flock fl = {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        ::fcntl(fd, F_OFD_SETLK, &fl);
#else
        ::flock(fd, LOCK_SH | LOCK_NB);
#endif
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        ::close(fd);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_PluginExecTypical)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ExecuteTypical)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FileFloor)->ComputeStatistics("min", Fastest);

// --- The settings reader on large files --------------------------------------

// Long comment runs, many sections and keys, the real section in the middle.
std::string LargeSettings(std::size_t size) {
    std::string text;
    text.reserve(size + 256);
    const std::string comment = "; " + std::string(118, 'c') + "\n";
    unsigned n = 0;
    while (text.size() < size) {
        if (n % 50 == 0) text += "[Section" + std::to_string(n) + "]\r\n";
        if (n % 7 == 0) {
            for (int k = 0; k < 20; ++k) text += comment;
        }
        text += "Key" + std::to_string(n) + " = value " + std::to_string(n * 31) + "\n";
        if (n == 1000) text += "[Setup]\nTotalCoils=55\nWidthTop=30\nCoilAR=4\n";
        ++n;
    }
    return text;
}

void BM_Reader(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
    const std::string path = TempPath(("large-" + std::to_string(state.range(0)) + ".ini").c_str());
    WriteFile(path, LargeSettings(size));
    for (auto _ : state) {
        spyr::FileBytes bytes;
        if (spyr::ReadSettingsFile(path.c_str(), bytes) != spyr::FileStatus::Read) state.SkipWithError("cannot read");
        spyr::ShapeSettingsRecord s{};
        spyr::SetDefaultSettings(s);
        spyr::ApplySettingsFile(bytes.view(), spyr::LocaleDecimalSeparator(), s);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
    ::unlink(path.c_str());
}
BENCHMARK(BM_Reader)->ArgName("MB")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

// --- Ratios -------------------------------------------------------------------

// Keeps the median and the fastest real time of every benchmark (the only
// one when there are no repetitions).
class TimesReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median, fastest;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const double ns = r.real_accumulated_time / static_cast<double>(r.iterations) * 1e9;
            if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) {
                median[r.run_name.str()] = fastest[r.run_name.str()] = ns;
            } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                median[r.run_name.str()] = ns;
            } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min") {
                fastest[r.run_name.str()] = ns;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// A target is judged on the medians; the fastest repetitions' ratio is shown
// beside it as a sense of the spread.
bool PrintRatio(const std::string& what, double fastest, double median, double limit, bool atMost) {
    const bool ok = atMost ? median <= limit : median >= limit;
    std::printf("  %-48s %9.2f %9.2f   %s %-5g %s\n", what.c_str(), median, fastest, atMost ? "<=" : ">=", limit,
                ok ? "ok" : "MISSED");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (char* a : args) repetitionsGiven |= std::string(a).rfind("--benchmark_repetitions", 0) == 0;
    // Repetitions in random order, so that a slow spell of a shared machine
    // falls on a benchmark and its floor alike.
    char reps[] = "--benchmark_repetitions=7";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!repetitionsGiven) {
        args.push_back(reps);
        args.push_back(aggregates);
        args.push_back(interleave);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& f = reporter.fastest;
    auto& m = reporter.median;
    auto has = [&](const std::string& k) { return f.count(k) != 0 && m.count(k) != 0; };

    std::printf("\nRatios (this run)                                   median   fastest   target\n");
    bool all = true;
    for (int ar = 0; ar <= 6; ++ar) {
        const std::string floor = "BM_ExecuteFloor/CoilAR:" + std::to_string(ar);
        if (!has(floor)) continue;
        for (const char* shape : {"ShapeNum:0/Crystal:0", "ShapeNum:6/Crystal:0", "ShapeNum:6/Crystal:1"}) {
            const std::string exec = "BM_Execute/CoilAR:" + std::to_string(ar) + "/" + shape;
            if (!has(exec)) continue;
            all &= PrintRatio("Execute " + std::to_string(ar) + " " + shape + " / floor", f[exec] / f[floor],
                              m[exec] / m[floor], 1.5, true);
        }
    }
    const std::string call = "BM_PluginExecTypical", exec = "BM_ExecuteTypical", file = "BM_FileFloor";
    if (has(call) && has(exec) && has(file)) {
        all &= PrintRatio("PluginExecHQ2 typical / (file floor + Execute)", f[call] / (f[file] + f[exec]),
                          m[call] / (m[file] + m[exec]), 1.3, true);
    }
    const std::string one = "BM_Reader/MB:1", ten = "BM_Reader/MB:10";
    if (has(one) && has(ten)) {
        all &= PrintRatio("reader, 1 MB file, MB/s", 1e9 / f[one], 1e9 / m[one], 300, false);
        all &= PrintRatio("reader, 10 MB file, MB/s", 10e9 / f[ten], 10e9 / m[ten], 300, false);
        all &= PrintRatio("reader, 10 MB time / 1 MB time", f[ten] / f[one], m[ten] / m[one], 12, true);
    }
    std::printf("%s\n", all ? "all targets met" : "some targets missed");
    ::unlink(TypicalFile().c_str());
    benchmark::Shutdown();
    return 0;
}

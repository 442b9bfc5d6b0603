// Each generation measured beside the floor it cannot go below, in one run,
// followed by the ratios:
//   Execute                / floor (unavoidable sin/cos pairs + stores)  <= 1.5
//   PluginExecHQ2, typical / (file floor + Execute of the same settings)  <= 1.1
//   PluginExecHQ2, null path / Execute on the defaults                    <= 1.1
//   settings reader        >= 1000 MB/s, 10 MB within 12x the 1 MB time
// and the faces that cross counted on grids up to 257 x 257, in time per
// face, so that its growth shows (no target).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

#include "capi/spyr_mesh.h"
#include "geometry/ARSet.h"
#include "geometry/Execute.h"
#include "geometry/Pi.h"
#include "mesh/Mesh.h"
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

// The folder for the benchmark's files: a RAM file system where the machine
// has one, so that a slow disk does not hide what the reader costs.
const std::string& TempDir() {
    static const std::string dir = [] {
        struct statfs fs;
        if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0) {
            return std::string("/dev/shm");
        }
        const char* env = std::getenv("TMPDIR");
        return std::string(env != nullptr && *env != 0 ? env : "/tmp");
    }();
    return dir;
}

// What the folder is, for the table.
std::string FileSystemName(const std::string& dir) {
    struct statfs fs;
    if (::statfs(dir.c_str(), &fs) != 0) return "unknown";
    switch (fs.f_type) {
        case TMPFS_MAGIC: return "tmpfs";
        case EXT4_SUPER_MAGIC: return "ext4";
        case OVERLAYFS_SUPER_MAGIC: return "overlayfs";
        case XFS_SUPER_MAGIC: return "xfs";
        case BTRFS_SUPER_MAGIC: return "btrfs";
        default: {
            char hex[32];
            std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(fs.f_type));
            return hex;
        }
    }
}

std::string TempPath(const char* name) { return TempDir() + "/spyr-bench-" + std::to_string(::getpid()) + "-" + name; }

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

PluginExecHQ2Fn LoadExec() {
    static void* lib = ::dlopen(SPYR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    return lib != nullptr ? reinterpret_cast<PluginExecHQ2Fn>(::dlsym(lib, "PluginExecHQ2")) : nullptr;
}

void BM_PluginExecTypical(benchmark::State& state) {
    const PluginExecHQ2Fn exec = LoadExec();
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

// Every system call the contract asks of a call on that file, and nothing
// else: open, fstat, the shared locks (open-file-description lock and flock:
// the families Linux keeps apart), one read that comes up short, close.
void BM_FileFloor(benchmark::State& state) {
    const std::string& path = TypicalFile();
    char buf[4096];
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st;
        ::fstat(fd, &st);
        struct flock fl = {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        ::fcntl(fd, F_OFD_SETLK, &fl);
        ::flock(fd, LOCK_SH | LOCK_NB);
        benchmark::DoNotOptimize(::read(fd, buf, static_cast<std::size_t>(st.st_size) + 1));
        ::close(fd);
        benchmark::DoNotOptimize(buf);
    }
}

// The whole call with a null path (the defaults), beside Execute on them.
void BM_PluginExecDefaults(benchmark::State& state) {
    const PluginExecHQ2Fn exec = LoadExec();
    if (exec == nullptr) {
        state.SkipWithError("cannot load the plug-in");
        return;
    }
    const SpyrChar16* p = nullptr;
    for (auto _ : state) {
        exec(&p, &Record());
        benchmark::ClobberMemory();
    }
}

void BM_ExecuteDefaults(benchmark::State& state) {
    spyr::ShapeSettingsRecord settings{};
    spyr::SetDefaultSettings(settings);
    for (auto _ : state) {
        spyr::ShapeSettings = settings;
        spyr::Execute(Record());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_PluginExecTypical)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ExecuteTypical)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FileFloor)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PluginExecDefaults)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ExecuteDefaults)->ComputeStatistics("min", Fastest);

// --- The settings reader on large files --------------------------------------

// Long comment runs, many sections and keys, and the real section last, so
// that the reader walks every line.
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
        ++n;
    }
    return text + "[Setup]\nTotalCoils=55\nWidthTop=30\nCoilAR=4\n";
}

// The whole reading of a large file: open, lock, read, decode, scan, parse.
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

// The reader's own work on bytes already in memory: decoding, the line walk
// and the look-ups, without the kernel's copy of the file.
void BM_ReaderInMemory(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
    const std::string text = LargeSettings(size);
    for (auto _ : state) {
        spyr::ShapeSettingsRecord s{};
        spyr::SetDefaultSettings(s);
        spyr::ApplySettingsFile(text, spyr::LocaleDecimalSeparator(), s);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_ReaderInMemory)
    ->ArgName("MB")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

// --- The faces that cross ------------------------------------------------------

// A closed tube swept along four turns of a helix of radius 1, as the plug-in
// lays out its grid: the first and last rows the helix's ends, where the tube
// closes, the last profile point the first again. Apart, a wire of 0.4 at a
// pitch of 0.5; through, 0.6 at 0.4, so that consecutive turns pass through
// each other.
void SweepTube(int nu, int nv, bool through, SpyrPassRecord& r) {
    const double turns = 4, wire = through ? 0.3 : 0.2, pitch = through ? 0.4 : 0.5;
    r.SurfaceKind = SPYR_SURFACE_KIND_CAPPED;
    r.ProfileCount = nu;
    r.RowCount = nv;
    for (int v = 0; v < nv; ++v) {
        const int body = std::min(std::max(v - 1, 0), nv - 3);
        const double s = static_cast<double>(body) / (nv - 3), angle = 2 * kPi * turns * s;
        const double radius = v == 0 || v == nv - 1 ? 0 : wire;
        for (int u = 0; u + 1 < nu; ++u) {
            const double phi = 2 * kPi * u / (nu - 1), out = 1 + radius * std::cos(phi);
            r.Grid[u][v] = {out * std::cos(angle), out * std::sin(angle), -pitch * turns * s + radius * std::sin(phi)};
        }
        r.Grid[nu - 1][v] = r.Grid[0][v];
    }
}

void CountCrossingsOf(benchmark::State& state, const spyr_mesh::Mesh& mesh) {
    std::size_t crossings = 0;
    for (auto _ : state) {
        crossings = spyr_mesh::CountCrossings(mesh);
        benchmark::DoNotOptimize(crossings);
    }
    const double faces = static_cast<double>(mesh.triangles.size());
    state.counters["faces"] = faces;
    state.counters["crossings"] = static_cast<double>(crossings);
    state.counters["per_face"] =
        benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CrossingsTube(benchmark::State& state) {
    SweepTube(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0, Record());
    CountCrossingsOf(state, spyr_mesh::BuildMesh(Record()));
}

// The plug-in's own coil on the defaults (33 x 33, 1,984 triangles).
void BM_CrossingsDefaults(benchmark::State& state) {
    spyr::SetDefaultSettings(spyr::ShapeSettings);
    spyr::Execute(Record());
    CountCrossingsOf(state, spyr_mesh::BuildMesh(Record()));
}

void CrossingsArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"nu", "nv", "through"});
    for (int n : {17, 33, 65, 129, 257}) b->Args({n, n, 0});
    b->Args({257, 17, 0});
    for (int n : {65, 257}) b->Args({n, n, 1});
    b->Args({257, 17, 1});
}

BENCHMARK(BM_CrossingsDefaults)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CrossingsTube)->Apply(CrossingsArgs)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

// --- A generation's host work -------------------------------------------------

// The settings of a generation: the defaults at a resolution, or with
// TotalCoils=2000 (7 turns and more a row at most resolutions).
std::string GenerationSettings(std::int64_t coilAR, std::int64_t turns) {
    std::string text = "[Setup]\nCoilAR=" + std::to_string(coilAR) + "\n";
    if (turns != 0) text += "TotalCoils=" + std::to_string(turns) + "\n";
    return text;
}

// Everything a host of the C interface gets from one generation: the
// settings read, the plug-in's private copy and its call, the record
// checked, the weld, the orientation, the facts, every check (the faces
// that cross, the floats' loss), positions, indices, UVs and the facts'
// JSON.
void Generation(benchmark::State& state, PluginExecHQ2Fn exec, const std::string& text, double scale) {
    if (exec == nullptr) {
        state.SkipWithError("cannot load the plug-in");
        return;
    }
    std::size_t triangles = 0;
    for (auto _ : state) {
        spyr_error* error = nullptr;
        spyr_coil* coil = spyr_coil_generate_text(exec, text.data(), text.size(), scale, &error);
        if (coil == nullptr) {
            state.SkipWithError(spyr_error_message(error));
            spyr_error_free(error);
            return;
        }
        std::size_t n = 0;
        benchmark::DoNotOptimize(spyr_coil_facts(coil));
        benchmark::DoNotOptimize(spyr_coil_positions(coil, &n));
        benchmark::DoNotOptimize(spyr_coil_indices(coil, &n));
        triangles = n / 3;
        benchmark::DoNotOptimize(spyr_coil_uvs(coil, &n));
        spyr_coil_free(coil);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_Generation(benchmark::State& state) {
    Generation(state, LoadExec(), GenerationSettings(state.range(0), state.range(1)),
               static_cast<double>(state.range(2)));
}

// The plug-in alone on a file of the same settings: the generation itself.
void BM_GenerationPlugin(benchmark::State& state) {
    const PluginExecHQ2Fn exec = LoadExec();
    if (exec == nullptr) {
        state.SkipWithError("cannot load the plug-in");
        return;
    }
    const std::string path = TempPath(
        ("generation-" + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1)) + ".ini").c_str());
    WriteFile(path, GenerationSettings(state.range(0), state.range(1)));
    std::vector<SpyrChar16> units(path.begin(), path.end());
    units.push_back(0);
    const SpyrChar16* p = units.data();
    for (auto _ : state) {
        exec(&p, &Record());
        benchmark::ClobberMemory();
    }
    ::unlink(path.c_str());
}

void GenerationArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"CoilAR", "turns", "scale"});
    for (int coilAR = 0; coilAR <= 6; ++coilAR) {
        for (int turns : {0, 2000}) {
            for (int scale : {0, 10}) b->Args({coilAR, turns, scale});
        }
    }
}

void PluginArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"CoilAR", "turns"});
    for (int coilAR = 0; coilAR <= 6; ++coilAR) {
        for (int turns : {0, 2000}) b->Args({coilAR, turns});
    }
}

BENCHMARK(BM_Generation)->Apply(GenerationArgs)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_GenerationPlugin)->Apply(PluginArgs)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

// A test plug-in: whatever its settings, it writes the closed tube
// SweepTube made last, copied from that grid, so that the call costs what
// writing the record costs.
SpyrPassRecord& SweptRecord() {
    static const std::unique_ptr<SpyrPassRecord> record(new SpyrPassRecord());
    return *record;
}

void SPYR_CALL SweptTubePlugin(const SpyrChar16* const* /*path*/, SpyrPassRecord* record) {
    const SpyrPassRecord& swept = SweptRecord();
    record->SurfaceKind = swept.SurfaceKind;
    record->ProfileCount = swept.ProfileCount;
    record->RowCount = swept.RowCount;
    for (int u = 0; u < swept.ProfileCount; ++u) {
        std::copy(swept.Grid[u], swept.Grid[u] + swept.RowCount, record->Grid[u]);
    }
}

// The whole host work on the test plug-in's tubes, per face.
void BM_GenerationTube(benchmark::State& state) {
    SweepTube(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0, SweptRecord());
    Generation(state, SweptTubePlugin, "", 0);
    const double faces = state.counters["triangles"];
    state.counters["faces"] = faces;
    state.counters["per_face"] =
        benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GenerationTube)->Apply(CrossingsArgs)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

// --- Ratios -------------------------------------------------------------------

// Keeps the median and the fastest real time of every benchmark (the only
// one when there are no repetitions).
class TimesReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median, fastest, faces;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const double ns = r.real_accumulated_time / static_cast<double>(r.iterations) * 1e9;
            const auto counted = r.counters.find("faces");
            if (counted != r.counters.end()) faces[r.run_name.str()] = counted->second.value;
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
                          m[call] / (m[file] + m[exec]), 1.1, true);
    }
    const std::string callNull = "BM_PluginExecDefaults", execDefaults = "BM_ExecuteDefaults";
    if (has(callNull) && has(execDefaults)) {
        all &= PrintRatio("PluginExecHQ2 null path / Execute on the defaults", f[callNull] / f[execDefaults],
                          m[callNull] / m[execDefaults], 1.1, true);
    }
    const std::string one = "BM_Reader/MB:1", ten = "BM_Reader/MB:10";
    if (has(one) && has(ten)) {
        all &= PrintRatio("reader, 1 MB file, MB/s", 1e9 / f[one], 1e9 / m[one], 1000, false);
        all &= PrintRatio("reader, 10 MB file, MB/s", 10e9 / f[ten], 10e9 / m[ten], 1000, false);
        // Shown, not judged: beside the reader's own work it holds the
        // kernel's copy of the file, which leaves the cache at 10 MB.
        std::printf("  %-48s %9.2f %9.2f   (with the kernel's copy)\n", "reader, 10 MB time / 1 MB time",
                    m[ten] / m[one], f[ten] / f[one]);
    }
    const std::string oneMem = "BM_ReaderInMemory/MB:1", tenMem = "BM_ReaderInMemory/MB:10";
    if (has(oneMem) && has(tenMem)) {
        all &= PrintRatio("reader in memory, 10 MB time / 1 MB time", f[tenMem] / f[oneMem], m[tenMem] / m[oneMem], 12,
                          true);
    }
    bool hostHeader = false;
    for (int ar = 0; ar <= 6; ++ar) {
        for (const int turns : {0, 2000}) {
            const std::string plugin =
                "BM_GenerationPlugin/CoilAR:" + std::to_string(ar) + "/turns:" + std::to_string(turns);
            for (const int scale : {0, 10}) {
                const std::string whole = "BM_Generation/CoilAR:" + std::to_string(ar) +
                                          "/turns:" + std::to_string(turns) + "/scale:" + std::to_string(scale);
                if (!has(whole) || !has(plugin)) continue;
                if (!hostHeader) {
                    std::printf("\nA generation through the C interface, us (this run, medians)\n");
                    std::printf("  %-34s %10s %10s %10s %8s   target\n", "", "generation", "plug-in", "host work",
                                "ratio");
                    hostHeader = true;
                }
                const double host = (m[whole] - m[plugin]) / 1e3;
                const bool ok = host <= 500;
                all &= ok;
                char what[64];
                std::snprintf(what, sizeof what, "CoilAR %d, %s, %s", ar, turns != 0 ? "2000 turns" : "defaults",
                              scale != 0 ? "scale 10" : "no scale");
                std::printf("  %-34s %10.1f %10.1f %10.1f %8.1f   host work <= 500 %s\n", what, m[whole] / 1e3,
                            m[plugin] / 1e3, host, m[whole] / m[plugin], ok ? "ok" : "MISSED");
            }
        }
    }
    if (!reporter.faces.empty()) {
        std::printf("\nFaces that cross, time per face (this run)           median   fastest   faces\n");
        // Smallest first, so that the growth reads down the column.
        std::vector<std::pair<double, std::string>> bySize;
        for (const auto& [name, count] : reporter.faces) {
            if (has(name) && count > 0) bySize.emplace_back(count, name);
        }
        std::sort(bySize.begin(), bySize.end());
        for (const auto& [count, name] : bySize) {
            std::printf("  %-48s %7.1f ns %7.1f ns %7.0f\n", name.c_str(), m[name] / count, f[name] / count, count);
        }
    }
    std::printf("files on %s (%s)\n", TempDir().c_str(), FileSystemName(TempDir()).c_str());
    std::printf("%s\n", all ? "all targets met" : "some targets missed");
    ::unlink(TypicalFile().c_str());
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// trkplay's costs: listing a disc (against cd-info), and the background player's CPU per minute of music.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sndfile.h>

#include "bench/timing.h"
#include "tests/trkplay/image.h"
#include "trkplay/src/sdl_library.h"

using namespace trkplay::test;

namespace {

// A fresh private folder for one benchmark's discs and state (the tests' TempDir reports to
// GoogleTest, which a benchmark does not run).
std::string makeTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trkplay-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

void removeTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

int runProgram(const char* program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<std::string> a = args;
        std::vector<char*> argv{const_cast<char*>(program)};
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int runTrkplay(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    return runProgram(TRKPLAY_BIN, args, env);
}

// A private state folder inside dir, so that a benchmark never meets the user's player.
std::string stateIn(const std::string& dir) {
    std::string state = dir + "/state";
    mkdir(state.c_str(), 0700);
    return state;
}

ImageLayout fiveTracks(int secondsEach) {
    ImageLayout s;
    s.catalog = "5012345678900";
    s.title = "Bench";
    for (int i = 0; i < 5; ++i) s.tracks.push_back({true, 75 * secondsEach, i == 2 ? 75 : 0, "Song", "Band"});
    return s;
}

void BM_Index(benchmark::State& state) {
    std::string dir = makeTempDir();
    std::map<std::string, std::string> env = {{"TRKPLAY_STATE_DIR", stateIn(dir)},
                                              {"TRKPLAY_DEVICE", writeImage(dir, "disc", fiveTracks(4))}};
    for (auto _ : state)
        if (runTrkplay({"index"}, env) != 0) state.SkipWithError("trkplay index failed");
    removeTree(dir);
}
BENCHMARK(BM_Index)->Unit(benchmark::kMillisecond);

// trkplay index against cd-info on the demo disc, in turns within the same run, so that
// both see the same machine: rounds of runs of each, the ratio of their medians a round.
// The goal is a ratio of at most 1.3: listing a disc must not cost much more than the
// tool that only lists it.
void BM_IndexAgainstCdInfo(benchmark::State& state) {
    if (access(CD_INFO, X_OK) != 0) {
        state.SkipWithError("cd-info is not installed (Debian's libcdio-utils)");
        return;
    }
    constexpr int ROUNDS = 7;
    constexpr int RUNS = 40;  // of each program a round, in turn
    std::string dir = makeTempDir();
    std::map<std::string, std::string> env = {{"TRKPLAY_STATE_DIR", stateIn(dir)},
                                              {"TRKPLAY_DEVICE", TRKPLAY_DEMO_CUE}};
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios, trkplayMs, cdInfoMs;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            std::vector<double> ours, theirs;
            for (int run = 0; run < RUNS; ++run) {
                auto t0 = Clock::now();
                int a = runTrkplay({"index"}, env);
                auto t1 = Clock::now();
                int b = runProgram(CD_INFO, {"--no-device-info", "--cue-file", TRKPLAY_DEMO_CUE}, {});
                auto t2 = Clock::now();
                if (a != 0 || b != 0) {
                    state.SkipWithError("trkplay index or cd-info failed");
                    removeTree(dir);
                    return;
                }
                ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                theirs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            }
            trkplayMs.push_back(bench::medianOf(ours));
            cdInfoMs.push_back(bench::medianOf(theirs));
            ratios.push_back(trkplayMs.back() / cdInfoMs.back());
        }
    }
    removeTree(dir);
    bench::reportSpread(state, "trkplay_ms", trkplayMs);
    bench::reportSpread(state, "cd_info_ms", cdInfoMs);
    bench::reportSpread(state, "ratio", ratios);
    state.counters["ratio_goal"] = 1.3;
    bench::reportLoad(state);
}
BENCHMARK(BM_IndexAgainstCdInfo)->Iterations(1)->Unit(benchmark::kMillisecond);

pid_t playerPid(const std::string& runtime) {
    std::ifstream f(runtime + "/state/player.lock");
    pid_t pid = 0;
    f >> pid;
    return pid;
}

// CPU time of every thread of a process, in nanoseconds.
double cpuNs(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) return -1;
    double total = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream s(tasks + "/" + e->d_name + "/schedstat");
        double ns = 0;
        if (s >> ns) total += ns;
    }
    closedir(d);
    return total;
}

// Plays in real time and reads the player's CPU time over a stretch of the
// music, after its start-up. Arg: 0 = SDL disk driver, 1 = dummy driver.
void BM_PlayerCpuPerMinute(benchmark::State& state) {
    const char* driver = state.range(0) == 0 ? "disk" : "dummy";
    const auto stretch = std::chrono::seconds(6);
    std::string dir = makeTempDir();
    std::map<std::string, std::string> env = {{"TRKPLAY_STATE_DIR", stateIn(dir)},
                                              {"SDL_AUDIODRIVER", driver},
                                              {"SDL_DISKAUDIOFILE", "/dev/null"},
                                              {"TRKPLAY_DEVICE", writeImage(dir, "disc", fiveTracks(20))}};
    double cpu = 0, music = 0;
    for (auto _ : state) {
        if (runTrkplay({"all"}, env) != 0) {
            state.SkipWithError("trkplay all failed");
            break;
        }
        pid_t pid = playerPid(dir);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // past start-up and the first fill
        double before = cpuNs(pid);
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(stretch);
        double after = cpuNs(pid);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        runTrkplay({"stop"}, env);
        if (before < 0 || after < 0) {
            state.SkipWithError("cannot read the player's CPU time");
            break;
        }
        cpu += (after - before) / 1e9;
        music += secs;
        state.SetIterationTime(secs);
    }
    if (music > 0) {
        state.counters["cpuMsPerMusicMin"] = cpu / music * 60.0 * 1000.0;
        state.counters["corePercent"] = cpu / music * 100.0;
    }
    removeTree(dir);
}
BENCHMARK(BM_PlayerCpuPerMinute)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// How long `trkplay N` takes to return with the music playing.
void BM_PlayStart(benchmark::State& state) {
    std::string dir = makeTempDir();
    std::map<std::string, std::string> env = {{"TRKPLAY_STATE_DIR", stateIn(dir)},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"TRKPLAY_DEVICE", writeImage(dir, "disc", fiveTracks(20))}};
    for (auto _ : state) {
        if (runTrkplay({"1"}, env) != 0) state.SkipWithError("trkplay 1 failed");
        state.PauseTiming();
        runTrkplay({"stop"}, env);
        state.ResumeTiming();
    }
    removeTree(dir);
}
BENCHMARK(BM_PlayStart)->Iterations(5)->Unit(benchmark::kMillisecond);

// How long `trkplay stop` takes to end a playing player.
void BM_StopLatency(benchmark::State& state) {
    std::string dir = makeTempDir();
    std::map<std::string, std::string> env = {{"TRKPLAY_STATE_DIR", stateIn(dir)},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"TRKPLAY_DEVICE", writeImage(dir, "disc", fiveTracks(20))}};
    for (auto _ : state) {
        state.PauseTiming();
        runTrkplay({"1"}, env);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state.ResumeTiming();
        runTrkplay({"stop"}, env);
    }
    removeTree(dir);
}
BENCHMARK(BM_StopLatency)->Iterations(5)->Unit(benchmark::kMillisecond);

// SDL's own open and close of the sound output, as the player opens it, in a fresh
// process each time (SDL loaded first, not timed): the reference for a play's start
// and a stop. Both times in ms, or negative when SDL cannot open an output.
std::pair<double, double> sdlOpenAndClose(const std::map<std::string, std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, -1};
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        double times[2] = {-1, -1};
        try {
            const trkplay::SdlLibrary& sdl = trkplay::sdl();
            sdl.logSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
            using Clock = std::chrono::steady_clock;
            auto t0 = Clock::now();
            SDL_AudioSpec want{}, have{};
            want.freq = 44100;
            want.format = AUDIO_S16LSB;
            want.channels = 2;
            want.samples = 1024;
            SDL_AudioDeviceID dev = 0;
            if (sdl.initSubSystem(SDL_INIT_AUDIO) == 0) dev = sdl.openAudioDevice(nullptr, 0, &want, &have, 0);
            auto t1 = Clock::now();
            if (dev != 0) {
                sdl.pauseAudioDevice(dev, 0);
                sdl.closeAudioDevice(dev);
                sdl.quitSubSystem(SDL_INIT_AUDIO);
                auto t2 = Clock::now();
                times[0] = std::chrono::duration<double, std::milli>(t1 - t0).count();
                times[1] = std::chrono::duration<double, std::milli>(t2 - t1).count();
            }
        } catch (const std::exception&) {
        }
        if (write(fds[1], times, sizeof times) != static_cast<ssize_t>(sizeof times)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double times[2] = {-1, -1};
    if (read(fds[0], times, sizeof times) != static_cast<ssize_t>(sizeof times)) times[0] = times[1] = -1;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return {times[0], times[1]};
}

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), {});
    std::size_t paren = s.rfind(')');
    return paren != std::string::npos && paren + 2 < s.size() && s[paren + 2] != 'Z';
}

struct Spread {
    double min, median, max;
};
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

double loadAverage() {
    std::ifstream f("/proc/loadavg");
    double load = -1;
    f >> load;
    return load;
}

// `trkplay 1` returning (the music sure to play) and `trkplay stop` returning (the music
// silent and the player gone from the state), each against SDL's own open and close of
// the same output in the same round. Goals: at most 0.5 and 0.3. Arg: 0 = SDL's disk
// driver, 1 = the dummy driver.
void BM_PlayAndStopAgainstSdl(benchmark::State& state) {
    const char* driver = state.range(0) == 0 ? "disk" : "dummy";
    std::string dir = makeTempDir();
    std::map<std::string, std::string> env = {{"TRKPLAY_STATE_DIR", stateIn(dir)},
                                              {"SDL_AUDIODRIVER", driver},
                                              {"SDL_DISKAUDIOFILE", "/dev/null"},
                                              {"TRKPLAY_DEVICE", writeImage(dir, "disc", fiveTracks(20))}};
    using Clock = std::chrono::steady_clock;
    std::vector<double> playRatio, stopRatio, playMs, stopMs, sdlMs;
    const double loadBefore = loadAverage();
    for (auto _ : state) {
        auto [openMs, closeMs] = sdlOpenAndClose(env);
        auto t0 = Clock::now();
        int played = runTrkplay({"1"}, env);
        auto t1 = Clock::now();
        const pid_t player = playerPid(dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // playing, past its first reads
        auto t2 = Clock::now();
        int stopped = runTrkplay({"stop"}, env);
        auto t3 = Clock::now();
        if (openMs < 0 || played != 0 || stopped != 0) {
            state.SkipWithError("SDL, trkplay 1 or trkplay stop failed");
            break;
        }
        // The player may still be closing its output: the next round waits for it to end.
        for (int i = 0; i < 1000 && player > 0 && alive(player); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        double reference = openMs + closeMs;
        double p = std::chrono::duration<double, std::milli>(t1 - t0).count();
        double q = std::chrono::duration<double, std::milli>(t3 - t2).count();
        playMs.push_back(p);
        stopMs.push_back(q);
        sdlMs.push_back(reference);
        playRatio.push_back(p / reference);
        stopRatio.push_back(q / reference);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    removeTree(dir);
    if (playRatio.empty()) return;
    Spread pr = spread(playRatio), sr = spread(stopRatio), sdl = spread(sdlMs), pm = spread(playMs),
           sm = spread(stopMs);
    state.counters["playRatio"] = pr.median;
    state.counters["stopRatio"] = sr.median;
    state.counters["sdlMs"] = sdl.median;
    std::fprintf(stderr,
                 "%s driver, %zu rounds, load %.2f then %.2f\n"
                 "  SDL open+close  ms   min %6.2f  median %6.2f  max %6.2f\n"
                 "  trkplay 1       ms   min %6.2f  median %6.2f  max %6.2f\n"
                 "  trkplay stop    ms   min %6.2f  median %6.2f  max %6.2f\n"
                 "  trkplay 1 / SDL      min %6.2f  median %6.2f  max %6.2f   (goal <= 0.5)\n"
                 "  trkplay stop / SDL   min %6.2f  median %6.2f  max %6.2f   (goal <= 0.3)\n",
                 driver, playRatio.size(), loadBefore, loadAverage(), sdl.min, sdl.median, sdl.max, pm.min, pm.median,
                 pm.max, sm.min, sm.median, sm.max, pr.min, pr.median, pr.max, sr.min, sr.median, sr.max);
}
BENCHMARK(BM_PlayAndStopAgainstSdl)->Arg(0)->Arg(1)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// A sheet of `tracks` one-second tracks: one FLAC file each, or (for cd-info) one BIN.
std::string writeSheet(const std::string& dir, int tracks, bool flac) {
    std::string sheet = flac ? "" : "FILE \"disc.bin\" BINARY\n";
    std::vector<std::uint8_t> all;
    for (int i = 0; i < tracks; ++i) {
        char num[32], at[32];
        std::snprintf(num, sizeof num, "%02d", i + 1);
        std::snprintf(at, sizeof at, "%02d:%02d:00", i / 60, i % 60);
        std::vector<std::uint8_t> pcm = imageBytes(i * 75, (i + 1) * 75);
        if (flac) {
            std::string name = std::string("track") + num + ".flac";
            writeAudioFile(dir + "/" + name, SF_FORMAT_FLAC, pcm);
            sheet += "FILE \"" + name + "\" WAVE\n  TRACK " + num + " AUDIO\n    TITLE \"Song " + num +
                     "\"\n    INDEX 01 00:00:00\n";
        } else {
            all.insert(all.end(), pcm.begin(), pcm.end());
            sheet +=
                std::string("  TRACK ") + num + " AUDIO\n    TITLE \"Song " + num + "\"\n    INDEX 01 " + at + "\n";
        }
    }
    if (!flac)
        std::ofstream(dir + "/disc.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size()));
    std::string path = dir + (flac ? "/flac.cue" : "/disc.cue");
    std::ofstream(path) << sheet;
    return path;
}

// trkplay index against cd-info on the same run of the machine, taken in turns, as the
// track count grows. Arg 0: the demo disc, for both (goal: a ratio of at most 1.3).
// Arg N: trkplay on a sheet of N FLAC files, cd-info on an N-track BIN (goal: the ratio
// does not grow with N).
void BM_IndexSheetsAgainstCdInfo(benchmark::State& state) {
    if (access(CD_INFO, X_OK) != 0) {
        state.SkipWithError("cd-info (libcdio-utils) is not installed");
        return;
    }
    std::string dir = makeTempDir();
    int tracks = static_cast<int>(state.range(0));
    std::string ours = tracks == 0 ? TRKPLAY_DEMO_CUE : writeSheet(dir, tracks, true);
    std::string theirs = tracks == 0 ? TRKPLAY_DEMO_CUE : writeSheet(dir, tracks, false);
    std::map<std::string, std::string> env = {{"TRKPLAY_STATE_DIR", stateIn(dir)}, {"TRKPLAY_DEVICE", ours}};
    double oursNs = 0, theirsNs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (runTrkplay({"index"}, env) != 0) state.SkipWithError("trkplay index failed");
        auto t1 = std::chrono::steady_clock::now();
        if (runProgram(CD_INFO, {"--no-device-info", "--cue-file", theirs}, {}) != 0)
            state.SkipWithError("cd-info failed");
        auto t2 = std::chrono::steady_clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        theirsNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["trkplayMs"] = oursNs / n / 1e6;
    state.counters["cdInfoMs"] = theirsNs / n / 1e6;
    state.counters["ratio"] = oursNs / theirsNs;  // goal on the demo disc: at most 1.3
    removeTree(dir);
}
BENCHMARK(BM_IndexSheetsAgainstCdInfo)
    ->Arg(0)
    ->Arg(5)
    ->Arg(25)
    ->Arg(99)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

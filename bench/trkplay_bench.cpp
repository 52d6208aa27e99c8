// SPDX-License-Identifier: GPL-3.0-or-later
// trkplay's costs: listing a disc (against cd-info), and the background player's CPU per minute of music.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include "tests/trkplay/image.h"

using namespace trkplay::test;

namespace {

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

// trkplay index against cd-info on the demo disc, in turns within the same run, so
// that both see the same machine. The goal is a ratio of at most 2: listing a disc
// must not cost much more than the tool that only lists it.
void BM_IndexAgainstCdInfo(benchmark::State& state) {
    if (access(CD_INFO, X_OK) != 0) {
        state.SkipWithError("cd-info is not installed (Debian's libcdio-utils)");
        return;
    }
    std::string dir = makeTempDir();
    std::map<std::string, std::string> env = {{"TRKPLAY_STATE_DIR", stateIn(dir)},
                                              {"TRKPLAY_DEVICE", TRKPLAY_DEMO_CUE}};
    using Clock = std::chrono::steady_clock;
    // The best of many runs of each: the least disturbed by the rest of the machine.
    Clock::duration bestTrkplay = Clock::duration::max(), bestCdInfo = Clock::duration::max();
    for (auto _ : state) {
        auto t0 = Clock::now();
        int a = runTrkplay({"index"}, env);
        auto t1 = Clock::now();
        int b = runProgram(CD_INFO, {"--no-device-info", "--cue-file", TRKPLAY_DEMO_CUE}, {});
        auto t2 = Clock::now();
        if (a != 0 || b != 0) {
            state.SkipWithError("trkplay index or cd-info failed");
            break;
        }
        bestTrkplay = std::min(bestTrkplay, t1 - t0);
        bestCdInfo = std::min(bestCdInfo, t2 - t1);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    removeTree(dir);
    if (bestCdInfo == Clock::duration::max()) return;
    double trkplayMs = std::chrono::duration<double, std::milli>(bestTrkplay).count();
    double cdInfoMs = std::chrono::duration<double, std::milli>(bestCdInfo).count();
    state.counters["trkplayMs"] = trkplayMs;
    state.counters["cdInfoMs"] = cdInfoMs;
    state.counters["ratio"] = trkplayMs / cdInfoMs;
}
BENCHMARK(BM_IndexAgainstCdInfo)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// A sheet of `tracks` one-second tracks: one FLAC file each, or (for cd-info) one BIN.
std::string writeSheet(const std::string& dir, int tracks, bool flac) {
    std::string sheet = flac ? "" : "FILE \"disc.bin\" BINARY\n";
    std::vector<uint8_t> all;
    for (int i = 0; i < tracks; ++i) {
        char num[32], at[32];
        std::snprintf(num, sizeof num, "%02d", i + 1);
        std::snprintf(at, sizeof at, "%02d:%02d:00", i / 60, i % 60);
        std::vector<uint8_t> pcm = imageBytes(i * 75, (i + 1) * 75);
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
// track count grows. Arg 0: the demo disc, for both (goal: a ratio of at most 2).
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
    state.counters["ratio"] = oursNs / theirsNs;  // goal on the demo disc: at most 2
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

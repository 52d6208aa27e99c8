// SPDX-License-Identifier: GPL-3.0-or-later
// cli_test.cpp: trkplay as the front end runs it, a separate program with its output captured.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "tests/support/program.h"
#include "tests/trkplay/image.h"
#include "tests/trkplay/process.h"

using namespace trkplay::test;
using namespace std::chrono_literals;

namespace {

using Result = RunResult;

// Who runs trkplay, and in what surroundings.
struct As {
    std::optional<uid_t> uid;  // another user (its group has the same number); needs root
    std::string run;           // a folder bound over /run in a private mount namespace; needs root
    std::string cwd;
    std::string out;   // standard output: a file to write to instead of the pipe, or "closed"
    rlim_t files = 0;  // a limit on open descriptors (ulimit -n), if not 0
};

// Sets up what `as` changes in the child's own process before it takes on the user (the
// mount namespace needs root); false if that failed.
bool prepare(const As& as) {
    if (!as.run.empty()) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(as.run.c_str(), "/run", nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return false;
    }
    if (as.files != 0) {
        const rlimit limit{as.files, as.files};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    }
    if (as.out == "closed") close(1);
    else if (!as.out.empty()) {
        int fd = ::open(as.out.c_str(), O_WRONLY);
        if (fd < 0 || dup2(fd, 1) != 1) return false;
    }
    return true;
}

// The trkplay the tests run. Other users must be able to start it, and the build tree may
// sit in a folder only root can enter (mktemp -d makes one), so as root the tests run a copy
// of it in a folder of their own that everyone may enter.
const std::string& trkplayProgram() {
    static const std::string path = [] {
        if (geteuid() != 0) return std::string(TRKPLAY_BIN);
        char folder[] = "/tmp/trkplay-tests-XXXXXX";
        if (!mkdtemp(folder) || chmod(folder, 0755) != 0) throw std::runtime_error("no folder for trkplay");
        const std::string copy = std::string(folder) + "/trkplay";
        std::filesystem::copy_file(TRKPLAY_BIN, copy);
        chmod(copy.c_str(), 0755);
        static const std::string removeAtExit = folder;
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        return copy;
    }();
    return path;
}

// Runs trkplay with extra environment ("<unset>" removes a variable), as `as` says.
Result run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
           std::chrono::milliseconds deadline = 20s, const As& as = {}) {
    support::RunOptions options = runOptions(env, deadline);
    options.user = as.uid;
    options.directory = as.cwd;
    options.inChild = [&as] { return prepare(as); };
    return resultOf(support::run(trkplayProgram(), args, options));
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t nl = s.find('\n', start);
        if (nl == std::string::npos) nl = s.size();
        v.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return v;
}

// Wrapped lines joined again, as they were said.
std::string joined(const std::string& text) {
    std::string all;
    for (const std::string& l : lines(text)) all += (all.empty() ? "" : " ") + l;
    return all;
}

// Nothing that would move a terminal's cursor. (Into a pipe a line is as long as it is;
// on a terminal it fits: LinesAreCutOnlyOnATerminal.)
void expectScreenSafe(const std::string& text) {
    for (const auto& l : lines(text)) {
        for (char c : l) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "non-printable in: " << l;
    }
}

// Columns a UTF-8 line takes (each character one).
std::size_t textColumns(const std::string& line) {
    std::size_t n = 0;
    for (unsigned char c : line) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), {});
    if (s.empty()) return false;
    std::size_t paren = s.rfind(')');
    return paren != std::string::npos && paren + 2 < s.size() && s[paren + 2] != 'Z';
}

using support::waitUntil;

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), {});
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The pid the kernel names as holding the player's record lock in a state folder; 0 if none.
pid_t lockHolderIn(const std::string& state) {
    int fd = ::open((state + "/player.lock").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    pid_t pid = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK ? probe.l_pid : 0;
    close(fd);
    return pid;
}

bool isPlayerProcess(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline");
    std::string s((std::istreambuf_iterator<char>(f)), {});
    return s.find(std::string("\0--run-player\0", 14)) != std::string::npos;
}

// A child process that is killed and reaped when the test is done with it, however it ends.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    // The child's exit status as waitpid gives it, once it has ended (within limit).
    std::optional<int> wait(std::chrono::milliseconds limit) {
        int st = 0;
        bool done = waitUntil([&] { return waitpid(pid_, &st, WNOHANG) == pid_; }, limit);
        if (!done) return std::nullopt;
        pid_ = 0;
        return st;
    }

private:
    pid_t pid_;
};

enum class LockKind { Record, OpenFile, Flock, None };

// Forks a process that becomes the given user, does what `setUp` says and waits for ever.
// The test goes on only once it has said it is ready, so no test sees it half made.
std::unique_ptr<Child> waitingProcess(std::optional<uid_t> uid, const std::function<bool()>& setUp, const char* what) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        if ((uid && !support::becomeUser(*uid)) || !setUp()) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    auto child = std::make_unique<Child>(pid);
    char c = 0;
    const bool ok = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (!ok) throw std::runtime_error(std::string(what) + " did not start");
    return child;
}

// A process (as another user if given) that locks `path` as kind says and writes `content`
// into it (its own pid when empty).
std::unique_ptr<Child> lockingProcess(const std::string& path, LockKind kind, const std::string& content,
                                      std::optional<uid_t> uid = std::nullopt) {
    return waitingProcess(
        uid,
        [&] {
            signal(SIGTERM, SIG_IGN);  // signalled at all is wrong; ignoring shows it no less
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            bool locked = kind == LockKind::None || (kind == LockKind::Record && fcntl(fd, F_SETLK, &whole) == 0) ||
                          (kind == LockKind::OpenFile && fcntl(fd, F_OFD_SETLK, &whole) == 0) ||
                          (kind == LockKind::Flock && flock(fd, LOCK_EX | LOCK_NB) == 0);
            std::string text = content.empty() ? std::to_string(getpid()) + "\n" : content;
            return fd >= 0 && locked && ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) >= 0;
        },
        "the locking process");
}

// A process of the given user that does nothing: what trkplay must never signal.
std::unique_ptr<Child> bystander(std::optional<uid_t> uid = std::nullopt) {
    return waitingProcess(
        uid, [] { return true; }, "the bystander");
}

void giveTo(const std::string& path, uid_t uid) {
    gid_t g = static_cast<gid_t>(uid);
    if (lchown(path.c_str(), uid, g) != 0) throw std::runtime_error("chown " + path);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path))
        if (lchown(e.path().c_str(), uid, g) != 0) throw std::runtime_error("chown " + e.path().string());
}

// A user number no account and no other copy of this suite running at the same time uses.
uid_t unusedUid(int which) {
    // Process ids are unique among the processes running at once, and below 2^22.
    auto uid = static_cast<uid_t>(2100000000u + static_cast<unsigned>(getpid()) * 4u + static_cast<unsigned>(which));
    if (getpwuid(uid) != nullptr) throw std::runtime_error("uid " + std::to_string(uid) + " has an account");
    return uid;
}

// One user of the machine, with folders of its own: its home for images and sound, and
// a private state folder named by TRKPLAY_STATE_DIR.
struct User {
    std::string name;
    As as;
    std::string home, state, sound;
    std::map<std::string, std::string> env;
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        self = makeUser("the user", std::nullopt);
        runtime = self.home;
        state = self.state;
        images = self.home + "/images";
        sound = self.sound;
        env = self.env;
    }
    void TearDown() override {
        run({"stop"}, env, 5s);  // never leave a player behind; if stop cannot, kill it
        for (const std::string& s : stateFolders) {
            pid_t pid = lockHolderIn(s);
            if (pid > 0 && isPlayerProcess(pid)) {
                kill(pid, SIGKILL);
                waitUntil([&] { return !alive(pid); }, 5s);
            }
        }
        std::error_code ignored;
        for (const std::string& d : cleanup) std::filesystem::remove_all(d, ignored);
    }

    User makeUser(const std::string& name, std::optional<uid_t> uid) {
        User u;
        u.name = name;
        u.as.uid = uid;
        u.home = folder(support::TempDir::Access::Private);
        u.state = u.home + "/state";
        u.sound = u.home + "/sound.raw";
        if (mkdir(u.state.c_str(), 0700) != 0 || mkdir((u.home + "/images").c_str(), 0755) != 0)
            throw std::runtime_error("mkdir in " + u.home);
        if (uid) giveTo(u.home, *uid);
        stateFolders.push_back(u.state);
        u.env = {{"TRKPLAY_STATE_DIR", u.state},
                 {"XDG_RUNTIME_DIR", u.home},
                 {"SDL_AUDIODRIVER", "disk"},
                 {"SDL_DISKAUDIOFILE", u.sound},
                 {"DBUS_SESSION_BUS_ADDRESS", "<unset>"},  // no session bus unless a test makes one
                 {"TRKPLAY_OUTPUT", "<unset>"}};
        return u;
    }

    // The user running the tests and, when it is root, a second one.
    std::vector<User> users() {
        std::vector<User> all = {self};
        if (geteuid() == 0) all.push_back(makeUser("a second user", unusedUid(0)));
        return all;
    }

    // The disc image for a user, in its home; it is what TRKPLAY_DEVICE names.
    std::string imageFor(User& u, const std::string& name, const ImageLayout& layout) {
        std::string cue = writeImage(u.home + "/images", name, layout);
        if (u.as.uid) giveTo(u.home + "/images", *u.as.uid);
        u.env["TRKPLAY_DEVICE"] = cue;
        return cue;
    }

    std::string image(const std::string& name, const ImageLayout& layout) {
        std::string cue = writeImage(images, name, layout);
        env["TRKPLAY_DEVICE"] = cue;
        return cue;
    }

    std::string lockPath() const { return state + "/player.lock"; }

    // The running player's pid, as the kernel names the holder of its lock; 0 if none.
    pid_t player() const { return lockHolderIn(state); }

    bool waitForEnd(std::chrono::milliseconds limit, const std::string& folder = "") const {
        const std::string& s = folder.empty() ? state : folder;
        return waitUntil([&] { return lockHolderIn(s) == 0; }, limit);
    }

    // What reached the sound output must be SDL's silence, then exactly
    // `expected` (or, if `prefix`, a start of it), then silence.
    void expectSound(const std::vector<std::uint8_t>& expected, bool prefix, const std::string& file = "") {
        std::vector<std::uint8_t> got = readFile(file.empty() ? sound : file);
        std::size_t lead = 0;
        while (lead < got.size() && got[lead] == 0) ++lead;
        std::size_t music = 0;
        while (lead + music < got.size() && got[lead + music] != 0) ++music;
        EXPECT_EQ(lead % 4, 0u) << "music not on a sample frame";
        if (prefix) {
            ASSERT_GT(music, 0u) << "no music reached the sound output";
            ASSERT_LE(music, expected.size());
        } else {
            ASSERT_EQ(music, expected.size()) << "of " << got.size() << " bytes, " << lead << " silence first";
        }
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(music),
                               got.begin() + static_cast<std::ptrdiff_t>(lead)));
        for (std::size_t i = lead + music; i < got.size(); ++i)
            ASSERT_EQ(got[i], 0) << "sound after the music ended, at byte " << i;
    }

    // A fresh folder, removed after the test (and after TearDown has stopped its players).
    std::string folder(support::TempDir::Access access) {
        folders.push_back(std::make_unique<support::TempDir>(access));
        return folders.back()->path().string();
    }

    User self;
    std::string runtime, state, images, sound;
    std::map<std::string, std::string> env;
    std::vector<std::unique_ptr<support::TempDir>> folders;
    std::vector<std::string> stateFolders, cleanup;  // cleanup: folders made outside them
};

ImageLayout shortDisc() {
    ImageLayout s;
    s.catalog = "4006381333931";
    s.title = "Test Disc";
    s.performer = "Tester";
    // 0.4 s, a data track, 0.33 s after a 10-sector pregap, 0.27 s.
    s.tracks = {{true, 30, 0, "First", "Alpha"},
                {false, 20, 0, "", ""},
                {true, 25, 10, "Third", "Gamma"},
                {true, 20, 0, "Fourth", ""}};
    return s;
}

ImageLayout longDisc() {
    ImageLayout s;
    s.tracks = {{true, 75 * 30, 0, "Long", ""}, {true, 75 * 30, 0, "Longer", ""}};
    return s;
}

TEST_F(Cli, IndexListsTracksTotalAndNothingPlaying) {
    image("short", shortDisc());
    Result r = run({"index"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expectScreenSafe(r.out);
    auto l = lines(r.out);
    ASSERT_EQ(l.size(), 10u) << r.out;
    EXPECT_EQ(l[1], "Title: Test Disc / Tester");
    EXPECT_EQ(l[2], "Track  Type   Start     Length  Title / Performer");
    EXPECT_EQ(l[3], "File: short.bin");
    EXPECT_EQ(l[4], "    1  audio  00:02:00  00:00   First / Alpha");
    EXPECT_EQ(l[5], "    2  data   00:02:30  00:00");
    EXPECT_EQ(l[6], "    3  audio  00:02:60  00:00   Third / Gamma");
    EXPECT_EQ(l[7], "    4  audio  00:03:10  00:00   Fourth");
    EXPECT_EQ(l[8], "Total time 00:01, 4 tracks (3 audio)");
    EXPECT_EQ(l[9], "Nothing is playing.");
}

// A title that would turn the line around on the screen (U+202E) is shown without its controls.
TEST_F(Cli, TextDirectionControlsNeverReachTheScreen) {
    ImageLayout disc = shortDisc();
    disc.title = "Test \u202EDisc\u202C";
    disc.tracks[0].title = "\u2067First\u2069";
    image("short", disc);
    env["LC_ALL"] = "C.UTF-8";
    Result r = run({"index"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    auto l = lines(r.out);
    ASSERT_GE(l.size(), 5u) << r.out;
    EXPECT_EQ(l[1], "Title: Test Disc / Tester");
    EXPECT_EQ(l[4], "    1  audio  00:02:00  00:00   First / Alpha");
}

TEST_F(Cli, CatalogNumberOrNone) {
    image("with", shortDisc());
    Result r = run({"upc"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Catalog number (UPC/EAN): 4006381333931\n");
    ImageLayout bare;
    bare.tracks = {{true, 10, 0, "", ""}};
    image("without", bare);
    r = run({"upc"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "This disc has no catalog number (UPC/EAN).\n");
}

// A disc of one track is not said to have "tracks 1 to 1".
TEST_F(Cli, ATrackMissingFromAOneTrackDiscIsNamedInTheSingular) {
    ImageLayout single;
    single.tracks = {{true, 30, 0, "Only", ""}};
    image("single", single);
    Result r = run({"2"}, env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.err).at(0), "trkplay: there is no track 2 (this disc has only track 1)") << r.err;
}

TEST_F(Cli, BadRequestsNameTheProblemAndShowUsage) {
    image("short", shortDisc());
    struct {
        std::vector<std::string> args;
        int status;
        const char* problem;
    } cases[] = {
        {{}, 2, "no command given"},
        {{"eject"}, 2, "unknown command 'eject'"},
        {{"two"}, 2, "unknown command 'two'"},
        {{"1x"}, 2, "'1x' is not a track number"},
        {{"5"}, 2, "there is no track 5 (this disc has tracks 1 to 4)"},
        {{"0"}, 2, "no track 0"},
        {{"2"}, 2, "track 2 is a data track"},
        {{"4", "3"}, 2, "first track 4 comes after last track 3"},
        {{"1", "2", "3"}, 2, "too many arguments"},
        {{"--analog", "1"}, 2, "--analog needs a real drive"},
        {{"--quiet"}, 2, "unknown option '--quiet'"},
    };
    for (const auto& c : cases) {
        Result r = run(c.args, env);
        SCOPED_TRACE(c.problem);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        auto l = lines(r.err);
        ASSERT_EQ(l.size(), 2u) << r.err;
        EXPECT_EQ(l[0].rfind("trkplay: ", 0), 0u);
        EXPECT_NE(l[0].find(c.problem), std::string::npos) << l[0];
        EXPECT_EQ(l[1].rfind("usage: trkplay", 0), 0u);
        expectScreenSafe(r.err);
        EXPECT_EQ(player(), 0) << "a player started after an error";
    }
}

// Echoed input is cut, so that a huge argument cannot flood the screen.
TEST_F(Cli, EchoedInputIsCut) {
    const std::string digits(100000, '7'), word(100000, 'x');
    struct {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{digits}, "there is no track " + digits.substr(0, 40) + "... (a CD has at most 99)"},
        {{word}, "unknown command '" + word.substr(0, 40) + "...'"},
        {{"1", "1" + word}, "'1" + word.substr(0, 39) + "...' is not a track number"},
        {{"--" + word}, "unknown option '--" + word.substr(0, 38) + "...'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.substr(0, 30));
        Result r = run(c.args, env);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(joined(r.err).find(c.shown), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 300u);
        expectScreenSafe(r.err);
    }
}

TEST_F(Cli, HelpAndVersion) {
    Result h = run({"--help"}, env);
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("TRKPLAY_DEVICE"), std::string::npos);
    EXPECT_NE(h.out.find("TRKPLAY_STATE_DIR"), std::string::npos);
    expectScreenSafe(h.out);
    Result shortHelp = run({"-h"}, env);
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, h.out);
    Result v = run({"--version"}, env);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "trkplay " PROJECT_VERSION "\n");
}

TEST_F(Cli, DiscsThatCannotBeUsed) {
    ImageLayout s = shortDisc();
    std::string nobin = writeImage(images, "nobin", s);
    std::remove((images + "/nobin.bin").c_str());
    std::ofstream(images + "/broken.cue") << "FILE\nTRACK banana\n";
    std::ofstream(images + "/broken.bin") << std::string(2352 * 4, 'x');
    struct {
        std::string device;
        const char* problem;
    } cases[] = {
        {nobin, "nobin.cue:4: FILE \"nobin.bin\": no such file"},
        {images + "/broken.cue", "broken.cue:1: FILE: no file name"},
        {images + "/nowhere.cue", "TRKPLAY_DEVICE"},
        {"/dev/no-such-drive", "TRKPLAY_DEVICE"},
    };
    for (const auto& c : cases) {
        env["TRKPLAY_DEVICE"] = c.device;
        for (const char* cmd : {"index", "1"}) {
            Result r = run({cmd}, env);
            SCOPED_TRACE(c.device + " " + cmd);
            EXPECT_EQ(r.status, 1);
            // A long path wraps the line; the words are the same with the breaks undone.
            std::string joined = r.err;
            std::replace(joined.begin(), joined.end(), '\n', ' ');
            EXPECT_NE(joined.find(c.problem), std::string::npos) << r.err;
            expectScreenSafe(r.err);
        }
    }
}

TEST_F(Cli, NoDriveSaysHowToNameOne) {
    for (const char* d : {"/dev/sr0", "/dev/cdrom"})
        if (access(d, F_OK) == 0) GTEST_SKIP() << "this machine has a drive";
    env["TRKPLAY_DEVICE"] = "<unset>";
    Result r = run({"index"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("TRKPLAY_DEVICE"), std::string::npos) << r.err;
    // The demo disc that is there, as an example: the build tree's beside the build's
    // trkplay, never the installed place when nothing is installed there.
    expectScreenSafe(r.err);
    support::RunOptions options;
    options.unset = {"TRKPLAY_DEVICE"};
    options.environment["TRKPLAY_STATE_DIR"] = state;
    const support::Result built = support::run(TRKPLAY_BIN, {"index"}, options);
    std::error_code error;
    const std::string demo = std::filesystem::weakly_canonical(TRKPLAY_DEMO_CUE, error).string();
    EXPECT_NE(built.err.find("such as the demo disc " + demo + "\n"), std::string::npos) << built.err;
    // A copy with no demo disc beside it names the installed one only when it is there.
    const std::string copy = images + "/trkplay";
    std::filesystem::copy_file(TRKPLAY_BIN, copy);
    const support::Result alone = support::run(copy, {"index"}, options);
    EXPECT_EQ(alone.exitStatus, 1);
    if (std::filesystem::exists(TRKPLAY_DEMO_DISC)) {
        EXPECT_NE(alone.err.find(TRKPLAY_DEMO_DISC), std::string::npos) << alone.err;
    } else {
        EXPECT_EQ(alone.err.find("demo disc"), std::string::npos) << alone.err;
    }
}

// Without TRKPLAY_DEVICE and a drive, index lists the disc that plays, and says so.
TEST_F(Cli, IndexWithoutADeviceListsTheDiscThatPlays) {
    for (const char* d : {"/dev/sr0", "/dev/cdrom"})
        if (access(d, F_OK) == 0) GTEST_SKIP() << "this machine has a drive";
    const std::string cue = image("long", longDisc());
    Result p = run({"2"}, env);
    ASSERT_EQ(p.status, 0) << p.err;
    env["TRKPLAY_DEVICE"] = "<unset>";
    Result r = run({"index"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto l = lines(r.out);
    ASSERT_GE(l.size(), 3u) << r.out;
    EXPECT_EQ(l[0], "TRKPLAY_DEVICE is not set and no drive holds a disc: this is the disc that plays.");
    EXPECT_EQ(l[1], "Disc: " + std::filesystem::absolute(cue).string());
    EXPECT_EQ(l.back().rfind("Now playing: track 2, ", 0), 0u) << r.out;
    ASSERT_EQ(run({"stop"}, env).status, 0);
    // With nothing playing it is the message it was.
    r = run({"index"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("TRKPLAY_DEVICE"), std::string::npos) << r.err;
}

// Lines are wrapped and cut to the terminal's width (79 of the menu's 80 columns) only on
// a terminal; into a file or a pipe each line is whole, title and performer and message.
TEST_F(Cli, LinesAreCutOnlyOnATerminal) {
    const std::string title = "A Title Long Enough That No Eighty-Column Line Can Hold It All At Once";
    const std::string performer = "Françoise Hardy And Her Orchestra Of Many Names";
    ImageLayout layout;
    layout.title = title + " (" + title + ")";
    layout.performer = performer;
    layout.tracks = {{true, 30, 0, title, performer}};
    env["TRKPLAY_DEVICE"] = writeImage(images, "long", layout);
    const std::string missing = images + "/" + std::string(120, 'm') + ".cue";
    support::RunOptions terminal = runOptions(env, 60s);
    terminal.onTerminal = terminal.errorsOnTerminal = true;
    terminal.environment["LANG"] = "C.UTF-8";
    terminal.unset.push_back("LC_ALL");

    env["LANG"] = "C.UTF-8";
    env["LC_ALL"] = "<unset>";
    const Result piped = run({"index"}, env);
    ASSERT_EQ(piped.status, 0) << piped.err;
    const auto l = lines(piped.out);
    ASSERT_GE(l.size(), 5u) << piped.out;
    EXPECT_EQ(l[1], "Title: " + layout.title + " / " + performer);
    EXPECT_EQ(l[4], "    1  audio  00:02:00  00:00   " + title + " / " + performer);

    const support::Result shown = support::run(trkplayProgram(), {"index"}, terminal);
    ASSERT_EQ(shown.exitStatus, 0) << shown.out;
    const auto t = lines(shown.out);
    ASSERT_GE(t.size(), 5u) << shown.out;
    for (std::string line : t) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_LE(textColumns(line), 79u) << line;
    }
    EXPECT_EQ(t[4].substr(0, 32 + 10), "    1  audio  00:02:00  00:00   " + title.substr(0, 10));
    EXPECT_NE(t[4].find("...\r"), std::string::npos) << t[4];

    env["TRKPLAY_DEVICE"] = terminal.environment["TRKPLAY_DEVICE"] = missing;
    const Result pipedError = run({"index"}, env);
    EXPECT_EQ(pipedError.status, 1);
    EXPECT_EQ(lines(pipedError.err).size(), 1u) << pipedError.err;
    EXPECT_NE(pipedError.err.find(missing), std::string::npos) << pipedError.err;
    const support::Result shownError = support::run(trkplayProgram(), {"index"}, terminal);
    EXPECT_EQ(shownError.exitStatus, 1);
    EXPECT_GE(lines(shownError.out).size(), 3u) << shownError.out;
    for (const std::string& line : lines(shownError.out)) EXPECT_LE(textColumns(line), 80u) << line;
}

TEST_F(Cli, StopWithNothingPlayingIsFine) {
    Result r = run({"stop"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Nothing was playing.\n");
}

TEST_F(Cli, PlayReturnsAtOnceAndStopEndsIt) {
    image("long", longDisc());
    // A descriptor the caller leaks to trkplay must not live on in the player.
    int leak[2];
    ASSERT_EQ(pipe(leak), 0);
    // The output is read through pipes to EOF: a player holding them would hang this.
    Result r = run({"1"}, env, 5s);
    close(leak[1]);
    pollfd p{leak[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 2000), 1) << "the player holds an inherited descriptor";
    close(leak[0]);
    ASSERT_FALSE(r.hung) << "the player kept trkplay's output open";
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Playing track 1 (00:30).\n");
    pid_t pid = player();
    ASSERT_GT(pid, 0);
    EXPECT_NE(getsid(pid), getsid(0)) << "player still in the caller's session";

    // The position moves on a second at a time, from the start.
    std::vector<std::string> seen;
    bool reached = waitUntil([&] {
        Result idx = run({"index"}, env);
        auto l = lines(idx.out);
        if (!l.empty() && (seen.empty() || seen.back() != l.back())) seen.push_back(l.back());
        return !l.empty() && l.back() == "Now playing: track 1, 00:01 into it";
    });
    ASSERT_TRUE(reached) << (seen.empty() ? "nothing" : seen.back());
    ASSERT_LE(seen.size(), 2u);
    if (seen.size() == 2) {
        EXPECT_EQ(seen[0], "Now playing: track 1, 00:00 into it");
    }

    Result s = run({"stop"}, env);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out, "Stopped.\n");
    EXPECT_EQ(player(), 0);
    // Silent at once: the player may still be closing the sound output, but no more
    // music reaches it than the one buffer SDL had mixed already (1024 sample frames,
    // as the player asks), and then it is gone.
    auto music = [&] {
        std::vector<std::uint8_t> got = readFile(sound);
        return std::count_if(got.begin(), got.end(), [](std::uint8_t b) { return b != 0; });
    };
    const auto atStop = music();
    EXPECT_TRUE(waitUntil([&] { return !alive(pid); }, 5s)) << "the player is still there";
    EXPECT_LE(music(), atStop + 1024 * 4) << "sound went on after stop";
    expectSound(imageBytes(0, 75 * 30), true);
    EXPECT_EQ(run({"index"}, env).out.find("Now playing"), std::string::npos);
}

TEST_F(Cli, APlayReplacesAPlay) {
    image("long", longDisc());
    ASSERT_EQ(run({"1"}, env).status, 0);
    pid_t first = player();
    ASSERT_GT(first, 0);
    Result r = run({"2"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    pid_t second = player();
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_FALSE(alive(first)) << "the old player is still there";
    EXPECT_NE(run({"index"}, env).out.find("Now playing: track 2"), std::string::npos);
    // The new player's music has reached the sound output (which it started afresh).
    EXPECT_TRUE(waitUntil([&] {
        std::vector<std::uint8_t> got = readFile(sound);
        return std::any_of(got.begin(), got.end(), [](std::uint8_t b) { return b != 0; });
    }));
    // Only track 2's samples after the restart.
    ASSERT_EQ(run({"stop"}, env).status, 0);
    expectSound(imageBytes(75 * 30, 75 * 60), true);
}

TEST_F(Cli, SamplesReachTheSoundOutputUnchanged) {
    image("short", shortDisc());
    // Sectors: 1 = [0,30), 2 = data [30,50), 3 = pregap [50,60) + [60,85), 4 = [85,105).
    struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    } cases[] = {
        {{"1"}, {{0, 30}}},
        {{"3"}, {{60, 85}}},
        {{"3", "4"}, {{60, 105}}},
        {{"all"}, {{0, 30}, {60, 105}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        std::remove(sound.c_str());
        Result r = run(c.args, env);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(waitForEnd(10s)) << "the player did not end by itself";
        std::vector<std::uint8_t> expected;
        for (auto [b, e] : c.spans) {
            auto part = imageBytes(b, e);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        expectSound(expected, false);
    }
}

// About seven descriptors are open when the player starts: a small limit is enough.
TEST_F(Cli, PlayWorksWithinASmallDescriptorLimit) {
    image("short", shortDisc());
    for (rlim_t files : {12, 11, 10}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(files));
        std::remove(sound.c_str());
        As as;
        as.files = files;
        Result r = run({"1"}, env, 10s, as);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(waitForEnd(10s)) << "the player did not end by itself";
        expectSound(imageBytes(0, 30), false);
    }
}

TEST_F(Cli, StaleStateIsClearedAndHarmless) {
    image("short", shortDisc());
    // A killed player left its lock file and status; its pid now belongs to
    // some other process of ours, which must not be touched.
    auto other = ::bystander();
    const pid_t bystander = other->pid();
    const std::string& dir = state;
    std::ofstream(lockPath()) << bystander << "\n";
    std::ofstream(dir + "/status") << "3 500\n";

    Result idx = run({"index"}, env);
    EXPECT_EQ(idx.status, 0);
    EXPECT_NE(idx.out.find("Nothing is playing."), std::string::npos) << idx.out;
    Result s = run({"stop"}, env);
    EXPECT_EQ(s.out, "Nothing was playing.\n");
    EXPECT_TRUE(alive(bystander));
    EXPECT_NE(access((dir + "/status").c_str(), F_OK), 0) << "stale status kept";

    Result p = run({"1"}, env);
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_TRUE(waitForEnd(10s));
    EXPECT_TRUE(alive(bystander));
}

// A player that does not answer SIGTERM (here: stopped, so that the signal waits) is
// killed after a short grace.
TEST_F(Cli, StopKillsAPlayerThatWillNotListen) {
    image("long", longDisc());
    ASSERT_EQ(run({"1"}, env).status, 0);
    pid_t stubborn = player();
    ASSERT_GT(stubborn, 0);
    ASSERT_EQ(kill(stubborn, SIGSTOP), 0);
    Result s = run({"stop"}, env);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, "Stopped.\n");
    EXPECT_TRUE(waitUntil([&] { return !alive(stubborn); })) << "the player is still there";
    EXPECT_EQ(player(), 0);
}

TEST_F(Cli, NoSoundOutputIsReportedByTrkplayItself) {
    image("short", shortDisc());
    env["SDL_AUDIODRIVER"] = "no-such-driver";
    Result r = run({"1"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("SDL_AUDIODRIVER"), std::string::npos) << r.err;
    expectScreenSafe(r.err);
    EXPECT_EQ(player(), 0);
}

// What the dynamic loader logged for each process since the last call: the player's
// too, whose standard error goes nowhere.
std::string loaderLog(const std::string& folder) {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().filename().string().rfind("ld.", 0) != 0) continue;
        std::vector<std::uint8_t> bytes = readFile(e.path().string());
        all.append(bytes.begin(), bytes.end());
        std::filesystem::remove(e.path());
    }
    return all;
}

// Listing a disc and stopping need no sound and no session bus, and load neither SDL
// nor libsystemd (so they open no D-Bus connection); the player loads both. A CUE sheet,
// which trkplay reads itself, loads no libcdio either; a TOC file does.
TEST_F(Cli, OnlyPlayingLoadsSdl) {
    const std::string cue = image("short", shortDisc());
    const std::string logs = runtime + "/ld";
    ASSERT_EQ(mkdir(logs.c_str(), 0755), 0);
    env["LD_DEBUG"] = "libs";
    env["LD_DEBUG_OUTPUT"] = logs + "/ld";
    for (const char* cmd : {"index", "upc", "stop", "pause", "resume"}) {
        Result r = run({cmd}, env);
        SCOPED_TRACE(cmd);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string log = loaderLog(logs);
        EXPECT_NE(log.find("libc.so.6"), std::string::npos) << "LD_DEBUG shows no libraries";
        EXPECT_EQ(log.find("libstdc++") == std::string::npos, CXX_RUNTIME_LINKED_IN == 1)
            << "the C++ run-time is linked in, or loaded, as the build says";
        EXPECT_EQ(log.find("libSDL2"), std::string::npos) << "SDL loaded";
        EXPECT_EQ(log.find("libsystemd"), std::string::npos) << "libsystemd loaded";
        EXPECT_EQ(log.find("libcdio"), std::string::npos) << "libcdio loaded for a CUE sheet";
    }
    Result r = run({"1"}, env);
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(waitForEnd(10s));
    std::string log = loaderLog(logs);
    EXPECT_NE(log.find("libSDL2"), std::string::npos) << "no SDL to play with";
    EXPECT_NE(log.find("libsystemd"), std::string::npos) << "no sd-bus in the player";
    EXPECT_EQ(log.find("libcdio"), std::string::npos) << "libcdio loaded to play a CUE sheet";

    const std::string bin = cue.substr(0, cue.size() - 4) + ".bin";
    env["TRKPLAY_DEVICE"] = images + "/short.toc";
    std::ofstream(env["TRKPLAY_DEVICE"]) << "CD_DA\nTRACK AUDIO\nFILE \"" << bin << "\" 0 00:00:30\n";
    Result toc = run({"index"}, env);
    EXPECT_EQ(toc.status, 0) << toc.err;
    log = loaderLog(logs);
    EXPECT_NE(log.find("libcdio.so"), std::string::npos) << "a TOC file read without libcdio";
    EXPECT_EQ(log.find("libSDL2"), std::string::npos) << "SDL loaded";
}

// `stop` signals the lock's holder only when the kernel names it as the holder, it is
// the pid the lock file names, and it is a trkplay player. Anything else is left alone.
TEST_F(Cli, StopSignalsNothingButAVerifiedPlayer) {
    for (User& u : users()) {
        SCOPED_TRACE(u.name);
        auto other = bystander(u.as.uid);
        const std::string named = std::to_string(other->pid()) + "\n";
        struct {
            const char* name;
            LockKind kind;
            std::string content;  // what the lock file says; the holder's pid when empty
            int status;
            const char* says;
        } cases[] = {
            {"a process of the user's that names itself", LockKind::Record, "", 1, "which is not a trkplay player"},
            {"a holder naming a bystander", LockKind::Record, named, 1, "not by the player it names"},
            {"an open-file lock naming a bystander", LockKind::OpenFile, named, 1, "kernel does not name"},
            {"a flock naming a bystander", LockKind::Flock, named, 0, "Nothing was playing."},
            {"no lock, a bystander named", LockKind::None, named, 0, "Nothing was playing."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto holder = lockingProcess(u.state + "/player.lock", c.kind, c.content, u.as.uid);
            for (const char* cmd : {"stop", "index"}) {
                Result r = run({cmd}, u.env, 10s, u.as);
                SCOPED_TRACE(cmd);
                if (std::string(cmd) == "stop") {
                    EXPECT_EQ(r.status, c.status) << r.err;
                    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
                } else {
                    EXPECT_EQ(r.status, 1) << "index with no disc";
                }
                expectScreenSafe(r.err);
            }
            EXPECT_TRUE(alive(holder->pid())) << "the lock's holder was signalled";
            EXPECT_TRUE(alive(other->pid())) << "the bystander was signalled";
        }
    }
}

// The state folder is refused, never repaired, when it is not the user's alone; `index`
// still lists the disc and says why what plays cannot be known.
TEST_F(Cli, AStateFolderNotTheUsersAloneIsRefused) {
    for (User& u : users()) {
        SCOPED_TRACE(u.name);
        imageFor(u, "short", shortDisc());
        for (mode_t mode : {0777u, 0755u, 0770u}) {
            SCOPED_TRACE(mode);
            ASSERT_EQ(chmod(u.state.c_str(), mode), 0);
            for (const char* cmd : {"stop", "1"}) {
                Result r = run({cmd}, u.env, 10s, u.as);
                EXPECT_EQ(r.status, 1) << cmd;
                EXPECT_NE(joined(r.err).find("chmod 700 " + u.state), std::string::npos) << r.err;
                expectScreenSafe(r.err);
            }
            Result idx = run({"index"}, u.env, 10s, u.as);
            EXPECT_EQ(idx.status, 0) << idx.err;
            auto l = lines(idx.out);
            ASSERT_EQ(l.size(), 10u) << idx.out;  // with the "File:" line of the image's BIN
            EXPECT_EQ(l[8], "Total time 00:01, 4 tracks (3 audio)");
            char octal[8];
            std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
            EXPECT_EQ(l[9], std::string("What is playing cannot be known: the state folder has mode ") + octal +
                                ", not 0700.");
            EXPECT_EQ(modeOf(u.state), mode) << "the folder was changed";
            EXPECT_EQ(lockHolderIn(u.state), 0) << "a player started";
        }
        ASSERT_EQ(chmod(u.state.c_str(), 0700), 0);
    }
}

// A FIFO (or anything but a regular file) where trkplay expects a state file or a disc
// never makes it wait: one clear line, status 1, and `index` still lists the tracks.
TEST_F(Cli, FifosNeverBlock) {
    for (User& u : users()) {
        SCOPED_TRACE(u.name);
        std::string cue = imageFor(u, "short", shortDisc());
        std::string fifo = u.home + "/images/fifo.cue";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        if (u.as.uid) giveTo(fifo, *u.as.uid);
        struct Device {
            std::string path;
            const char* says;
        } devices[] = {{fifo, " is a FIFO, not a CD drive or a disc image"},
                       {"/dev/null", " is a character device, not a CD drive"},
                       {u.home + "/images", " is a folder, not a CD drive"}};
        for (const Device& d : devices) {
            u.env["TRKPLAY_DEVICE"] = d.path;
            for (const char* cmd : {"index", "upc", "1", "all"}) {
                SCOPED_TRACE(d.path + " " + cmd);
                Result r = run({cmd}, u.env, 5s, u.as);
                ASSERT_FALSE(r.hung);
                EXPECT_EQ(r.status, 1);
                EXPECT_NE(joined(r.err).find(d.says), std::string::npos) << r.err;
                EXPECT_EQ(r.err.find("usage:"), std::string::npos);
                expectScreenSafe(r.err);
            }
        }
        u.env["TRKPLAY_DEVICE"] = cue;
        for (const char* file : {"player.lock", "control.lock", "status", "analog"}) {
            SCOPED_TRACE(file);
            std::string path = u.state + "/" + file;
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            if (u.as.uid) giveTo(path, *u.as.uid);
            for (const char* cmd : {"stop", "1", "all"}) {
                Result r = run({cmd}, u.env, 5s, u.as);
                SCOPED_TRACE(cmd);
                ASSERT_FALSE(r.hung);
                EXPECT_EQ(r.status, 1);
                EXPECT_NE(joined(r.err).find(path + " is a FIFO, not a regular file"), std::string::npos) << r.err;
            }
            Result idx = run({"index"}, u.env, 5s, u.as);
            ASSERT_FALSE(idx.hung);
            EXPECT_EQ(idx.status, 0);
            EXPECT_EQ(lines(idx.out).back(),
                      std::string("What is playing cannot be known: the state folder holds ") + file + ", a FIFO.");
            Result upc = run({"upc"}, u.env, 5s, u.as);
            EXPECT_EQ(upc.status, 0) << "the catalog number needs no state";
            ASSERT_EQ(unlink(path.c_str()), 0);
        }
        EXPECT_EQ(lockHolderIn(u.state), 0);
    }
}

// The player runs in /, so relative names of the disc and of the sound output file are
// made absolute before it leaves; SDL's own default file lands where trkplay was started.
TEST_F(Cli, RelativePathsWorkInTheDetachedPlayer) {
    for (User& u : users()) {
        SCOPED_TRACE(u.name);
        imageFor(u, "short", shortDisc());
        const std::string folder = u.home + "/images";
        u.as.cwd = folder;
        u.env["TRKPLAY_DEVICE"] = "short.cue";
        u.env["SDL_DISKAUDIOFILE"] = "out.raw";
        Result r = run({"1"}, u.env, 10s, u.as);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(waitForEnd(10s, u.state));
        expectSound(imageBytes(0, 30), false, folder + "/out.raw");

        u.env["SDL_DISKAUDIOFILE"] = "<unset>";
        r = run({"3"}, u.env, 10s, u.as);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(waitForEnd(10s, u.state));
        expectSound(imageBytes(60, 85), false, folder + "/sdlaudio.raw");
    }
}

// Output that does not reach standard output (a full disk, a closed descriptor) fails the
// command with one line, whatever the command; what it did is still done.
TEST_F(Cli, AFailedWriteIsSaidAndEndsWithStatusOne) {
    image("short", shortDisc());
    for (const char* out : {"/dev/full", "closed"}) {
        for (std::vector<std::string> args :
             {std::vector<std::string>{"index"}, {"upc"}, {"--help"}, {"--version"}, {"stop"}, {"1"}, {"stop"}}) {
            SCOPED_TRACE(std::string(out) + " " + args[0]);
            As as;
            as.out = out;
            Result r = run(args, env, 10s, as);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("trkplay: write error: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // The last stop ended the play before it.
        EXPECT_TRUE(waitForEnd(5s));
    }
}

// A TOC file's data is found beside it, as a CUE sheet's is, wherever trkplay and its player
// run; an NRG image plays its own sectors.
TEST_F(Cli, TocAndNrgImagesPlayTheirSamplesFromAnyFolder) {
    const ImageLayout layout{{ImageTrack{true, 30, 0, "", ""}, ImageTrack{true, 25, 0, "", ""}}, std::nullopt, "", ""};
    writeImage(images, "toc", layout);
    std::ofstream(images + "/disc.toc") << "CD_DA\nTRACK AUDIO\nFILE \"toc.bin\" 0 00:00:30\n"
                                           "TRACK AUDIO\nFILE \"toc.bin\" 00:00:30 00:00:25\n";
    const std::string nrg = writeNrg(images, "disc", layout);
    struct {
        const char* name;
        std::string device, cwd;
    } cases[] = {
        {"TOC named whole, run in /", images + "/disc.toc", "/"},
        {"TOC named from its folder", "disc.toc", images},
        {"NRG", nrg, "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env["TRKPLAY_DEVICE"] = c.device;
        As here;
        here.cwd = c.cwd;
        Result idx = run({"index"}, env, 10s, here);
        EXPECT_EQ(idx.status, 0) << idx.err;
        EXPECT_NE(idx.out.find("    2  audio  00:02:30  00:00"), std::string::npos) << idx.out;
        std::remove(sound.c_str());
        Result r = run({"2"}, env, 10s, here);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(waitForEnd(10s)) << "the player did not end by itself";
        expectSound(imageBytes(30, 55), false);
    }
}

// Every shell of a user reaches the same player: the user's /run/user/UID wins over
// whatever XDG_RUNTIME_DIR says. Run in a private mount namespace with a /run of the
// test's own, so that the machine's is never touched.
TEST_F(Cli, EveryShellOfAUserFindsTheSamePlayer) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a private /run";
    const uid_t stranger = unusedUid(1);
    for (User& u : users()) {
        SCOPED_TRACE(u.name);
        const uid_t uid = u.as.uid.value_or(getuid());
        imageFor(u, "long", longDisc());
        std::string run = folder(support::TempDir::Access::Shared);
        ASSERT_EQ(chmod(run.c_str(), 0755), 0);
        std::string runUser = run + "/user", own = runUser + "/" + std::to_string(uid);
        ASSERT_EQ(mkdir(runUser.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
        giveTo(own, uid);
        std::string xdg1 = u.home + "/xdg1", xdg2 = u.home + "/xdg2";
        for (const std::string& x : {xdg1, xdg2}) {
            ASSERT_EQ(mkdir(x.c_str(), 0700), 0);
            giveTo(x, uid);
        }
        u.as.run = run;
        u.env.erase("TRKPLAY_STATE_DIR");
        std::string shared = own + "/trkplay";
        stateFolders.push_back(shared);

        u.env["XDG_RUNTIME_DIR"] = xdg1;
        Result r = ::run({"1"}, u.env, 10s, u.as);
        ASSERT_EQ(r.status, 0) << r.err;
        pid_t pid = lockHolderIn(shared);
        EXPECT_GT(pid, 0) << "the player's lock is not in " << shared;
        u.env["XDG_RUNTIME_DIR"] = "<unset>";
        EXPECT_NE(::run({"index"}, u.env, 10s, u.as).out.find("Now playing: track 1"), std::string::npos);
        u.env["XDG_RUNTIME_DIR"] = xdg2;
        Result s = ::run({"stop"}, u.env, 10s, u.as);
        EXPECT_EQ(s.out, "Stopped.\n") << s.err;
        EXPECT_TRUE(waitUntil([&] { return !alive(pid); }));
        EXPECT_FALSE(std::filesystem::exists(xdg1 + "/trkplay"));
        EXPECT_FALSE(std::filesystem::exists(xdg2 + "/trkplay"));

        // A /run/user/UID of someone else's is not the user's: XDG_RUNTIME_DIR is used.
        giveTo(own, stranger);
        u.env["XDG_RUNTIME_DIR"] = xdg1;
        stateFolders.push_back(xdg1 + "/trkplay");
        r = ::run({"1"}, u.env, 10s, u.as);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_GT(lockHolderIn(xdg1 + "/trkplay"), 0);
        EXPECT_EQ(::run({"stop"}, u.env, 10s, u.as).out, "Stopped.\n");
    }
}

// Another user who could write the state folder, or who left files in it, could aim
// `stop` at any process of the user's: such a folder is refused before anything is read.
TEST_F(Cli, AnotherUsersHandInTheStateFolderIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    const uid_t intruder = unusedUid(2);
    for (User& u : users()) {
        SCOPED_TRACE(u.name);
        imageFor(u, "short", shortDisc());
        auto other = bystander(u.as.uid);
        const std::string named = std::to_string(other->pid()) + "\n";
        const std::string lock = u.state + "/player.lock";

        // The folder open to all, the intruder holding a lock it filled in.
        ASSERT_EQ(chmod(u.home.c_str(), 0755), 0);
        ASSERT_EQ(chmod(u.state.c_str(), 0777), 0);
        {
            auto holder = lockingProcess(lock, LockKind::Record, named, intruder);
            Result r = run({"stop"}, u.env, 10s, u.as);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(joined(r.err).find("mode 0777"), std::string::npos) << r.err;
            EXPECT_EQ(modeOf(u.state), 0777u);
            EXPECT_TRUE(alive(other->pid()));
        }
        // Private again, but the intruder's lock file is still in it.
        ASSERT_EQ(chmod(u.state.c_str(), 0700), 0);
        {
            auto holder = lockingProcess(lock, LockKind::Record, named);
            ASSERT_EQ(chown(lock.c_str(), intruder, intruder), 0);
            for (const char* cmd : {"stop", "1"}) {
                Result r = run({cmd}, u.env, 10s, u.as);
                EXPECT_EQ(r.status, 1) << cmd;
                EXPECT_NE(joined(r.err).find("which belongs to another user (uid " + std::to_string(intruder) + ")"),
                          std::string::npos)
                    << r.err;
            }
            EXPECT_TRUE(alive(other->pid()));
        }
        ASSERT_EQ(unlink(lock.c_str()), 0);

        // A /tmp/trkplay-UID made by the intruder before the user came: the state goes in
        // the user's home instead, said once, and plays work.
        std::string squatted = "/tmp/trkplay-" + std::to_string(u.as.uid.value_or(getuid()));
        if (!u.as.uid) continue;  // the test's own user may have a real one there
        ASSERT_EQ(mkdir(squatted.c_str(), 0700), 0);
        cleanup.push_back(squatted);
        giveTo(squatted, intruder);
        std::map<std::string, std::string> bare = u.env;
        bare["TRKPLAY_STATE_DIR"] = "<unset>";
        bare["XDG_RUNTIME_DIR"] = "<unset>";
        bare["HOME"] = u.home;
        As inEmptyRun = u.as;
        std::string run = folder(support::TempDir::Access::Shared);
        inEmptyRun.run = run;
        ASSERT_EQ(chmod(run.c_str(), 0755), 0);
        const std::string kept = u.home + "/.cache/trkplay";
        stateFolders.push_back(kept);
        Result r = ::run({"1"}, bare, 10s, inEmptyRun);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "trkplay: note: there is no runtime folder (/run/user/" + std::to_string(*u.as.uid) +
                             " or XDG_RUNTIME_DIR); what plays is kept in " + kept + "\n");
        EXPECT_EQ(modeOf(kept), 0700u);
        r = ::run({"stop"}, bare, 10s, inEmptyRun);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Stopped.\n");
        EXPECT_EQ(r.err, "");
    }
}

// A session bus of the test's own, from Debian's dbus-run-session; it ends with the object
// (or at end()), as a login's bus does when the session closes.
class PrivateBus {
public:
    PrivateBus() {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            dup2(in[0], 0);
            dup2(out[1], 1);
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c",
                   "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        pollfd p{out[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
        close(out[0]);
        if (address_.empty()) throw std::runtime_error("dbus-run-session gave no bus");
    }
    ~PrivateBus() { end(); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& address() const { return address_; }
    // The session ends: its bus goes away.
    void end() {
        if (pid_ <= 0) return;
        close(input_);
        int st = 0;
        if (!waitUntil([&] { return waitpid(pid_, &st, WNOHANG) == pid_; }, 10s)) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &st, 0);
        }
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    std::string address_;
};

// A bus client from Debian (playerctl, busctl, dbus-send) run to its end; its output
// without the last newline.
std::string client(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env) {
    support::RunOptions options;
    options.timeout = 10s;
    for (const auto& [k, v] : env)
        if (v != "<unset>") options.environment[k] = v;
    support::Result r = support::run("/usr/bin/" + program, args, options);
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A process that runs in the background with its output in a file, killed with the object.
std::unique_ptr<Child> background(const std::vector<std::string>& args, const std::string& outFile,
                                  const std::map<std::string, std::string>& env) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env)
            if (v != "<unset>") setenv(k.c_str(), v.c_str(), 1);
        int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<char*> argv;
        std::vector<std::string> a = args;
        for (auto& x : a) argv.push_back(x.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return std::make_unique<Child>(pid);
}

std::string fileText(const std::string& path) {
    std::vector<std::uint8_t> b = readFile(path);
    return {b.begin(), b.end()};
}

// How many bytes of music (not SDL's silence, as the test images hold no zero byte)
// reached the sound output, and how many bytes in all.
struct Captured {
    std::size_t music = 0, all = 0;
};
Captured captured(const std::string& file) {
    std::vector<std::uint8_t> got = readFile(file);
    return {static_cast<std::size_t>(std::count_if(got.begin(), got.end(), [](std::uint8_t b) { return b != 0; })),
            got.size()};
}

constexpr std::size_t HALF_A_SECOND = 44100 * 4 / 2;

ImageLayout fourTitledTracks() {
    ImageLayout s;
    s.title = "Bus Disc";
    s.performer = "The Testers";
    s.tracks = {{true, 75 * 10, 0, "One", "Ann"},
                {true, 75 * 10, 0, "Two", "Bob"},
                {true, 75 * 10, 0, "Three", ""},
                {true, 75 * 10, 0, "Four", "Dee"}};
    return s;
}

// The desktop's player panel and media keys, as playerctl and busctl are: the player is on
// the session bus, says what plays, and does what it is asked; index agrees at each step.
TEST_F(Cli, TheSessionBusSeesAndSteersThePlayer) {
    PrivateBus bus;
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    image("bus", fourTitledTracks());
    auto status = [&] { return client("playerctl", {"-p", "trkplay", "status"}, env); };
    auto meta = [&](const char* key) { return client("playerctl", {"-p", "trkplay", "metadata", key}, env); };
    auto nowLine = [&] { return lines(run({"index"}, env).out).back(); };

    ASSERT_EQ(run({"2", "4"}, env).status, 0);
    const pid_t pid = player();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return status() == "Playing"; })) << status();
    EXPECT_EQ(meta("title"), "Two");
    EXPECT_EQ(meta("artist"), "Bob");
    EXPECT_EQ(meta("album"), "Bus Disc");
    EXPECT_EQ(meta("xesam:trackNumber"), "2");
    EXPECT_EQ(meta("mpris:length"), "10000000");  // ten seconds, in microseconds
    EXPECT_EQ(meta("mpris:trackid"), "'/org/cadenzo/trkplay/track/2'");
    const std::vector<std::string> root = {"--user", "get-property", "org.mpris.MediaPlayer2.trkplay",
                                           "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2"};
    auto rootProperty = [&](const char* name) {
        std::vector<std::string> a = root;
        a.emplace_back(name);
        return client("busctl", a, env);
    };
    EXPECT_EQ(rootProperty("Identity"), "s \"trkplay\"");
    EXPECT_EQ(rootProperty("DesktopEntry"), "s \"cadenzo\"");
    EXPECT_EQ(nowLine().rfind("Now playing: track 2, ", 0), 0u) << nowLine();

    // Paused: the music holds still while the output goes on with silence.
    client("playerctl", {"-p", "trkplay", "pause"}, env);
    EXPECT_EQ(status(), "Paused");
    EXPECT_EQ(nowLine().rfind("Paused: track 2, ", 0), 0u) << nowLine();
    Captured atPause = captured(sound);
    ASSERT_TRUE(waitUntil([&] { return captured(sound).all > atPause.all + HALF_A_SECOND; }));
    EXPECT_LE(captured(sound).music, atPause.music + 1024 * 4) << "music went on while paused";
    Captured held = captured(sound);
    ASSERT_TRUE(waitUntil([&] { return captured(sound).all > held.all + HALF_A_SECOND; }));
    EXPECT_EQ(captured(sound).music, held.music) << "music went on while paused";

    client("playerctl", {"-p", "trkplay", "play"}, env);
    EXPECT_EQ(status(), "Playing");
    EXPECT_TRUE(waitUntil([&] { return captured(sound).music > held.music; })) << "play did not resume";
    EXPECT_EQ(nowLine().rfind("Now playing: track 2, ", 0), 0u) << nowLine();

    // Next: track 3, and the change is signalled with its new values.
    const std::string signals = runtime + "/signals.txt";
    auto monitor = background({"dbus-monitor", "--address", bus.address(),
                               "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'"},
                              signals, env);
    ASSERT_TRUE(waitUntil([&] { return fileText(signals).find("NameLost") != std::string::npos; }));
    client("playerctl", {"-p", "trkplay", "next"}, env);
    EXPECT_EQ(meta("title"), "Three");
    EXPECT_EQ(meta("artist"), "The Testers");  // the disc's performer, where the track names none
    EXPECT_EQ(nowLine().rfind("Now playing: track 3, 00:0", 0), 0u) << nowLine();
    EXPECT_TRUE(waitUntil([&] {
        std::string seen = fileText(signals);
        return seen.find("PropertiesChanged") != std::string::npos &&
               seen.find("string \"Three\"") != std::string::npos;
    })) << fileText(signals);
    // Within what was asked: 4 is the last; after it there is no next.
    client("playerctl", {"-p", "trkplay", "next"}, env);
    EXPECT_EQ(meta("title"), "Four");
    EXPECT_EQ(client("busctl",
                     {"--user", "get-property", "org.mpris.MediaPlayer2.trkplay", "/org/mpris/MediaPlayer2",
                      "org.mpris.MediaPlayer2.Player", "CanGoNext"},
                     env),
              "b false");
    client("playerctl", {"-p", "trkplay", "next"}, env);
    EXPECT_EQ(meta("title"), "Four");
    client("playerctl", {"-p", "trkplay", "previous"}, env);
    EXPECT_EQ(meta("title"), "Three");
    client("playerctl", {"-p", "trkplay", "previous"}, env);
    client("playerctl", {"-p", "trkplay", "previous"}, env);
    EXPECT_EQ(meta("title"), "Two") << "previous went outside 2 to 4";
    EXPECT_EQ(client("busctl",
                     {"--user", "get-property", "org.mpris.MediaPlayer2.trkplay", "/org/mpris/MediaPlayer2",
                      "org.mpris.MediaPlayer2.Player", "CanGoPrevious"},
                     env),
              "b false");
    // dbus-send as another client: a position of 5 s into track 2.
    client("dbus-send",
           {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.trkplay", "/org/mpris/MediaPlayer2",
            "org.mpris.MediaPlayer2.Player.SetPosition", "objpath:/org/cadenzo/trkplay/track/2", "int64:5000000"},
           {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    const std::string at = nowLine();
    EXPECT_TRUE(at == "Now playing: track 2, 00:05 into it" || at == "Now playing: track 2, 00:06 into it") << at;
    // Seek: three seconds back from there.
    client("playerctl", {"-p", "trkplay", "position", "3-"}, env);
    const std::string back = nowLine();
    EXPECT_TRUE(back == "Now playing: track 2, 00:02 into it" || back == "Now playing: track 2, 00:03 into it") << back;

    // Stop ends the player, as trkplay stop does.
    client("playerctl", {"-p", "trkplay", "stop"}, env);
    EXPECT_TRUE(waitUntil([&] { return !alive(pid); })) << "the player is still there";
    EXPECT_EQ(nowLine(), "Nothing is playing.");
    EXPECT_EQ(client("playerctl", {"-l"}, env).find("trkplay"), std::string::npos);
}

// The session bus going away (the session closes, its daemon ends) does not stop the music.
TEST_F(Cli, TheMusicPlaysOnWhenTheBusGoes) {
    auto bus = std::make_unique<PrivateBus>();
    env["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
    image("bus", fourTitledTracks());
    ASSERT_EQ(run({"1"}, env).status, 0);
    const pid_t pid = player();
    ASSERT_TRUE(waitUntil([&] { return client("playerctl", {"-p", "trkplay", "status"}, env) == "Playing"; }));
    bus->end();
    Captured after = captured(sound);
    EXPECT_TRUE(waitUntil([&] { return captured(sound).music > after.music + HALF_A_SECOND; }))
        << "the music stopped with the bus";
    EXPECT_TRUE(alive(pid));
    EXPECT_EQ(lines(run({"index"}, env).out).back().rfind("Now playing: track 1, ", 0), 0u);
    EXPECT_EQ(run({"stop"}, env).out, "Stopped.\n");
}

// Paused and resumed from the command line (a second pause resumes too): the samples that
// reach the output are the track's, every one once and in order, with only silence between.
TEST_F(Cli, PauseAndResumeLoseNoSample) {
    ImageLayout disc;
    disc.tracks = {{true, 75 * 3, 0, "Short", ""}};
    image("pause", disc);
    EXPECT_EQ(run({"pause"}, env).out, "Nothing is playing.\n");
    ASSERT_EQ(run({"1"}, env).status, 0);
    for (const char* resumeWith : {"resume", "pause"}) {
        SCOPED_TRACE(resumeWith);
        ASSERT_TRUE(waitUntil([&] { return captured(sound).music > 0; }));
        Result p = run({"pause"}, env);
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(p.out.rfind("Paused: track 1, 00:0", 0), 0u) << p.out;
        EXPECT_EQ(lines(run({"index"}, env).out).back() + "\n", p.out);
        Captured held = captured(sound);
        ASSERT_TRUE(waitUntil([&] { return captured(sound).all > held.all + HALF_A_SECOND; }));
        EXPECT_LE(captured(sound).music, held.music + 1024 * 4) << "music went on while paused";
        Result r = run({resumeWith}, env);
        EXPECT_EQ(r.out.rfind("Now playing: track 1, 00:0", 0), 0u) << r.out;
    }
    EXPECT_EQ(run({"resume"}, env).out.rfind("Now playing: track 1, ", 0), 0u) << "resume of a playing player";
    ASSERT_TRUE(waitForEnd(15s));
    std::vector<std::uint8_t> got = readFile(sound), music;
    std::size_t run0 = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != 0) {
            EXPECT_EQ(run0 % 4, 0u) << "silence not of whole sample frames, before byte " << i;
            run0 = 0;
            music.push_back(got[i]);
        } else {
            ++run0;
        }
    }
    EXPECT_TRUE(music == imageBytes(0, 75 * 3)) << music.size() << " bytes of music";
}

// The sound output chosen by name must be one SDL lists; any other name is refused before
// SDL sees it (its disk driver would write a file of that name).
TEST_F(Cli, OutputsAndTheOutputChosen) {
    image("short", shortDisc());
    // SDL's disk driver, as the tests use it, names its one output as SDL's default.
    Result list = run({"outputs"}, env);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "System audio output device\n");
    struct {
        const char* name;
        std::vector<std::string> args;
        const char* variable;
        int status;
    } cases[] = {
        {"--output NAME", {"--output", "nosuch", "1"}, "<unset>", 1},
        {"--output=NAME", {"--output=nosuch", "1"}, "<unset>", 1},
        {"TRKPLAY_OUTPUT", {"1"}, "nosuch", 1},
        {"the option over the variable", {"--output", "nosuch", "1"}, "System audio output device", 1},
        {"a listed name", {"--output", "System audio output device", "1"}, "<unset>", 0},
        {"a listed name in the variable", {"1"}, "System audio output device", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(sound.c_str());
        std::map<std::string, std::string> e = env;
        e["TRKPLAY_OUTPUT"] = c.variable;
        Result r = run(c.args, e);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            ASSERT_TRUE(waitForEnd(10s));
            expectSound(imageBytes(0, 30), false);
            continue;
        }
        EXPECT_EQ(r.err, "trkplay: there is no sound output 'nosuch' (trkplay outputs lists them)\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(player(), 0);
        EXPECT_NE(access(sound.c_str(), F_OK), 0) << "SDL opened it";
        EXPECT_NE(access((runtime + "/nosuch").c_str(), F_OK), 0);
        EXPECT_NE(access("/nosuch", F_OK), 0);
    }
    Result bare = run({"--output"}, env);
    EXPECT_EQ(bare.status, 2);
}

// index of one disc while another plays says that the other plays, and what.
TEST_F(Cli, IndexOfAnotherDiscSaysWhatPlays) {
    image("bus", fourTitledTracks());
    const std::string titled = env["TRKPLAY_DEVICE"];
    image("long", longDisc());  // no title: known by its file
    ASSERT_EQ(run({"2"}, env).status, 0);
    std::map<std::string, std::string> other = env;
    other["TRKPLAY_DEVICE"] = titled;
    std::string line = lines(run({"index"}, other).out).back();
    EXPECT_EQ(line.rfind("Playing on another disc: track 2 of long.cue, 00:0", 0), 0u) << line;
    EXPECT_EQ(lines(run({"index"}, env).out).back().rfind("Now playing: track 2, ", 0), 0u);
    // The same disc by another path is this disc.
    std::map<std::string, std::string> samePath = env;
    samePath["TRKPLAY_DEVICE"] = images + "/../images/long.cue";
    EXPECT_EQ(lines(run({"index"}, samePath).out).back().rfind("Now playing: track 2, ", 0), 0u);
    ASSERT_EQ(run({"pause"}, env).status, 0);
    line = lines(run({"index"}, other).out).back();
    EXPECT_EQ(line.rfind("Paused on another disc: track 2 of long.cue, 00:0", 0), 0u) << line;
    // With a title, the other disc is named by it.
    ASSERT_EQ(run({"3"}, other).status, 0);
    line = lines(run({"index"}, env).out).back();
    EXPECT_EQ(line.rfind("Playing on another disc: track 3 of Bus Disc, 00:0", 0), 0u) << line;
}

// A command stopped (Ctrl+Z, SIGSTOP) while it holds control.lock holds no other for ever:
// after a bounded wait they say who holds it.
TEST_F(Cli, AStoppedHolderOfTheControlLockIsNamed) {
    image("short", shortDisc());
    auto holder = lockingProcess(state + "/control.lock", LockKind::OpenFile, "");
    ASSERT_EQ(kill(holder->pid(), SIGSTOP), 0);
    const std::string who = "control.lock is held by process " + std::to_string(holder->pid()) + ", which is stopped";
    Result idx = run({"index"}, env, 15s);
    ASSERT_FALSE(idx.hung) << "index waits for ever";
    EXPECT_EQ(idx.status, 0) << idx.err;
    EXPECT_EQ(lines(idx.out).back(), "What is playing cannot be known: stopped process " +
                                         std::to_string(holder->pid()) + " holds control.lock.");
    for (const char* cmd : {"stop", "1", "pause"}) {
        SCOPED_TRACE(cmd);
        Result r = run({cmd}, env, 15s);
        ASSERT_FALSE(r.hung);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(joined(r.err).find(who + "; continue it (kill -CONT " + std::to_string(holder->pid()) + ")"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(player(), 0);
    // Continued, it lets go, and the next command goes ahead.
    kill(holder->pid(), SIGCONT);
    holder.reset();
    EXPECT_EQ(lines(run({"index"}, env).out).back(), "Nothing is playing.");
}

// Ctrl+C while a play starts: either the play completes and says so, or nothing plays.
TEST_F(Cli, CtrlCWhileAPlayStartsLeavesNoSilentPlayer) {
    image("long", longDisc());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            dup2(out[1], 1);
            for (const auto& [k, v] : env)
                if (v == "<unset>") unsetenv(k.c_str());
                else setenv(k.c_str(), v.c_str(), 1);
            execl(trkplayProgram().c_str(), "trkplay", "1", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        Child play(pid);
        // Ctrl+C as the player is being started: its lock is taken, the play has not said so.
        ASSERT_TRUE(waitUntil([&] { return player() > 0; }, 10s));
        kill(pid, SIGINT);
        std::optional<int> st = play.wait(10s);
        ASSERT_TRUE(st.has_value());
        std::string said;
        char buf[256];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<std::size_t>(n));
        close(out[0]);
        if (said.find("Playing track 1") != std::string::npos) {
            EXPECT_GT(player(), 0) << "it said Playing, but nothing plays";
        } else {
            EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGINT) << "ended otherwise: " << *st;
            EXPECT_TRUE(waitForEnd(5s)) << "a player plays that no one was told of";
        }
        run({"stop"}, env);
    }
}

// A WAV cut short while it plays: what was read plays to its end, and index says where
// the track ended early.
TEST_F(Cli, AWavCutShortWhilePlayingPlaysWhatWasRead) {
    // Twelve seconds of one track in a WAV; the player reads eight ahead, then from six.
    std::vector<std::uint8_t> pcm = imageBytes(0, 75 * 12);
    const std::string wav = images + "/cut.wav";
    writeAudioFile(wav, SF_FORMAT_WAV, pcm);
    std::ofstream(images + "/cut.cue") << "TITLE \"Cut\"\nFILE \"cut.wav\" WAVE\n  TRACK 01 AUDIO\n"
                                          "    TITLE \"Whole\"\n    INDEX 01 00:00:00\n";
    env["TRKPLAY_DEVICE"] = images + "/cut.cue";
    env["SDL_DISKAUDIODELAY"] = "5";  // a quarter of real time's wait for each buffer
    ASSERT_EQ(run({"1"}, env).status, 0);
    // Cut to a little over nine seconds, within a read of 25 sectors, before the player reads that far.
    const std::int32_t keep = 75 * 9 + 10;
    const auto header = static_cast<off_t>(std::filesystem::file_size(wav) - pcm.size());
    ASSERT_EQ(truncate(wav.c_str(), header + static_cast<off_t>(keep) * 2352), 0);
    ASSERT_TRUE(waitForEnd(30s));
    expectSound(imageBytes(0, keep), false);
    EXPECT_EQ(lines(run({"index"}, env).out).back(),
              "Nothing is playing: track 1 ended early, 00:09 into it, where its data ends.");
    // A new play forgets it.
    ASSERT_EQ(run({"stop"}, env).status, 0);
}

}  // namespace

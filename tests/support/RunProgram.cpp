/*
 * Runs the programs under test as child processes and gives tests the folders they work in. A run
 * forks, enters its directory, reads standard input from /dev/null and writes standard output and
 * error to .stdout and .stderr there, applies an optional ChildSetup in the child just before
 * exec, and finishProgram waits, reads both files back and removes them. The setups made here
 * change the child alone: signal dispositions, resource limits, user and groups, mounts in a
 * private namespace, preloaded shims and the working folder. Directories are named after the
 * current gtest test, and a folder below /tmp that every user can reach holds runs and program
 * copies for the unprivileged user.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

// A file that cannot be opened gives an empty text, like an empty file; binary mode keeps line
// ends as they are.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Durations of 0 or 1 second are both written as 0 so that reports compare equal; longer ones
// stay.
std::string withoutDuration(const std::string& report)
{
    return std::regex_replace(report, std::regex("# Fit duration        0h0m[01]s\n"),
                              "# Fit duration        0h0m0s\n");
}

// Paths are relative to dir and may hold folders: "a/b/c.in" makes dir/a and dir/a/b first, and a
// folder that exists already counts as made.
void writeFiles(const std::string& dir, const std::map<std::string, std::string>& files)
{
    for (const auto& [path, text] : files) {
        // The folders on the way made with the system's own call: the C++
        // library's asks for times in 32 bits in 32-bit builds, and fails
        // on folders dated after 2038.
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            const std::string folder = dir + "/" + path.substr(0, slash);
            if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
                throw std::runtime_error("cannot make " + folder);
        }
        writeFile(dir + "/" + path, text);
    }
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The directory is removed and made again, so each call starts empty; outside a test the suite
// part is left out. The path returned is absolute, so it stays right after a child's chdir.
std::string freshDir(const std::string& name)
{
    // One directory per test, so tests that run in parallel never share one.
    std::string dir = "testdirs/";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        dir += std::string(info->test_suite_name()) + "." + info->name() + "/";
    dir += name;
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot make " + dir);
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) throw std::runtime_error("getcwd");
    return std::string(buf) + "/" + dir;
}

namespace {

std::string outPath(const std::string& dir)
{
    return dir + "/.stdout";
}

std::string errPath(const std::string& dir)
{
    return dir + "/.stderr";
}

}  // namespace

pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir, const ChildSetup& setup)
{
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // Status 126 marks a directory the child could not enter and 127 an exec that failed, so
        // the test sees them as ordinary exit statuses.
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The setup runs after the redirections, so its own messages land in the run's files, and
        // before exec, so what it changes holds for the program.
        if (setup) setup();
        // 32-bit programs may need an emulator on a 64-bit-only kernel.
        std::string runner = PROGRAM_RUNNER;
        std::vector<char*> argv;
        // With a runner, the runner is executed and the program becomes its first argument; execv
        // searches no PATH, so both need a path.
        if (!runner.empty()) argv.push_back(const_cast<char*>(runner.c_str()));
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

RunResult finishProgram(pid_t pid, const std::string& dir)
{
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult r;
    // A run ended by a signal gets status -1 and the signal's number; a normal exit gets signal 0.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    r.out = readFile(outPath(dir));
    r.err = readFile(errPath(dir));
    // Removing them leaves the directory with what the program itself wrote.
    std::remove(outPath(dir).c_str());
    std::remove(errPath(dir).c_str());
    return r;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const ChildSetup& setup)
{
    return finishProgram(startProgram(program, args, dir, setup), dir);
}

// Ignored signals and the blocked mask pass through fork and exec, so whatever the test process
// ignores or blocks would reach the program; after this it meets each of these signals with its
// default action.
void defaultSignals()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Only the soft limit changes; with SIGXFSZ at its default, a write beyond the limit ends the
// program by that signal, which finishProgram reports.
ChildSetup fileSizeLimit(rlim_t limit)
{
    return [limit] {
        defaultSignals();
        rlimit lowered{};
        getrlimit(RLIMIT_FSIZE, &lowered);
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    };
}

bool runningAsRoot()
{
    return geteuid() == 0;
}

// Without root it does nothing and the program runs as the test's own user; with root the groups
// go first, then the group, then the user, since after setuid the process may no longer change the
// others, and any failure ends the child with 125.
ChildSetup unprivileged(const std::vector<gid_t>& groups)
{
    return [groups] {
        if (!runningAsRoot()) return;
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(UNPRIVILEGED) != 0 ||
            setuid(UNPRIVILEGED) != 0)
            _exit(125);
    };
}

// The drop is tried in a forked child so the test process stays root; exit 0 means all three calls
// succeeded.
bool canGiveUpRoot()
{
    if (!runningAsRoot()) return true;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        unprivileged()();
        _exit(0);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
}

namespace {

// The folder below /tmp that every user may reach, made once per test
// process and removed with everything in it when the process ends.
class ReachableFolder {
public:
    ReachableFolder()
    {
        char name[] = "/tmp/kivar-tests-XXXXXX";
        // mkdtemp makes the folder for its owner alone; the chmod lets every user read and enter
        // it.
        if (!mkdtemp(name) || chmod(name, 0755) != 0)
            throw std::runtime_error("cannot make a folder below /tmp");
        path = name;
        // The owner is recorded because forked children hold a copy of this static object too.
        owner = getpid();
    }
    ~ReachableFolder()
    {
        // Only the process that made it; its children end by _exit or exec.
        if (getpid() == owner)
            std::system(("chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'").c_str());
    }
    std::string path;

private:
    pid_t owner = 0;
};

const std::string& reachableFolder()
{
    // Made at the first call and destroyed when the process ends.
    static ReachableFolder folder;
    return folder.path;
}

}  // namespace

std::string freshReachableDir(const std::string& name)
{
    std::string dir = reachableFolder() + "/";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        dir += std::string(info->test_suite_name()) + "." + info->name() + "/";
    dir += name;
    const std::string cmd = "rm -rf '" + dir + "' && mkdir -p -m 0755 '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot make " + dir);
    // mkdir -p gives the mode only to the last folder; this opens its parent as well, e.g. the
    // "Suite.Test" folder of "Suite.Test/run".
    chmod(dir.substr(0, dir.rfind('/')).c_str(), 0755);
    return dir;
}

std::string reachableProgram(const std::string& program)
{
    // The copy is named by the program's last path component and made once per process; a later
    // program with the same name gets the first copy.
    const std::string copy = reachableFolder() + "/" + program.substr(program.rfind('/') + 1);
    if (!fileExists(copy)) {
        writeFile(copy, readFile(program));
        if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("cannot copy " + program);
    }
    return copy;
}

void giveToUnprivileged(const std::string& path)
{
    // lchown changes a symbolic link itself, not its target; without root nothing changes.
    if (runningAsRoot() && lchown(path.c_str(), UNPRIVILEGED, UNPRIVILEGED) != 0)
        throw std::runtime_error("cannot give " + path + " away");
}

namespace {

// The child in a mount namespace of its own, private so that nothing of it
// reaches the test's own mounts.
bool ownMountNamespace()
{
    // Making / private, recursively, keeps mounts made afterwards from reaching the test's
    // namespace.
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In a mount namespace of the child's own, source shown again at target.
bool bindInOwnNamespace(const std::string& source, const std::string& target)
{
    return ownMountNamespace() && mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace

ChildSetup readOnlyMount(const std::string& source, const std::string& target)
{
    return [source, target] {
        // A bind mount takes no read-only flag when first made, so read-only needs the second
        // remount step.
        if (!bindInOwnNamespace(source, target) ||
            mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(SETUP_FAILED);
    };
}

ChildSetup bindMount(const std::string& source, const std::string& target)
{
    return [source, target] {
        if (!bindInOwnNamespace(source, target)) _exit(SETUP_FAILED);
    };
}

ChildSetup descriptorLimit(rlim_t limit)
{
    return [limit] {
        rlimit lowered{};
        getrlimit(RLIMIT_NOFILE, &lowered);
        // The program starts with its standard streams alone.
        for (rlim_t fd = 3; fd < lowered.rlim_cur && fd < 65536; ++fd) close(static_cast<int>(fd));
        lowered.rlim_cur = limit;
        // Only the soft limit changes; a limit above the hard one fails here and ends the child.
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) _exit(SETUP_FAILED);
    };
}

ChildSetup preloaded(const std::string& shim)
{
    // The shim's name gives the library, e.g. "fail_close" gives libfail_close.so in SHIMS_DIR.
    const std::string library = SHIMS_DIR "/lib" + shim + ".so";
    return [library] {
        // An emulator passes the variable on to the program alone.
        const std::string runner = PROGRAM_RUNNER;
        // Without an emulator the variable reaches the program through exec, as the child's
        // environment does.
        if (runner.empty())
            setenv("LD_PRELOAD", library.c_str(), 1);
        else
            setenv("QEMU_SET_ENV", ("LD_PRELOAD=" + library).c_str(), 1);
    };
}

namespace {

// Whether the overlay at "merged" numbers a name of its lower layer alone
// beyond 32 bits, as xino=on does where it can spare the high bits (an
// overlay that cannot gives the option up).
bool lowerNamesBeyond32Bits(const std::map<std::string, std::string>& files)
{
    for (const auto& file : files) {
        struct stat info;
        // The first file that the upper layer does not hold decides; with none, the answer is
        // false and an xino=on setup fails.
        if (lstat(("upper/" + file.first).c_str(), &info) == 0) continue;
        return stat(("merged/" + file.first).c_str(), &info) == 0 && info.st_ino > UINT32_MAX;
    }
    return false;
}

}  // namespace

ChildSetup overlaid(const std::map<std::string, std::string>& files, const std::string& xino)
{
    return [files, xino] {
        // The layers are made in the current folder, the run's directory.
        for (const char* folder : {"lower", "upper", "work", "merged"})
            if (mkdir(folder, 0755) != 0 && errno != EEXIST) _exit(SETUP_FAILED);
        // The tmpfs on "lower" exists only in the child's namespace, so the files written into it
        // vanish with the run.
        if (!ownMountNamespace() || mount("lower", "lower", "tmpfs", 0, nullptr) != 0)
            _exit(SETUP_FAILED);
        try {
            writeFiles("lower", files);
        } catch (const std::exception&) {
            _exit(SETUP_FAILED);
        }
        const std::string layers = "lowerdir=lower,upperdir=upper,workdir=work,xino=" + xino;
        // With xino=on the overlay must really number lower names beyond 32 bits, else the setup
        // fails; the program then starts in "merged".
        if (mount("overlay", "merged", "overlay", 0, layers.c_str()) != 0 ||
            (xino == "on" && !lowerNamesBeyond32Bits(files)) || chdir("merged") != 0)
            _exit(SETUP_FAILED);
    };
}

bool setInodeFlags(const std::string& path, int flags)
{
    // O_NONBLOCK keeps the open from waiting on a special file.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int now = 0;
    bool set = ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
    // Append-only and immutable are cleared before flags is added, so flags replaces both, and 0
    // clears them.
    now = (now & ~(FS_APPEND_FL | FS_IMMUTABLE_FL)) | flags;
    set = set && ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
    close(fd);
    return set;
}

InodeFlags::~InodeFlags()
{
    // Clearing both flags at the end lets the test's files be changed and removed again; a path
    // set twice is cleared twice.
    for (const std::string& path : paths) setInodeFlags(path, 0);
}

bool InodeFlags::set(const std::string& path, int flags)
{
    // The path is recorded before the attempt, so a failed set is cleared too.
    paths.push_back(path);
    return setInodeFlags(path, flags);
}

namespace {

// The last folder of the chain below dir, open; made when make is set.
int folderBelow(const std::string& dir, const std::vector<std::string>& chain, bool make)
{
    // Walking one name at a time with openat lets the whole path exceed the system's path length;
    // each step closes the folder before it, and an empty chain returns dir itself.
    int at = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : chain) {
        // A failed mkdirat, e.g. for a folder that exists, is passed over; the openat below
        // decides.
        if (make) mkdirat(at, name.c_str(), 0755);
        const int next = openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(at);
        if (next < 0) throw std::runtime_error("cannot enter " + name);
        at = next;
    }
    return at;
}

}  // namespace

std::vector<std::string> deepFolders(const std::string& dir, size_t depth)
{
    std::vector<std::string> chain;
    size_t length = dir.size();
    // Each 200-character folder adds 201 with its slash, named a to z in turn. With dir of length
    // 50 and depth 500: a gives 251, b gives 452, then 653 would exceed 500, so a last folder of
    // 500 - 452 - 1 = 47 "z"s brings the path to exactly 500.
    while (length + 201 <= depth) {
        chain.push_back(std::string(200, 'a' + static_cast<char>(chain.size() % 26)));
        length += 201;
    }
    // Fewer than two characters left give no last folder, since it needs a slash and one
    // character.
    if (length + 2 <= depth) {
        chain.push_back(std::string(depth - length - 1, 'z'));
        length = depth;
    }
    close(folderBelow(dir, chain, true));
    return chain;
}

ChildSetup enterFolders(const std::vector<std::string>& chain)
{
    // Entering one relative name at a time lets the program start in a folder whose full path
    // exceeds the path limit; a failed step ends the child with 126, as in startProgram.
    return [chain] {
        for (const std::string& name : chain)
            if (chdir(name.c_str()) != 0) _exit(126);
    };
}

void writeFileBelow(const std::string& dir, const std::vector<std::string>& chain,
                    const std::string& name, const std::string& text)
{
    const int folder = folderBelow(dir, chain, false);
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    close(folder);
    // A short write counts as a failure.
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write " + name);
    close(fd);
}

std::string readFileBelow(const std::string& dir, const std::vector<std::string>& chain,
                          const std::string& name)
{
    const int folder = folderBelow(dir, chain, false);
    // A file that cannot be opened gives an empty text, as readFile does.
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    close(folder);
    std::string text;
    char buf[4096];
    ssize_t got = 0;
    while (fd >= 0 && (got = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
    if (fd >= 0) close(fd);
    return text;
}

std::vector<std::string> namesInChain(const std::string& dir, const std::vector<std::string>& chain)
{
    const int folder = folderBelow(dir, chain, false);
    std::vector<std::string> names;
    // A folder opened with O_PATH cannot be listed, so "." is opened again for reading; fdopendir
    // takes that descriptor, and closedir closes it.
    DIR* listing = fdopendir(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    close(folder);
    if (!listing) return names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    // readdir gives names in no set order; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

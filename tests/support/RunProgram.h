#ifndef TEST_RUN_PROGRAM_H
#define TEST_RUN_PROGRAM_H

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// What a finished program left behind.
struct RunResult {
    int status = -1;       // exit status; -1 when it did not exit normally
    int signal = 0;        // the signal that ended it; 0 when it exited
    std::string out;       // standard output
    std::string err;       // standard error
};

// Work done in the child after its streams are set up and before the
// program starts (limits, signal dispositions, other streams).
using ChildSetup = std::function<void()>;

// The signals that end a run early (SIGINT, SIGTERM, SIGHUP, SIGPIPE) and
// SIGXFSZ with their default disposition and unblocked, as in a shell's
// foreground job.
void defaultSignals();

// defaultSignals, and no file grows beyond limit bytes: a write past the
// limit raises SIGXFSZ at its default disposition, as under "ulimit -f".
ChildSetup fileSizeLimit(rlim_t limit);

// The unprivileged id that runs a program in place of root (nobody).
const uid_t UNPRIVILEGED = 65534;

bool runningAsRoot();

// Gives up root in the child, as a user runs the program: the unprivileged
// id, its group and the groups given besides. Nothing when the test does
// not run as root (it is a user already).
ChildSetup unprivileged(const std::vector<gid_t>& groups = {});

// Whether a child can give up root (or the tests run as a user already):
// a test whose runs give up root skips only without it.
bool canGiveUpRoot();

// A fresh empty directory for one test below a folder that every user may
// reach, whoever may enter the clone (the folder is made below /tmp for the
// test process and removed when it ends): for runs that give up root.
std::string freshReachableDir(const std::string& name);
// A copy of program in that folder, which a run given up root may start.
std::string reachableProgram(const std::string& program);

// Gives path (not a link's target) to the unprivileged id and its group
// when the tests run as root.
void giveToUnprivileged(const std::string& path);

// The exit status of a child whose setup could not be done.
const int SETUP_FAILED = 124;

// In a mount namespace of the child's own, the folder source shown again,
// read-only, at the folder target (both relative to the directory the child
// runs in), as on a read-only file system. A child that may not do so exits
// with SETUP_FAILED.
ChildSetup readOnlyMount(const std::string& source, const std::string& target);

// In a mount namespace of the child's own, the file source shown again at
// the file target (both relative to the directory the child runs in): a
// file mounted over a name. A child that may not do so exits with
// SETUP_FAILED.
ChildSetup bindMount(const std::string& source, const std::string& target);

// The child starts with its standard streams alone and may hold at most
// limit descriptors at a time.
ChildSetup descriptorLimit(rlim_t limit);

// The program runs with the test library shim (one of tests/shims, by its
// name) preloaded: the library functions it defines fail as it says.
ChildSetup preloaded(const std::string& shim);

// In a mount namespace of the child's own, an overlay mounted at folder
// "merged", where the child then runs: its lower layer a memory file system
// of its own holding files (by relative path), its upper layer folder
// "upper" (with "work" beside it) on the file system of the directory the
// child runs in, where what the run writes stays. The layers lie on two
// file systems, as on a live system or a container's overlay. xino is the
// overlay's option of that name: with "off" a file reports its layer's
// device and a folder the overlay's; with "on" every name reports the
// overlay's device, and names from the lower layer carry the layer's number
// in the high bits of their inode numbers, beyond 32 bits. A child that may
// not do so exits with SETUP_FAILED.
ChildSetup overlaid(const std::map<std::string, std::string>& files, const std::string& xino);

// Sets the inode flags of path (FS_APPEND_FL, FS_IMMUTABLE_FL; 0 clears
// them); false where the file system or the process cannot.
bool setInodeFlags(const std::string& path, int flags);

// Inode flags set for a test and cleared again when it lives no longer, so
// that the folders can be cleared.
class InodeFlags {
public:
    InodeFlags() = default;
    InodeFlags(const InodeFlags&) = delete;
    InodeFlags& operator=(const InodeFlags&) = delete;
    ~InodeFlags();
    // setInodeFlags, cleared at the end whether or not it took.
    bool set(const std::string& path, int flags);

private:
    std::vector<std::string> paths;
};

// A chain of folders below dir, each named by 200 characters, as deep as
// the absolute name of the last reaches depth characters: the names in
// order. Named in full, the last is too long for the system; entered one
// at a time, it is an ordinary working directory.
std::vector<std::string> deepFolders(const std::string& dir, size_t depth);
// Enters the chain below the directory the child runs in.
ChildSetup enterFolders(const std::vector<std::string>& chain);
// A file in the last folder of the chain below dir.
void writeFileBelow(const std::string& dir, const std::vector<std::string>& chain,
                    const std::string& name, const std::string& text);
std::string readFileBelow(const std::string& dir, const std::vector<std::string>& chain,
                          const std::string& name);
// The names in the last folder of the chain below dir, in order.
std::vector<std::string> namesInChain(const std::string& dir, const std::vector<std::string>& chain);

// Runs program with args in directory dir (created if missing), stdin from
// /dev/null, and captures both streams whole.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const ChildSetup& setup = nullptr);

// The two halves of runProgram, for a test that acts on the program while
// it runs: startProgram returns its process id, finishProgram waits for it.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir, const ChildSetup& setup = nullptr);
RunResult finishProgram(pid_t pid, const std::string& dir);

// A fresh empty directory for one test, below a directory of the running
// test's own.
std::string freshDir(const std::string& name);

// A report with its fit duration read as 0h0m0s. The duration depends on
// the clock: a run that takes under a second reads 0h0m0s or, across a
// second boundary, 0h0m1s.
std::string withoutDuration(const std::string& report);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
// Each of files (text by relative path) written below dir, with the
// folders on the way.
void writeFiles(const std::string& dir, const std::map<std::string, std::string>& files);
bool fileExists(const std::string& path);

#endif

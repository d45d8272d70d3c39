#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>

namespace orvalis::testing {

// How a program's child process is set up. Every signal has its default disposition and
// none is blocked, as a shell starts a program.
struct Launch {
    // The program; the tool where empty.
    QByteArray program{};
    // Working folder of the child; the test's own where empty.
    QByteArray folder{};
    // Variables set in the child before the test's own environment.
    QByteArrayList environment{};
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // The address space of the child, in bytes (prlimit --as).
    rlim_t addressSpace = RLIM_INFINITY;
    // A limit on the processes, threads included, of a user of the child's own: as
    // root, the child runs as a user that owns nothing else on the machine.
    std::optional<rlim_t> processLimit{};
    // The user the child runs as, where the test runs as root.
    std::optional<uid_t> user{};
    // Processors the child may run on, or all.
    int processors = 0;
    // A process group of its own, as a shell gives a job.
    bool ownGroup = false;
    enum class Stdout { Pipe, DevFull, ClosedPipe } stdoutTo = Stdout::Pipe;
    // stderr a terminal, as in a shell, instead of a pipe.
    bool stderrTerminal = false;
};

// A user that owns nothing on the machine, a different one for each test process
// since the tests run side by side, so that a process limit counts only the child's
// own threads. The kernel does not hold root to RLIMIT_NPROC.
uid_t nobodyElse();

// Where the test runs as root, why `user` could not run a program at one of the paths
// given (the tool, the test's folder): the first of them that a folder on its way
// closes to that user, as a clone in root's home or in a mktemp -d folder (mode 700)
// is closed. Empty where the user reaches them all, or where the test is not root.
QByteArray unreachableBy(uid_t user, const QByteArrayList& paths);

// The tool: the program a launch starts unless it names another.
QByteArray toolPath();

struct Result {
    // The exit status, or -1 when the child did not exit normally.
    int status = -1;
    // The signal that ended the child, or 0.
    int signal = 0;
    QByteArray out;
    QByteArray err;
};

// A program, the tool unless the launch names another, as a child process started by
// fork and exec, its arguments passed as raw bytes. Dropped before it is finished, it
// is killed.
class ToolProcess {
public:
    ToolProcess(const QByteArrayList& arguments, const Launch& launch = {});
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Reads stdout until it holds a whole line, or ends.
    bool waitForLine();

    void signal(int number) const;

    pid_t id() const { return pid; }

    // Reads both outputs to their end and waits for the child.
    Result finish();

private:
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    Result result;
};

// The tool run to its end with these arguments, in the working folder.
Result runTool(const QByteArrayList& arguments, const QString& workingFolder, Launch launch = {});
Result runTool(const QStringList& arguments, const QString& workingFolder,
               rlim_t fileSizeLimit = RLIM_INFINITY);

}  // namespace orvalis::testing

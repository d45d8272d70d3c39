#include "support/tool_process.h"

#include <QFile>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace orvalis::testing {

namespace {

bool readSome(int fd, QByteArray& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into.append(buffer, got);
        return true;
    }
}

}  // namespace

uid_t nobodyElse() {
    return static_cast<uid_t>(100000 + getpid());
}

QByteArray unreachableBy(uid_t user, const QByteArrayList& paths) {
    if (getuid() != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls in the child.
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) {
            _exit(255);
        }
        for (int i = 0; i < paths.size(); ++i) {
            if (access(paths[i].constData(), X_OK) != 0) {
                _exit(i + 1);
            }
        }
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return QByteArrayLiteral("cannot tell whether another user reaches the test's files");
    }
    const int code = WEXITSTATUS(status);
    if (code == 0) {
        return {};
    }
    if (code > paths.size()) {
        return QByteArrayLiteral("cannot run a child as another user");
    }
    return "another user cannot reach " + paths[code - 1] +
           " (a folder on the way is closed to others, as a clone in a mode 700 home is)";
}

QByteArray toolPath() {
    return QByteArrayLiteral(ORVALIS_CLI);
}

ToolProcess::ToolProcess(const QByteArrayList& arguments, const Launch& launch) {
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        return;
    }
    if (launch.stderrTerminal) {
        close(errPipe[0]);
        close(errPipe[1]);
        if (openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0) {
            return;
        }
        fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(errPipe[1], F_SETFD, FD_CLOEXEC);
    }
    QByteArrayList all =
        QByteArrayList{launch.program.isEmpty() ? toolPath() : launch.program} + arguments;
    std::vector<char*> argv;
    for (QByteArray& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    QByteArrayList variables = launch.environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables += *variable;
    }
    if (launch.processLimit) {
        // The sanitizers' leak check needs a thread of its own at exit.
        variables.prepend("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
    }
    std::vector<char*> envp;
    for (QByteArray& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const uid_t user = launch.user.value_or(nobodyElse());
    const bool otherUser = (launch.processLimit || launch.user) && getuid() == 0;
    pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) {
            sigaction(signal, &plain, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (launch.ownGroup) {
            setpgid(0, 0);
        }
        if (!launch.folder.isEmpty() && chdir(launch.folder.constData()) != 0) {
            _exit(126);
        }
        if (launch.processors > 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int cpu = 0; cpu < launch.processors; ++cpu) {
                CPU_SET(cpu, &set);
            }
            sched_setaffinity(0, sizeof set, &set);
        }
        if (launch.processLimit) {
            const rlimit limit{*launch.processLimit, *launch.processLimit};
            if (setrlimit(RLIMIT_NPROC, &limit) != 0) {
                _exit(126);
            }
        }
        if (otherUser && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
            _exit(126);
        }
        if (launch.addressSpace != RLIM_INFINITY) {
            const rlimit limit{launch.addressSpace, launch.addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0) {
                _exit(126);
            }
        }
        if (launch.fileSizeLimit != RLIM_INFINITY) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = launch.fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        switch (launch.stdoutTo) {
            case Launch::Stdout::Pipe:
                dup2(outPipe[1], STDOUT_FILENO);
                break;
            case Launch::Stdout::DevFull:
                dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
                break;
            case Launch::Stdout::ClosedPipe: {
                int unread[2];
                if (pipe(unread) != 0) {
                    _exit(126);
                }
                close(unread[0]);
                dup2(unread[1], STDOUT_FILENO);
                break;
            }
        }
        dup2(errPipe[1], STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    outFd = outPipe[0];
    errFd = errPipe[0];
}

ToolProcess::~ToolProcess() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        finish();
    }
}

bool ToolProcess::waitForLine() {
    while (!result.out.contains('\n')) {
        if (!readSome(outFd, result.out)) {
            return false;
        }
    }
    return true;
}

void ToolProcess::signal(int number) const {
    kill(pid, number);
}

Result ToolProcess::finish() {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 &&
                !readSome(fds[i].fd, i == 0 ? result.out : result.err)) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    outFd = errFd = -1;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    pid = -1;
    return result;
}

Result runTool(const QByteArrayList& arguments, const QString& workingFolder, Launch launch) {
    launch.folder = QFile::encodeName(workingFolder);
    return ToolProcess(arguments, launch).finish();
}

Result runTool(const QStringList& arguments, const QString& workingFolder, rlim_t fileSizeLimit) {
    QByteArrayList bytes;
    for (const QString& argument : arguments) {
        bytes += argument.toUtf8();
    }
    Launch launch;
    launch.fileSizeLimit = fileSizeLimit;
    return runTool(bytes, workingFolder, launch);
}

}  // namespace orvalis::testing

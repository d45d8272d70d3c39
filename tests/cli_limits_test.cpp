// The real orvalis-cli where the machine holds it short: few threads, few processors,
// little memory, names it cannot take, and stopped the way a shell stops it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace orvalis {
namespace {

using testing::entries;
using testing::readAll;

// A user that owns nothing on the machine, a different one for each test process
// since the tests run side by side, so that a process limit counts only the child's
// own threads. The kernel does not hold root to RLIMIT_NPROC.
uid_t nobodyElse() {
    return static_cast<uid_t>(100000 + getpid());
}

// How a child is started. Every signal has its default disposition and none is
// blocked, as a shell starts a program.
struct Launch {
    QByteArray folder;
    QByteArrayList environment;
    std::optional<rlim_t> processLimit;
    // Processors the child may run on, or all.
    int processors = 0;
    // A process group of its own, as a shell gives a job.
    bool ownGroup = false;
};

struct Outcome {
    // The exit status, or -1 when the child ended by a signal.
    int status = -1;
    int signal = 0;
    QByteArray out;
    QByteArray err;
};

class Child {
public:
    Child(const QByteArray& program, const QByteArrayList& arguments, const Launch& launch) {
        int outPipe[2];
        int errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
            return;
        }
        QByteArrayList all = QByteArrayList{program} + arguments;
        std::vector<char*> argv;
        for (QByteArray& argument : all) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        QByteArrayList variables = launch.environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            variables += *variable;
        }
        const uid_t user = nobodyElse();
        if (launch.processLimit) {
            // The sanitizers' leak check needs a thread of its own at exit.
            variables.prepend("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
        }
        std::vector<char*> envp;
        for (QByteArray& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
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
                if (setrlimit(RLIMIT_NPROC, &limit) != 0 ||
                    (getuid() == 0 && (setgid(user) != 0 || setuid(user) != 0))) {
                    _exit(126);
                }
            }
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        outFd = outPipe[0];
        errFd = errPipe[0];
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            finish();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t id() const { return pid; }

    Outcome finish() {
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
                    !readSome(fds[i].fd, i == 0 ? outcome.out : outcome.err)) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                }
            }
        }
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid) {
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        pid = -1;
        return outcome;
    }

private:
    static bool readSome(int fd, QByteArray& into) {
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

    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    Outcome outcome;
};

QByteArrayList bytesOf(const QStringList& arguments) {
    QByteArrayList bytes;
    for (const QString& argument : arguments) {
        bytes += argument.toUtf8();
    }
    return bytes;
}

Outcome runCli(const QStringList& arguments, const QString& folder, Launch launch = {}) {
    launch.folder = QFile::encodeName(folder);
    return Child(ORVALIS_CLI, bytesOf(arguments), launch).finish();
}

// True when folder `b` holds exactly the files of folder `a`, byte for byte.
::testing::AssertionResult sameFolders(const QString& a, const QString& b) {
    const QStringList names = entries(a);
    if (entries(b) != names) {
        return ::testing::AssertionFailure() << "names differ: " << names.join(' ').toStdString()
                                             << " | " << entries(b).join(' ').toStdString();
    }
    for (const QString& name : names) {
        if (readAll(a + "/" + name) != readAll(b + "/" + name)) {
            return ::testing::AssertionFailure() << name.toStdString() << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

class CliLimits : public ::testing::Test {
protected:
    void SetUp() override {
        // The child may run as another user, which must be able to write here.
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// Each row holds the tool to fewer threads than --jobs asks for: the run says so in
// one line, unless --quiet, and writes the same bytes as a run on one thread.
struct ThreadCase {
    const char* name;
    QStringList arguments;
    Launch launch;
    QByteArray err;
};

void PrintTo(const ThreadCase& value, std::ostream* out) {
    *out << value.name;
}

class CliThreads : public CliLimits, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(CliThreads, fewer_threads_than_asked_make_the_same_bytes) {
    const ThreadCase& row = GetParam();
    if (row.launch.processors > 0 && std::thread::hardware_concurrency() < 2) {
        GTEST_SKIP() << "one processor only";
    }
    const QStringList common = {"--seed", "61", "--count", "6", "--heights", "png16", "--json"};
    ASSERT_EQ(runCli(common + QStringList{"-q", "-j", "1", "-o", "reference"}, dir.path()).status,
              0);
    const Outcome outcome =
        runCli(common + row.arguments + QStringList{"-o", "out"}, dir.path(), row.launch);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_TRUE(sameFolders(path("reference"), path("out")));
}

Launch processLimit(rlim_t threads) {
    Launch launch;
    launch.processLimit = threads;
    return launch;
}

Launch processors(int count) {
    Launch launch;
    launch.processors = count;
    return launch;
}

INSTANTIATE_TEST_SUITE_P(
    cli, CliThreads,
    ::testing::Values(
        ThreadCase{"three_threads_allowed",
                   {"-j", "4"},
                   processLimit(3),
                   "orvalis-cli: only 3 of 4 threads could be started; making the maps on 3 "
                   "threads instead of 4\n"},
        ThreadCase{"one_thread_allowed",
                   {"-j", "4"},
                   processLimit(1),
                   "orvalis-cli: only 1 of 4 threads could be started; making the maps on 1 "
                   "thread instead of 4\n"},
        ThreadCase{"one_thread_allowed_quietly", {"-j", "4", "-q"}, processLimit(1), ""},
        ThreadCase{"more_jobs_than_processors",
                   {"-j", "3"},
                   processors(2),
                   "orvalis-cli: this process may use 2 processors; making the maps on 2 threads "
                   "instead of 3\n"},
        ThreadCase{"more_jobs_than_processors_quietly", {"-j", "3", "-q"}, processors(2), ""}),
    [](const ::testing::TestParamInfo<ThreadCase>& param) {
        return std::string(param.param.name);
    });

// Every file of map 1 of seed 7 that the arguments ask for, by name, each holding
// "an older map", in a folder "out".
QStringList olderMapIn(const QString& folder, const QStringList& names) {
    QDir(folder).mkpath("out");
    for (const QString& name : names) {
        QFile file(folder + "/out/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write("an older map") != 12) {
            return {};
        }
    }
    return entries(folder + "/out");
}

// Memory runs out at one place of a map's work, as the environment asks: the run ends
// with one line that names the file and status 1, and not one name of the map changes.
struct MemoryCase {
    const char* place;
    QStringList arguments;
    // The file whose making fails.
    const char* file;
};

void PrintTo(const MemoryCase& value, std::ostream* out) {
    *out << value.place;
}

class CliMemory : public CliLimits, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(CliMemory, short_memory_leaves_the_old_files_as_they_were) {
    const MemoryCase& row = GetParam();
    const QStringList common = QStringList{"--seed", "7"} + row.arguments;
    ASSERT_EQ(runCli(common + QStringList{"-q", "-o", "reference"}, dir.path()).status, 0);
    const QStringList names = olderMapIn(dir.path(), entries(path("reference")));
    ASSERT_FALSE(names.isEmpty());
    ASSERT_TRUE(names.contains(row.file));

    Launch launch;
    launch.environment = {"ORVALIS_FAIL_ALLOCATION=" + QByteArray(row.place)};
    const Outcome outcome = runCli(common + QStringList{"-o", "out"}, dir.path(), launch);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "seed 7\n");
    EXPECT_EQ(outcome.err,
              "orvalis-cli: cannot make out/" + QByteArray(row.file) + ": not enough memory\n");
    EXPECT_EQ(entries(path("out")), names);
    for (const QString& name : names) {
        EXPECT_EQ(readAll(path("out/" + name)), "an older map") << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    cli, CliMemory,
    ::testing::Values(
        MemoryCase{"picture", {}, "island-7-0001-color.bmp"},
        MemoryCase{"picture", {"-f", "png"}, "island-7-0001-color.png"},
        MemoryCase{"enlarge", {"--scale", "3"}, "island-7-0001-color.bmp"},
        MemoryCase{"encode", {"-f", "png", "--scale", "2"}, "island-7-0001-color.png"},
        MemoryCase{"resample", {"--heights", "pfm", "--size", "513"}, "island-7-0001-height.pfm"},
        MemoryCase{"heights", {"--heights", "pfm"}, "island-7-0001-height.pfm"},
        MemoryCase{"heights", {"--heights", "r16", "--size", "33"}, "island-7-0001-height.r16"},
        MemoryCase{"grey", {"--heights", "png16", "--json"}, "island-7-0001-height.png"},
        MemoryCase{"exr", {"--heights", "exr", "--size", "100"}, "island-7-0001-height.exr"},
        MemoryCase{"mask", {"--masks", "--size", "64"}, "island-7-0001-land.png"}),
    [](const ::testing::TestParamInfo<MemoryCase>& param) {
        std::string name = param.param.place;
        for (const QString& argument : param.param.arguments) {
            for (const QChar c : argument) {
                if (c.isLetterOrNumber()) {
                    name += c.toLatin1();
                }
            }
        }
        return name;
    });

// A terminal sends Ctrl-C to the whole foreground job: the shell and the tool it runs.
// The shell goes on with its loop when the tool exits by itself, and stops when the
// tool ends by the signal.
TEST_F(CliLimits, a_shell_loop_stops_at_the_first_interrupt) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        const QByteArray script =
            QByteArrayLiteral("for seed in 1 2 3; do '") + ORVALIS_CLI +
            "' --seed \"$seed\" --count 400 --format png --out out --quiet; done; echo ended";
        Launch launch;
        launch.folder = QFile::encodeName(dir.path());
        launch.ownGroup = true;
        Child shell("/bin/bash", {"-c", script}, launch);
        // The signal is meant to land while the tool is writing maps.
        const auto started = std::chrono::steady_clock::now();
        while (QDir(path("out")).entryList(QDir::Files).size() < 4 &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(-shell.id(), signal);
        const Outcome outcome = shell.finish();
        EXPECT_EQ(outcome.signal, signal) << outcome.status;
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.startsWith("orvalis-cli: interrupted after "))
            << outcome.err.toStdString();
        EXPECT_EQ(outcome.err.count('\n'), 1) << outcome.err.toStdString();
        QDir(path("out")).removeRecursively();
    }
}

}  // namespace
}  // namespace orvalis

#include "output/output_folder.h"

#include "process/byte_names.h"
#include "process/printable.h"

#include <QByteArrayList>
#include <QByteArrayView>
#include <QtGlobal>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace orvalis {

namespace {

constexpr int NameMax = 255;
constexpr int RandomLetters = 6;
constexpr int NameAttempts = 100;

// A plain int, so that no thread's first failure has a destructor to register.
thread_local int lastError = 0;

QString reason(int error) {
    lastError = error;
    return QString::fromStdString(std::system_category().message(error));
}

QString failure(const QString& shown, int error) {
    return QStringLiteral("cannot write %1: %2").arg(printable(shown), reason(error));
}

QByteArray joinPath(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// SIGINT, SIGTERM and SIGHUP wait while one lives on this thread. Between naming a
// temporary and renaming it into place a signal that ends the process would leave the
// temporary behind; blocked, it arrives once the name holds the complete file.
class BlockedInterrupts {
public:
    BlockedInterrupts() {
        sigset_t interrupts;
        sigemptyset(&interrupts);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&interrupts, signal);
        }
        pthread_sigmask(SIG_BLOCK, &interrupts, &saved);
    }
    ~BlockedInterrupts() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
    BlockedInterrupts(const BlockedInterrupts&) = delete;
    BlockedInterrupts& operator=(const BlockedInterrupts&) = delete;

private:
    sigset_t saved{};
};

// `.<name>.orvalis-tmp-XXXXXX`, cut short where needed so that it is still a valid
// name: the name is shortened at a character boundary, the marker never.
QByteArray temporaryName(const QByteArray& name) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> fallback{0};
    unsigned char random[RandomLetters];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        // Only the uniqueness of the name matters; O_EXCL and linkat settle collisions.
        const auto mixed = static_cast<unsigned>(
            std::chrono::steady_clock::now().time_since_epoch().count() ^ getpid());
        const unsigned count = fallback.fetch_add(1);
        for (int i = 0; i < RandomLetters; ++i) {
            random[i] = static_cast<unsigned char>((mixed >> (i * 5)) + count * 7 + i);
        }
    }
    constexpr int Kept = NameMax - 1 - int(sizeof TemporaryMarker - 1) - RandomLetters;
    qsizetype keep = std::min<qsizetype>(name.size(), Kept);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    QByteArray temporary = '.' + name.left(keep) + TemporaryMarker;
    for (const unsigned char byte : random) {
        temporary += Letters[byte % (sizeof Letters - 1)];
    }
    return temporary;
}

int writeAll(int file, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        data += written;
        left -= written;
    }
    return 0;
}

// Gives the unnamed file a name in the folder: through /proc, which needs no
// privilege, or by the descriptor itself where /proc is not mounted.
int linkUnnamed(int file, int folder, const QByteArray& name) {
    char procPath[48];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", file);
    if (::linkat(AT_FDCWD, procPath, folder, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return ::linkat(file, "", folder, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Syncs a folder's names. Some file systems cannot sync a folder at all and say so;
// for them there is nothing more to do, and the files themselves are synced.
int syncFolder(int folder) {
    if (::fsync(folder) == 0 || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS) {
        return 0;
    }
    return errno;
}

// Opens the folder one name at a time from where the path starts, so that no call
// sees more than one name and a path of any length works; with `create`, each missing
// folder is made on the way. Returns the descriptor, or -1 with the reason in error.
int openFolder(const QByteArray& path, bool create, int& error) {
    constexpr int Flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (path.isEmpty()) {
        error = ENOENT;
        return -1;
    }
    int folder = ::open(path.startsWith('/') ? "/" : ".", Flags);
    if (folder < 0) {
        error = errno;
        return -1;
    }
    for (const QByteArray& name : path.split('/')) {
        if (name.isEmpty()) {
            continue;
        }
        int made = 0;
        if (create && ::mkdirat(folder, name.constData(), 0777) != 0) {
            made = errno;
        }
        const int next = ::openat(folder, name.constData(), Flags);
        const int opened = errno;
        // A new folder's name is made durable in the folder that received it, the
        // first new one's parent and each new folder in turn; the last, the output
        // folder, is synced with the names of its files.
        const int synced = create && made == 0 && next >= 0 ? syncFolder(folder) : 0;
        ::close(folder);
        if (next < 0) {
            // A folder that could not be made gives its own reason; one that exists
            // but cannot be opened (a file, a dangling link) gives the reason of that.
            error = made != 0 && made != EEXIST ? made : opened;
            return -1;
        }
        if (synced != 0) {
            ::close(next);
            error = synced;
            return -1;
        }
        folder = next;
    }
    return folder;
}

// Writes the bytes to a new file in the folder, without a name where the file system
// allows it and under a hidden temporary name otherwise, and syncs them. Returns 0 with
// the file's descriptor and any temporary name set, or the reason with neither left.
int stageIn(int folder, const QByteArray& name, const QByteArray& bytes, int& file,
            QByteArray& temporary) {
    if (name.isEmpty()) {
        return EISDIR;
    }
    if (name.size() > NameMax) {
        return ENAMETOOLONG;
    }
    // A symlink at the name is not looked through: what it points at keeps its mode.
    struct stat existing {};
    const bool replacesFile =
        ::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(existing.st_mode);

    // The environment can ask for what a file system without O_TMPFILE gets, so that
    // the tests cover that path on any file system.
    static const bool unnamedRefused = qEnvironmentVariableIsSet("ORVALIS_NO_TMPFILE");
    file = unnamedRefused ? -1 : ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file < 0) {
        const int error = unnamedRefused ? EOPNOTSUPP : errno;
        // EISDIR: a kernel without O_TMPFILE; EOPNOTSUPP: a file system without it.
        if (error != EISDIR && error != EOPNOTSUPP && error != EINVAL) {
            return error;
        }
        for (int attempt = 0; attempt < NameAttempts && file < 0; ++attempt) {
            temporary = temporaryName(name);
            file = ::openat(folder, temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (file < 0 && errno != EEXIST) {
                temporary.clear();
                return errno;
            }
        }
        if (file < 0) {
            temporary.clear();
            return EEXIST;
        }
    }
    // Held while the file is this process's, so that another run's clean-up of stale
    // temporaries passes it over; a file system without locks simply has none.
    ::flock(file, LOCK_SH | LOCK_NB);

    int error = writeAll(file, bytes);
    // Permission bits only: set-user-ID and the like do not pass to new contents. A
    // file system that keeps no modes (FAT) refuses the change, which costs nothing.
    if (error == 0 && replacesFile && ::fchmod(file, existing.st_mode & 0777) != 0 &&
        errno != EPERM && errno != EOPNOTSUPP) {
        error = errno;
    }
    if (error == 0 && ::fsync(file) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(file);
        file = -1;
        if (!temporary.isEmpty()) {
            ::unlinkat(folder, temporary.constData(), 0);
            temporary.clear();
        }
    }
    return error;
}

// Puts a staged file under its name. An unnamed file takes a free name at once (linkat
// never follows a symlink at its new name, it fails with EEXIST); otherwise it gets a
// hidden temporary name that is renamed over the name at once, which replaces whatever
// entry has the name, a symlink included, without following it. Returns 0 or the
// reason; a temporary name that is left is the caller's to remove.
int nameStaged(int folder, int file, QByteArray& temporary, const QByteArray& name) {
    const BlockedInterrupts blocked;
    if (temporary.isEmpty()) {
        int error = linkUnnamed(file, folder, name);
        if (error != EEXIST) {
            return error;
        }
        for (int attempt = 0; attempt < NameAttempts && temporary.isEmpty(); ++attempt) {
            const QByteArray candidate = temporaryName(name);
            error = linkUnnamed(file, folder, candidate);
            if (error == 0) {
                temporary = candidate;
            } else if (error != EEXIST) {
                return error;
            }
        }
        if (temporary.isEmpty()) {
            return EEXIST;
        }
    }
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
        return errno;
    }
    temporary.clear();
    return 0;
}

// Why a file could not be put under `name` in the folder, found before anything
// changes: a folder at the name (rename would refuse it, and an exchange would take
// it), an immutable or append-only file, or in a sticky folder a name owned neither by
// this user nor by the folder's owner. 0 where none of these holds.
int refusalAt(int folder, const QByteArray& name) {
    struct stat existing {};
    if (::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        return 0;
    }
    if (S_ISDIR(existing.st_mode)) {
        return EISDIR;
    }
    const uid_t user = ::geteuid();
    struct stat folderStatus {};
    if (user != 0 && ::fstat(folder, &folderStatus) == 0 && (folderStatus.st_mode & S_ISVTX) != 0 &&
        existing.st_uid != user && folderStatus.st_uid != user) {
        return EPERM;
    }
    if (S_ISREG(existing.st_mode)) {
        const int file = ::openat(folder, name.constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file >= 0) {
            int flags = 0;
            const bool fixed = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0 &&
                               (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
            ::close(file);
            if (fixed) {
                return EPERM;
            }
        }
    }
    return 0;
}

// What a name held before a file of a map took it, so that the name can be given back.
struct Replaced {
    // The old entry, kept under this hidden temporary name; empty where there is none.
    QByteArray kept;
    // The name was free: giving it back removes it.
    bool wasFree = false;
};

// Puts a staged file under its name and keeps what the name held: the two entries are
// exchanged at once, so the name holds its old file or the new one at every instant,
// and the old one is left under the file's temporary name. Where the file system
// cannot exchange names, the old file keeps a second name, a hard link, before the
// new one is renamed over it; where it cannot do that either, the old file goes.
// Returns 0 with `replaced` set, or the reason with the name as it was.
int nameKeepingOld(int folder, int file, QByteArray& temporary, const QByteArray& name,
                   Replaced& replaced) {
    if (temporary.isEmpty()) {
        const int error = linkUnnamed(file, folder, name);
        if (error == 0) {
            replaced.wasFree = true;
            return 0;
        }
        if (error != EEXIST) {
            return error;
        }
        for (int attempt = 0; attempt < NameAttempts && temporary.isEmpty(); ++attempt) {
            const QByteArray candidate = temporaryName(name);
            const int linked = linkUnnamed(file, folder, candidate);
            if (linked == 0) {
                temporary = candidate;
            } else if (linked != EEXIST) {
                return linked;
            }
        }
        if (temporary.isEmpty()) {
            return EEXIST;
        }
    }
    if (::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_EXCHANGE) ==
        0) {
        struct stat old {};
        if (::fstatat(folder, temporary.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(old.st_mode)) {
            // A folder came to the name since it was looked at: it goes back.
            ::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_EXCHANGE);
            return EISDIR;
        }
        replaced.kept = std::exchange(temporary, {});
        return 0;
    }
    if (errno == ENOENT) {
        replaced.wasFree = true;
    } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        for (int attempt = 0; attempt < NameAttempts && replaced.kept.isEmpty(); ++attempt) {
            const QByteArray candidate = temporaryName(name);
            if (::linkat(folder, name.constData(), folder, candidate.constData(), 0) == 0) {
                replaced.kept = candidate;
            } else if (errno != EEXIST) {
                break;
            }
        }
    } else {
        return errno;
    }
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
        const int error = errno;
        if (!replaced.kept.isEmpty()) {
            ::unlinkat(folder, replaced.kept.constData(), 0);
        }
        replaced = {};
        return error;
    }
    temporary.clear();
    return 0;
}

// Gives a name back what it held before nameKeepingOld().
void giveBack(int folder, const QByteArray& name, const Replaced& replaced) {
    if (!replaced.kept.isEmpty()) {
        ::renameat(folder, replaced.kept.constData(), folder, name.constData());
    } else if (replaced.wasFree) {
        ::unlinkat(folder, name.constData(), 0);
    }
}

// Stages and names one file at once, for a single write. Interrupts wait for the whole
// of it: a temporary that has a name from the start must not be left by a signal that
// ends the process.
[[nodiscard]] QString writeIn(int folder, const QByteArray& name, const QByteArray& bytes,
                              const QString& shown) {
    const BlockedInterrupts blocked;
    int file = -1;
    QByteArray temporary;
    int error = stageIn(folder, name, bytes, file, temporary);
    if (error == 0) {
        error = nameStaged(folder, file, temporary, name);
        if (!temporary.isEmpty()) {
            ::unlinkat(folder, temporary.constData(), 0);
        }
        // The bytes are synced; what close reports now changes nothing.
        ::close(file);
    }
    return error == 0 ? QString() : failure(shown, error);
}

}  // namespace

StagedFile::~StagedFile() {
    discard();
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : folder(std::exchange(other.folder, -1)),
      file(std::exchange(other.file, -1)),
      temporary(std::move(other.temporary)),
      name(std::move(other.name)),
      shown(std::move(other.shown)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    std::swap(folder, other.folder);
    std::swap(file, other.file);
    std::swap(temporary, other.temporary);
    std::swap(name, other.name);
    std::swap(shown, other.shown);
    return *this;
}

void StagedFile::discard() {
    if (file < 0) {
        return;
    }
    ::close(file);
    file = -1;
    if (!temporary.isEmpty()) {
        ::unlinkat(folder, temporary.constData(), 0);
        temporary.clear();
    }
}

QString StagedFile::commit() {
    if (file < 0) {
        return failure(shown, EBADF);
    }
    const int error = nameStaged(folder, file, temporary, name);
    discard();
    return error == 0 ? QString() : failure(shown, error);
}

QString StagedFile::commitTogether(std::span<StagedFile> files) {
    const BlockedInterrupts blocked;
    for (const StagedFile& file : files) {
        if (file.file < 0) {
            return failure(file.shown, EBADF);
        }
        if (const int error = refusalAt(file.folder, file.name); error != 0) {
            return failure(file.shown, error);
        }
    }
    std::vector<Replaced> replaced(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        StagedFile& file = files[i];
        const int error =
            nameKeepingOld(file.folder, file.file, file.temporary, file.name, replaced[i]);
        if (error != 0) {
            for (std::size_t j = i; j-- > 0;) {
                giveBack(files[j].folder, files[j].name, replaced[j]);
            }
            return failure(file.shown, error);
        }
    }
    // The map is whole: the old files can go.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!replaced[i].kept.isEmpty()) {
            ::unlinkat(files[i].folder, replaced[i].kept.constData(), 0);
        }
        files[i].discard();
    }
    return {};
}

namespace {

// `.<name>.orvalis-tmp-XXXXXX`, as temporaryName() makes them.
bool isTemporaryName(const char* entry) {
    const std::string_view name(entry);
    constexpr std::string_view Marker(TemporaryMarker);
    if (name.size() < 1 + Marker.size() + RandomLetters || name.front() != '.') {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - RandomLetters - Marker.size());
    return tail.substr(0, Marker.size()) == Marker &&
           std::all_of(tail.begin() + Marker.size(), tail.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

}  // namespace

int OutputFolder::removeStaleTemporaries() const {
    if (descriptor < 0) {
        return 0;
    }
    const int listed = ::openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (entries == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return 0;
    }
    const uid_t user = ::geteuid();
    const auto now = std::chrono::system_clock::now();
    int removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name)) {
            continue;
        }
        struct stat status {};
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != user) {
            continue;
        }
        const auto changed = std::chrono::system_clock::from_time_t(status.st_ctim.tv_sec);
        if (now - changed < StaleTemporaryAge) {
            continue;
        }
        const int file = ::openat(descriptor, entry->d_name,
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file < 0) {
            continue;
        }
        // A live writer holds a lock on its temporaries; one that is free is no one's.
        if (::flock(file, LOCK_EX | LOCK_NB) == 0 &&
            ::unlinkat(descriptor, entry->d_name, 0) == 0) {
            ++removed;
        }
        ::close(file);
    }
    ::closedir(entries);
    return removed;
}

OutputFolder::~OutputFolder() {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : folderPath(std::move(other.folderPath)), descriptor(std::exchange(other.descriptor, -1)) {}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
    std::swap(folderPath, other.folderPath);
    std::swap(descriptor, other.descriptor);
    return *this;
}

QString OutputFolder::open(const QByteArray& path, bool create) {
    int error = 0;
    const int opened = openFolder(path, create, error);
    if (opened < 0) {
        return QStringLiteral("cannot %1 output folder %2: %3")
            .arg(create ? QStringLiteral("create") : QStringLiteral("open"),
                 printable(nameFromBytes(path)), reason(error));
    }
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    descriptor = opened;
    folderPath = path;
    return {};
}

QString OutputFolder::stage(const QString& name, const QByteArray& bytes,
                            StagedFile& staged) const {
    staged.discard();
    const QByteArray nameInFolder = nameBytes(name);
    const QString shown = nameFromBytes(joinPath(folderPath, nameInFolder));
    if (descriptor < 0) {
        return failure(shown, EBADF);
    }
    int file = -1;
    QByteArray temporary;
    if (const int error = stageIn(descriptor, nameInFolder, bytes, file, temporary); error != 0) {
        return failure(shown, error);
    }
    staged.folder = descriptor;
    staged.file = file;
    staged.temporary = std::move(temporary);
    staged.name = nameInFolder;
    staged.shown = shown;
    return {};
}

QString OutputFolder::shownPath(const QString& name) const {
    return nameFromBytes(joinPath(folderPath, nameBytes(name)));
}

QString OutputFolder::sync() const {
    const int error = descriptor < 0 ? EBADF : syncFolder(descriptor);
    if (error != 0) {
        return QStringLiteral("cannot sync output folder %1: %2")
            .arg(printable(nameFromBytes(folderPath)), reason(error));
    }
    return {};
}

QString writeFileSafely(const QString& path, const QByteArray& bytes) {
    const QByteArray whole = nameBytes(path);
    const qsizetype slash = whole.lastIndexOf('/');
    const QByteArray folderPath = slash < 0    ? QByteArrayLiteral(".")
                                  : slash == 0 ? QByteArrayLiteral("/")
                                               : whole.left(slash);
    const QByteArray name = whole.mid(slash + 1);
    int error = 0;
    const int folder = openFolder(folderPath, false, error);
    if (folder < 0) {
        return failure(path, error);
    }
    QString result = writeIn(folder, name, bytes, path);
    // The one name is made durable at once: nothing else will sync this folder.
    if (const int synced = result.isEmpty() ? syncFolder(folder) : 0; synced != 0) {
        result = failure(path, synced);
    }
    ::close(folder);
    return result;
}

int lastFailureError() {
    return lastError;
}

}  // namespace orvalis

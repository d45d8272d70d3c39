#include "output/output_folder.h"

#include <QByteArrayList>
#include <QByteArrayView>
#include <QStringDecoder>
#include <QtGlobal>

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

namespace orvalis {

namespace {

constexpr int NameMax = 255;
constexpr int RandomLetters = 6;
constexpr int NameAttempts = 100;

QString reason(int error) {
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
        ::close(folder);
        if (next < 0) {
            // A folder that could not be made gives its own reason; one that exists
            // but cannot be opened (a file, a dangling link) gives the reason of that.
            error = made != 0 && made != EEXIST ? made : opened;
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

// Stages and names one file at once, for a single write. Interrupts wait for the whole
// of it: a temporary that has a name from the start must not be left by a signal that
// ends the process.
QString writeIn(int folder, const QByteArray& name, const QByteArray& bytes, const QString& shown) {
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

QString OutputFolder::write(const QString& name, const QByteArray& bytes) const {
    const QByteArray nameInFolder = nameBytes(name);
    const QString shown = nameFromBytes(joinPath(folderPath, nameInFolder));
    if (descriptor < 0) {
        return failure(shown, EBADF);
    }
    return writeIn(descriptor, nameInFolder, bytes, shown);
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

namespace {

// UTF-8 to text, a byte order mark included: QString::fromUtf8 drops one at the start,
// which would make a name of another file.
QString decodeUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

}  // namespace

QString nameFromBytes(const QByteArray& bytes) {
    if (QByteArrayView(bytes).isValidUtf8()) {
        return decodeUtf8(bytes);
    }
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = lead < 0x80                    ? 1
                                 : lead >= 0xC2 && lead <= 0xDF ? 2
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                : 0;
        if (length > 0 && i + length <= bytes.size() &&
            QByteArrayView(bytes.constData() + i, length).isValidUtf8()) {
            text += decodeUtf8(QByteArrayView(bytes.constData() + i, length));
            i += length;
        } else {
            text += QChar(char16_t(0xDC00 + lead));
            ++i;
        }
    }
    return text;
}

namespace {

// A low surrogate that stands for one byte: it has no high surrogate before it.
bool keptByte(const QString& text, qsizetype i) {
    const char16_t unit = text[i].unicode();
    return unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

}  // namespace

QByteArray nameBytes(const QString& name) {
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (keptByte(name, i)) {
            bytes += QStringView(name).sliced(start, i - start).toUtf8();
            bytes += static_cast<char>(name[i].unicode() - 0xDC00);
            start = i + 1;
        }
    }
    bytes += QStringView(name).sliced(start).toUtf8();
    return bytes;
}

QString printable(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            shown += text[i];
            shown += text[++i];
        } else if (keptByte(text, i)) {
            shown += QStringLiteral("\\x%1").arg(unit - 0xDC00, 2, 16, QChar(u'0'));
        } else if (unit == 0x1B) {
            shown += QStringLiteral("\\e");
        } else if (unit == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (unit == u'\t') {
            shown += QStringLiteral("\\t");
        } else if (unit < 0x20 || unit == 0x7F) {
            shown += QStringLiteral("\\x%1").arg(unit, 2, 16, QChar(u'0'));
        } else if ((unit >= 0x80 && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029 ||
                   unit == 0xFEFF || text[i].isSurrogate()) {
            shown += QStringLiteral("\\u%1").arg(unit, 4, 16, QChar(u'0'));
        } else {
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace orvalis

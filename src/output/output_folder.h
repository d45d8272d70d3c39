#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <span>

namespace orvalis {

// The marker in the name of a file still being put in place: `.<name>.orvalis-tmp-XXXXXX`
// in the folder of <name>. Only a process killed outright (SIGKILL, a power cut) can
// leave one behind; a name without it always holds a complete file.
inline constexpr char TemporaryMarker[] = ".orvalis-tmp-";

// A temporary whose status has not changed for this long, and that no process holds
// locked, is stale. A writer locks each temporary it makes for as long as it is its
// own; the age covers the instants before the lock and the old files a map keeps for
// the moment its names change, which are not locked.
inline constexpr std::chrono::seconds StaleTemporaryAge{5};

// A folder that receives finished files, for the tool's runs and the window's save.
//
// The folder is held open, and every file is written by name inside it, so how long
// or deep its path is does not matter. A file is first written in full as a file with
// no name in the folder and synced, then given a hidden temporary name and renamed
// over its own name at once. So a name holds either its old file or the complete new
// one, and a symlink at the name is replaced as a name in the folder: nothing outside
// the folder is ever created or changed through it.
class OutputFolder;

// A file whose bytes are all written and synced in its folder, unnamed or under a hidden
// temporary name, waiting to be put under its own name. Staging is the slow part of
// writing a file and several threads may stage at once; commit() is one link or rename,
// so a caller can put files in place in an order of its own. Dropped without commit(),
// it leaves the folder as it was.
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Puts the file under its name, replacing whatever entry has the name, a symlink
    // included, without following it. Returns an empty string on success, otherwise one
    // line that names the file and the system's reason; the name then keeps what it held.
    [[nodiscard]] QString commit();

    // Puts the files under their names together, as commit() does each: either every
    // name takes its file or none changes. Each name is looked at first, and one that
    // would refuse its file (a folder, an immutable or append-only file, another
    // user's file in a sticky folder) fails the lot before any name changes. Where a
    // rename fails even so, the names already changed get their old files back: those
    // are kept under hidden temporary names until every file has its name. Returns an
    // empty string on success, otherwise one line that names the file and the reason.
    [[nodiscard]] static QString commitTogether(std::span<StagedFile> files);

private:
    friend class OutputFolder;
    void discard();

    int folder = -1;  // the folder's descriptor, owned by its OutputFolder
    int file = -1;
    // Empty while the file has no name; otherwise its hidden temporary name.
    QByteArray temporary;
    QByteArray name;
    QString shown;
};

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(OutputFolder&& other) noexcept;
    OutputFolder& operator=(OutputFolder&& other) noexcept;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens the folder named by exactly these bytes, creating it and any missing parent
    // when `create` is set, as mkdir -p does; a symlink on the way, the folder's own
    // name included, is followed. Returns an empty string on success, otherwise one
    // line that names the folder and the system's reason.
    [[nodiscard]] QString open(const QByteArray& path, bool create);

    // Writes and syncs the bytes into `staged`, leaving `name` as it is until
    // staged.commit(), which creates the file or replaces what is there: a new file gets
    // mode 0666 less the umask, a regular file that is replaced passes its mode on. Safe
    // to call from several threads at once; the folder must outlive the staged file.
    // Returns an empty string on success, otherwise one line that names the file and the
    // system's reason.
    [[nodiscard]] QString stage(const QString& name, const QByteArray& bytes,
                                StagedFile& staged) const;

    // Removes the stale temporaries of this user in the folder, as a process killed
    // outright leaves them, and returns how many. Never one of another user's, nor one
    // that a live process holds.
    int removeStaleTemporaries() const;

    // Makes the names written so far durable. Returns an empty string on success,
    // otherwise one line with the reason.
    [[nodiscard]] QString sync() const;

    // The folder as given to open(), for messages.
    const QByteArray& path() const { return folderPath; }

    // The path of the file `name` in this folder, for messages.
    QString shownPath(const QString& name) const;

private:
    QByteArray folderPath;
    int descriptor = -1;
};

// Writes bytes to the file at path, in the path's folder, which must exist: staged in
// full and then named, as OutputFolder::stage and StagedFile::commit do. A new file
// gets mode 0666 less the umask; a regular file that is replaced passes its mode on.
// Returns an empty string on success, otherwise one line that names the file and the
// reason; on failure the name keeps what it held before and no temporary is left.
[[nodiscard]] QString writeFileSafely(const QString& path, const QByteArray& bytes);

// The system's error number behind the last failure that a function here reported on
// this thread, as errno holds the last error: for a caller that reports a failure in
// parts of its own (the Python module's OSError) rather than as the one line.
int lastFailureError();

}  // namespace orvalis

#pragma once

#include <QByteArray>
#include <QString>

namespace orvalis {

// The marker in the name of a file still being put in place: `.<name>.orvalis-tmp-XXXXXX`
// in the folder of <name>. Only a process killed outright (SIGKILL, a power cut) can
// leave one behind; a name without it always holds a complete file.
inline constexpr char TemporaryMarker[] = ".orvalis-tmp-";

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
    QString commit();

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
    QString open(const QByteArray& path, bool create);

    // Writes bytes to the file `name` in this folder, creating it or replacing what is
    // there. A new file gets mode 0666 less the umask; a regular file that is replaced
    // passes its mode on. Returns an empty string on success, otherwise one line that
    // names the file and the system's reason; on failure the name keeps what it held
    // before and no temporary is left. Safe to call from several threads at once.
    QString write(const QString& name, const QByteArray& bytes) const;

    // The slow half of write() on its own: writes and syncs the bytes into `staged`,
    // leaving `name` as it is until staged.commit(). Safe to call from several threads
    // at once; the folder must outlive the staged file. Returns an empty string on
    // success, otherwise one line that names the file and the system's reason.
    QString stage(const QString& name, const QByteArray& bytes, StagedFile& staged) const;

    // Makes the names written so far durable. Returns an empty string on success,
    // otherwise one line with the reason.
    QString sync() const;

    // The folder as given to open(), for messages.
    const QByteArray& path() const { return folderPath; }

    // The path of the file `name` in this folder, for messages.
    QString shownPath(const QString& name) const;

private:
    QByteArray folderPath;
    int descriptor = -1;
};

// Writes bytes to the file at path, as OutputFolder::write does in the path's folder,
// which must exist. Returns an empty string on success, otherwise one line that names
// the file and the reason.
QString writeFileSafely(const QString& path, const QByteArray& bytes);

// File names and arguments hold bytes, not text. These keep every byte: valid UTF-8
// becomes its characters, and each byte that is not part of valid UTF-8 becomes the
// lone surrogate U+DC00 + byte, which no valid text contains; nameBytes() undoes it.
QString nameFromBytes(const QByteArray& bytes);
QByteArray nameBytes(const QString& name);

// The text as one printable line, for a message: control characters are shown as
// \e, \n, \t or \xNN; C1 controls, the line and paragraph separators and the
// invisible U+FEFF as \uNNNN; bytes kept by nameFromBytes() as \xNN.
QString printable(const QString& text);

}  // namespace orvalis

#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

// What several window tests do to the window and to the files it writes.
namespace orvalis::testing {

// Closes the next message box that the window opens and keeps its text. A box is
// modal and runs its own loop, so it can only be closed from a timer.
class MessageBoxCloser {
public:
    MessageBoxCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                icon = box->icon();
                box->done(QMessageBox::Ok);
                timer.stop();
            }
        });
        timer.start(10);
    }

    QTimer timer;
    std::optional<QString> text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Makes the folder read-only for this process: by its mode, which root does not heed,
// so for root by a read-only bind mount in a mount namespace of this thread's own.
// Returns the reason a write there gets, or nothing where neither can be done.
inline std::optional<QString> makeReadOnly(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (geteuid() != 0) {
        return chmod(path.constData(), 0555) == 0 ? std::optional<QString>("Permission denied")
                                                  : std::nullopt;
    }
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        return std::nullopt;
    }
    if (mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        umount2(path.constData(), MNT_DETACH);
        return std::nullopt;
    }
    return QString("Read-only file system");
}

inline void undoReadOnly(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (geteuid() != 0) {
        chmod(path.constData(), 0755);
    } else {
        umount2(path.constData(), MNT_DETACH);
    }
}

}  // namespace orvalis::testing

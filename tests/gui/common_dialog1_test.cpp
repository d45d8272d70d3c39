#include "ui/common_dialog1.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include "window_test_main.h"

namespace orvalis {
namespace {

// Runs what a user would do in the dialog once it is open. The dialog is modal and
// runs its own loop, so the test can only reach it from a timer.
class DialogUser {
public:
    explicit DialogUser(std::function<void(QFileDialog&)> action) : act(std::move(action)) {
        QObject::connect(&timer, &QTimer::timeout, [this] { step(); });
        timer.start(10);
    }

    bool sawDialog = false;
    // Anything modal that came up after the user's action, such as a question before
    // replacing a file.
    bool sawSomethingElse = false;

private:
    void step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !sawDialog) {
            sawDialog = true;
            act(*dialog);
        } else if (modal != nullptr && sawDialog) {
            sawSomethingElse = true;
            modal->close();
        }
    }

    std::function<void(QFileDialog&)> act;
    QTimer timer;
};

// What a user does to save to `path`: types the name and presses the save button.
std::function<void(QFileDialog&)> saveAs(const QString& path) {
    return [path](QFileDialog& shown) {
        shown.selectFile(path);
        // What the save button does; QFileDialog keeps its own accept() protected.
        static_cast<QDialog&>(shown).accept();
    };
}

}  // namespace

class CommonDialog1Test : public QObject {
    Q_OBJECT

private slots:
    void isQtsOwnSaveDialogWithTheFilter();
    void replacesAFileWithoutAsking();
    void offersTheLastNameAndKeepsItOnCancel();
};

void CommonDialog1Test::isQtsOwnSaveDialogWithTheFilter() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CommonDialog1 dialog(&window);
    QCOMPARE(dialog.objectName(), QStringLiteral("CommonDialog1"));
    dialog.setFilter(QStringLiteral("*.bmp"));
    QCOMPARE(dialog.Filter(), QStringLiteral("*.bmp"));

    std::optional<QFileDialog::Options> options;
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QWidget* owner = nullptr;
    DialogUser user([&](QFileDialog& shown) {
        options = shown.options();
        filters = shown.nameFilters();
        mode = shown.acceptMode();
        owner = shown.parentWidget();
        shown.reject();
    });
    QVERIFY(!dialog.ShowSave());
    QVERIFY(user.sawDialog);
    QVERIFY(options->testFlag(QFileDialog::DontUseNativeDialog));
    QVERIFY(options->testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(filters, QStringList{"*.bmp"});
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QCOMPARE(owner, &window);
}

void CommonDialog1Test::replacesAFileWithoutAsking() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("island.bmp"));
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CommonDialog1 dialog(&window);
    dialog.setFilter(QStringLiteral("*.bmp"));
    DialogUser user(saveAs(path));
    QVERIFY(dialog.ShowSave());
    QVERIFY(!user.sawSomethingElse);
    QCOMPARE(dialog.FileName(), path);
}

void CommonDialog1Test::offersTheLastNameAndKeepsItOnCancel() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("coast"));

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CommonDialog1 dialog(&window);
    dialog.setFilter(QStringLiteral("*.bmp"));
    {
        DialogUser user(saveAs(path));
        QVERIFY(dialog.ShowSave());
    }
    QCOMPARE(dialog.FileName(), path);

    QStringList offered;
    DialogUser user([&](QFileDialog& shown) {
        offered = shown.selectedFiles();
        shown.reject();
    });
    QVERIFY(!dialog.ShowSave());
    QCOMPARE(offered, QStringList{path});
    QCOMPARE(dialog.FileName(), path);
}

}  // namespace orvalis

ORVALIS_WINDOW_TEST_MAIN(orvalis::CommonDialog1Test)
#include "common_dialog1_test.moc"

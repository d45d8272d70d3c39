#pragma once

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>

namespace orvalis::testing {

// Runs one Qt Test class with the user's own settings out of the way: Qt's file dialog
// remembers folders and recent names in the configuration folder, so every XDG folder
// points into a temporary folder that goes with the run.
template <typename TestClass>
int runWindowTest(int argc, char* argv[]) {
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_STATE_HOME", root + "/state");
    // The folder itself is private to the user, as the runtime folder must be.
    qputenv("XDG_RUNTIME_DIR", root);

    QApplication application(argc, argv);
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace orvalis::testing

#define ORVALIS_WINDOW_TEST_MAIN(TestClass)                            \
    int main(int argc, char* argv[]) {                                 \
        return orvalis::testing::runWindowTest<TestClass>(argc, argv); \
    }

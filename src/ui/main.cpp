#include <QApplication>
#include <QIcon>

#include "ui/form1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvalis"));
    // Lets the desktop match the window to orvalis.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("orvalis"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvalis/orvalis.xpm")));

    orvalis::Form1 window;
    window.show();
    return QApplication::exec();
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace orvalis {

// What the window says, as its only line, where it finds no graphical session.
inline constexpr char NoGraphicalSession[] =
    "orvalis: cannot open a window: it needs a graphical session (xvfb-run orvalis runs it "
    "headless)";
inline constexpr int NoGraphicalSessionStatus = 1;

// Held while Qt opens its platform, that is while the application object is made. Where
// Qt finds no display it would print its own lines and abort; instead the program prints
// NoGraphicalSession on stderr and ends with NoGraphicalSessionStatus. What Qt says on
// the way is held back, and passed on once the guard is gone.
class GraphicalSessionGuard {
public:
    GraphicalSessionGuard();
    ~GraphicalSessionGuard();

    // Forgets what Qt said so far, for a program that ends with a line of its own: Qt's
    // remarks on the machine's set-up (no runtime folder, say) would come before it.
    void forgetHeldMessages() { held.clear(); }
    GraphicalSessionGuard(const GraphicalSessionGuard&) = delete;
    GraphicalSessionGuard& operator=(const GraphicalSessionGuard&) = delete;

    struct HeldMessage {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

private:
    QtMessageHandler previous;
    std::vector<HeldMessage> held;
};

}  // namespace orvalis

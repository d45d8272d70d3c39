#include "ui/graphical_session.h"

#include <cstdio>
#include <cstdlib>

namespace orvalis {

namespace {

std::vector<GraphicalSessionGuard::HeldMessage>* heldMessages = nullptr;

// Qt ends the process after a fatal message; this ends it first, with the one line.
void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", NoGraphicalSession);
        std::fflush(stderr);
        std::_Exit(NoGraphicalSessionStatus);
    }
    if (heldMessages != nullptr) {
        heldMessages->push_back({type, QByteArray(context.category), text});
    }
}

}  // namespace

GraphicalSessionGuard::GraphicalSessionGuard() {
    heldMessages = &held;
    previous = qInstallMessageHandler(holdMessage);
}

GraphicalSessionGuard::~GraphicalSessionGuard() {
    qInstallMessageHandler(previous);
    heldMessages = nullptr;
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

}  // namespace orvalis

#include "process/scarce_memory.h"

#include <QByteArray>
#include <QtGlobal>

namespace orvalis {

bool allocationFailsAt(const char* place) {
    static const QByteArray named = qgetenv("ORVALIS_FAIL_ALLOCATION");
    return !named.isEmpty() && named == place;
}

}  // namespace orvalis

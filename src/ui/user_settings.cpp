#include "ui/user_settings.h"

namespace orvalis {

QSettings userSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvalis"),
                     QStringLiteral("Orvalis"));
}

}  // namespace orvalis

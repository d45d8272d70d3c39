#pragma once

#include <QSettings>

namespace orvalis {

// The window's settings: the export dialog's last choices, the folders it last used,
// the enlarged view's size. In the user's configuration folder, in a file of the
// program's own, ~/.config/Orvalis/Orvalis.conf.
QSettings userSettings();

}  // namespace orvalis

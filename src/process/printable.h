#pragma once

#include <QString>

namespace orvalis {

// The text as one printable line, for a message: control characters are shown as
// \e, \n, \t or \xNN; C1 controls, the line and paragraph separators and the
// invisible U+FEFF as \uNNNN; bytes kept by nameFromBytes() as \xNN.
QString printable(const QString& text);

}  // namespace orvalis

#pragma once

#include <QByteArray>
#include <QString>

namespace orvalis {

// File names and arguments hold bytes, not text. These keep every byte: valid UTF-8
// becomes its characters, and each byte that is not part of valid UTF-8 becomes the
// lone surrogate U+DC00 + byte, which no valid text contains; nameBytes() undoes it.
QString nameFromBytes(const QByteArray& bytes);
QByteArray nameBytes(const QString& name);

// Whether text[i] is a byte kept by nameFromBytes(): a low surrogate U+DC80 to U+DCFF
// with no high surrogate before it.
bool keptByte(const QString& text, qsizetype i);

}  // namespace orvalis

#include "process/printable.h"

#include "process/byte_names.h"

namespace orvalis {

QString printable(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            shown += text[i];
            shown += text[++i];
        } else if (keptByte(text, i)) {
            shown += QStringLiteral("\\x%1").arg(unit - 0xDC00, 2, 16, QChar(u'0'));
        } else if (unit == 0x1B) {
            shown += QStringLiteral("\\e");
        } else if (unit == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (unit == u'\t') {
            shown += QStringLiteral("\\t");
        } else if (unit < 0x20 || unit == 0x7F) {
            shown += QStringLiteral("\\x%1").arg(unit, 2, 16, QChar(u'0'));
        } else if ((unit >= 0x80 && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029 ||
                   unit == 0xFEFF || text[i].isSurrogate()) {
            shown += QStringLiteral("\\u%1").arg(unit, 4, 16, QChar(u'0'));
        } else {
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace orvalis

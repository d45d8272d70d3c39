#include "process/byte_names.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringView>

namespace orvalis {

namespace {

// UTF-8 to text, a byte order mark included: QString::fromUtf8 drops one at the start,
// which would make a name of another file.
QString decodeUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

}  // namespace

QString nameFromBytes(const QByteArray& bytes) {
    if (QByteArrayView(bytes).isValidUtf8()) {
        return decodeUtf8(bytes);
    }
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = lead < 0x80                    ? 1
                                 : lead >= 0xC2 && lead <= 0xDF ? 2
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                : 0;
        if (length > 0 && i + length <= bytes.size() &&
            QByteArrayView(bytes.constData() + i, length).isValidUtf8()) {
            text += decodeUtf8(QByteArrayView(bytes.constData() + i, length));
            i += length;
        } else {
            text += QChar(char16_t(0xDC00 + lead));
            ++i;
        }
    }
    return text;
}

bool keptByte(const QString& text, qsizetype i) {
    const char16_t unit = text[i].unicode();
    return unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

QByteArray nameBytes(const QString& name) {
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (keptByte(name, i)) {
            bytes += QStringView(name).sliced(start, i - start).toUtf8();
            bytes += static_cast<char>(name[i].unicode() - 0xDC00);
            start = i + 1;
        }
    }
    bytes += QStringView(name).sliced(start).toUtf8();
    return bytes;
}

}  // namespace orvalis

#include "support/digest.h"

#include <QCryptographicHash>

namespace orvalis::testing {

namespace {

template <typename T>
std::string sha256(std::span<const T> values) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(values.data()),
                               static_cast<qsizetype>(values.size_bytes()));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

}  // namespace

std::string digest(const Grid<float>& grid) {
    return sha256(grid.cells());
}

std::string digest(const Grid<bool>& grid) {
    return sha256(grid.cells());
}

std::string digest(const Surface& surface) {
    return sha256(surface.pixels());
}

}  // namespace orvalis::testing

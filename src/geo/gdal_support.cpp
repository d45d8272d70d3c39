#include "geo/gdal_support.h"

#include <cpl_vsi.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace orvalis {

MemoryFile::MemoryFile(const char* extension) {
    static std::atomic<unsigned long long> files{0};
    name = "/vsimem/orvalis-" + QByteArray::number(files++) + '.' + extension;
}

MemoryFile::~MemoryFile() {
    VSIUnlink(name.constData());
}

QByteArray MemoryFile::bytes() const {
    vsi_l_offset length = 0;
    const GByte* data = VSIGetMemFileBuffer(name.constData(), &length, FALSE);
    if (data == nullptr) {
        throw std::runtime_error("GDAL wrote no file");
    }
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

GDALDriver& gdalDriver(const char* name, const char* format) {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name);
    if (driver == nullptr) {
        throw std::runtime_error(std::string("GDAL has no ") + format + " driver");
    }
    return *driver;
}

void closeDataset(GDALDatasetUniquePtr dataset) {
    CPLErrorReset();
    GDALClose(GDALDataset::ToHandle(dataset.release()));
    if (CPLGetLastErrorType() >= CE_Failure) {
        throw std::runtime_error(CPLGetLastErrorMsg());
    }
}

}  // namespace orvalis

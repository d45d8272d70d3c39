#pragma once

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>

#include <QByteArray>

namespace orvalis {

// GDAL's messages kept from stderr while it lives, on this thread: every failure is
// reported through the caller's own messages.
class QuietGdal {
public:
    QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// A GDAL configuration option set on this thread while it lives.
class ThreadConfigOption {
public:
    ThreadConfigOption(const char* name, const char* value) : name_(name) {
        CPLSetThreadLocalConfigOption(name, value);
    }
    ~ThreadConfigOption() { CPLSetThreadLocalConfigOption(name_, nullptr); }
    ThreadConfigOption(const ThreadConfigOption&) = delete;
    ThreadConfigOption& operator=(const ThreadConfigOption&) = delete;

private:
    const char* name_;
};

// A file in GDAL's memory file system, which a driver writes to as to a path, under a
// name no other writer in the process uses; removed when it goes.
class MemoryFile {
public:
    explicit MemoryFile(const char* extension);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const char* path() const { return name.constData(); }

    // The file's bytes, once the driver has closed it. Throws std::runtime_error where
    // there is no such file.
    QByteArray bytes() const;

private:
    QByteArray name;
};

// GDAL's driver of this name, the drivers registered first, once per process (any
// thread may call it). Throws std::runtime_error, naming the format, where GDAL has no
// such driver.
GDALDriver& gdalDriver(const char* name, const char* format);

// Closes the dataset, which writes what its driver still holds. Throws
// std::runtime_error with GDAL's message where that fails.
void closeDataset(GDALDatasetUniquePtr dataset);

}  // namespace orvalis

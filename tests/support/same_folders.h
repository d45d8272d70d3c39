#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "support/files.h"

namespace orvalis::testing {

// True when folder `b` holds exactly the files of folder `a`, byte for byte.
inline ::testing::AssertionResult sameFolders(const QString& a, const QString& b) {
    const QStringList names = entries(a);
    if (entries(b) != names) {
        return ::testing::AssertionFailure() << "names differ: " << names.join(' ').toStdString()
                                             << " | " << entries(b).join(' ').toStdString();
    }
    for (const QString& name : names) {
        if (readAll(a + "/" + name) != readAll(b + "/" + name)) {
            return ::testing::AssertionFailure() << name.toStdString() << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace orvalis::testing

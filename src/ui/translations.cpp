#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace orvalis {

namespace {

QTranslator* install(const QLocale& locale, const QString& name, const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Tries each of the locale's languages in turn, "de_DE" then "de", and so on.
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

}  // namespace

QTranslator* installQtTranslations(const QLocale& locale) {
    return install(locale, QStringLiteral("qtbase"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QTranslator* installWindowTranslations(const QLocale& locale) {
    return install(locale, QStringLiteral("orvalis"), QStringLiteral(":/i18n"));
}

}  // namespace orvalis

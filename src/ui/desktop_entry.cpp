#include "ui/desktop_entry.h"

#include <QDir>
#include <QList>
#include <QTranslator>

#include <memory>
#include <utility>
#include <vector>

namespace orvalis {

const DesktopEntryText DesktopEntryTexts[3] = {
    {"Name", QT_TRANSLATE_NOOP("DesktopEntry", "Orvalis")},
    {"GenericName", QT_TRANSLATE_NOOP("DesktopEntry", "Island Map Maker")},
    {"Comment",
     QT_TRANSLATE_NOOP("DesktopEntry", "Make random island maps and save them as bitmaps")},
};

QByteArray desktopEntry(const QByteArray& templateText) {
    // The window's compiled translations, orvalis_<language>.qm; English is the source.
    std::vector<std::pair<QByteArray, std::unique_ptr<QTranslator>>> languages;
    const QDir compiled(QStringLiteral(":/i18n"));
    for (const QString& name :
         compiled.entryList({QStringLiteral("orvalis_*.qm")}, QDir::Files, QDir::Name)) {
        const QString language = name.mid(8, name.size() - 8 - 3);
        auto translator = std::make_unique<QTranslator>();
        if (language != QLatin1String("en") && translator->load(compiled.filePath(name))) {
            languages.emplace_back(language.toUtf8(), std::move(translator));
        }
    }

    QByteArray entry;
    for (const QByteArray& line : templateText.split('\n')) {
        if (!(line.startsWith('@') && line.endsWith('@') && line.size() > 2)) {
            entry += line + '\n';
            continue;
        }
        const QByteArray key = line.mid(1, line.size() - 2);
        const DesktopEntryText* text = nullptr;
        for (const DesktopEntryText& candidate : DesktopEntryTexts) {
            if (key == candidate.key) {
                text = &candidate;
            }
        }
        if (text == nullptr) {
            return {};
        }
        entry += key + '=' + text->text + '\n';
        for (const auto& [language, translator] : languages) {
            const QString translated = translator->translate("DesktopEntry", text->text);
            if (!translated.isEmpty()) {
                entry += key + '[' + language + "]=" + translated.toUtf8() + '\n';
            }
        }
    }
    // The template's last line ends in a newline, which split() leaves as an empty line.
    entry.chop(1);
    return entry;
}

}  // namespace orvalis

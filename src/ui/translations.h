#pragma once

class QLocale;
class QTranslator;

namespace orvalis {

// Installs Qt's own translations (qtbase_<language>.qm, Debian qt6-translations-l10n)
// for the locale, so that Qt's texts such as the save dialog's speak the user's
// language; the window's own captions are Japanese on every locale and stay so.
// Returns the translator, owned by the application, or nullptr where Qt has no
// translation for the locale.
QTranslator* installQtTranslations(const QLocale& locale);

// Installs the window's own translations for the locale: its tooltips, menu and export
// dialog. They are compiled into the program, English being the source text. Returns
// the translator, owned by the application, or nullptr where the locale's languages
// have none, which leaves the texts in English.
QTranslator* installWindowTranslations(const QLocale& locale);

}  // namespace orvalis

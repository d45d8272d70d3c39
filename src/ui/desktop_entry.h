#pragma once

#include <QByteArray>

namespace orvalis {

// The desktop entry's texts that the desktop shows in the user's language, by key. They
// are translated with the window's own texts, in the context "DesktopEntry".
struct DesktopEntryText {
    const char* key;
    const char* text;
};
extern const DesktopEntryText DesktopEntryTexts[3];

// The desktop entry from its template: each line "@Key@" becomes "Key=<English>" and a
// "Key[<language>]=<translation>" line for every language the window is translated into
// that translates it, in the order of the languages' codes; every other line is kept as
// it is. Empty where the template names a key that has no text.
QByteArray desktopEntry(const QByteArray& templateText);

}  // namespace orvalis

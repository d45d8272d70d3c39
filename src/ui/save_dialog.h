#pragma once

#include <QString>

namespace orvalis {

// The members of the save-file dialog that the save command uses. CommonDialog1 is
// the real one; tests put a stand-in in its place.
class SaveDialog {
public:
    virtual ~SaveDialog() = default;

    virtual void setFilter(const QString& filter) = 0;
    // Shows the dialog, modal to the window, and returns once it has closed: true
    // when the user chose a name, false when the dialog was cancelled.
    virtual bool ShowSave() = 0;
    // The name the dialog last reported; a cancelled dialog leaves it as it was.
    virtual QString FileName() const = 0;
};

}  // namespace orvalis

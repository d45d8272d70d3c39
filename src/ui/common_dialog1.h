#pragma once

#include <QObject>
#include <QString>

#include "ui/save_dialog.h"

class QWidget;

namespace orvalis {

// The window's save-file dialog, over Qt's own file dialog. The desktop's native
// dialog is not used: it would ask before replacing a file, and the save command
// replaces files without asking.
class CommonDialog1 final : public QObject, public SaveDialog {
    Q_OBJECT

public:
    explicit CommonDialog1(QWidget* owner);

    void setFilter(const QString& filter) override { nameFilter = filter; }
    QString Filter() const { return nameFilter; }
    // Offers FileName as the initial name.
    bool ShowSave() override;
    QString FileName() const override { return chosenName; }

private:
    QWidget* window;
    QString nameFilter;
    QString chosenName;
};

}  // namespace orvalis

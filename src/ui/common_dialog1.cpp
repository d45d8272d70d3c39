#include "ui/common_dialog1.h"

#include <QFileDialog>

namespace orvalis {

CommonDialog1::CommonDialog1(QWidget* owner) : QObject(owner), window(owner) {
    setObjectName(QStringLiteral("CommonDialog1"));
}

bool CommonDialog1::ShowSave() {
    QFileDialog dialog(window);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter);
    if (!chosenName.isEmpty()) {
        dialog.selectFile(chosenName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    chosenName = dialog.selectedFiles().constFirst();
    return true;
}

}  // namespace orvalis

#include "ui/export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orvalis {

namespace {

template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

ExportDialog::ExportDialog(std::uint32_t seedNumber, int k, const IslandMap& map, QWidget* parent)
    : QDialog(parent), seed(seedNumber), mapNumber(k), island(map) {
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(tr("Export for a game engine"));

    folder = named(new QLineEdit(this), "folder");
    auto* choose = named(new QPushButton(tr("Choose…"), this), "chooseFolder");
    connect(choose, &QPushButton::clicked, this, &ExportDialog::chooseFolder);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(choose);

    pictureFormat = named(new QComboBox(this), "format");
    pictureFormat->addItem(tr("BMP"), static_cast<int>(ImageFormat::Bmp));
    pictureFormat->addItem(tr("PNG"), static_cast<int>(ImageFormat::Png));

    scale = named(new QSpinBox(this), "scale");
    scale->setRange(1, 16);
    scale->setSuffix(tr(" ×"));

    background = named(new QLineEdit(this), "background");
    background->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{6}")), background));
    background->setPlaceholderText(QStringLiteral("RRGGBB"));

    heights = named(new QComboBox(this), "heights");
    heights->addItem(tr("None"));
    heights->addItem(tr("16-bit PNG"), static_cast<int>(HeightFormat::Png16));
    heights->addItem(tr("R16, raw 16-bit"), static_cast<int>(HeightFormat::R16));
    heights->addItem(tr("PFM, exact 32-bit floats"), static_cast<int>(HeightFormat::Pfm));
    heights->addItem(tr("OpenEXR, exact 32-bit floats"), static_cast<int>(HeightFormat::Exr));

    size = named(new QSpinBox(this), "size");
    size->setRange(2, 8193);
    size->setSuffix(tr(" pixels"));

    masks = named(new QCheckBox(tr("Land and river masks"), this), "masks");
    json = named(new QCheckBox(tr("JSON sidecar with the heights, peaks and file names"), this),
                 "json");

    auto* form = new QFormLayout;
    form->addRow(tr("Folder:"), folderRow);
    form->addRow(tr("Pictures:"), pictureFormat);
    form->addRow(tr("Enlarged:"), scale);
    form->addRow(tr("Sea of the black and white map:"), background);
    form->addRow(tr("Heightmap:"), heights);
    form->addRow(tr("Heightmap and mask size:"), size);
    form->addRow(QString(), masks);
    form->addRow(QString(), json);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Export"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportDialog::reject);
    connect(folder, &QLineEdit::textChanged, this, &ExportDialog::updateButtons);
    connect(background, &QLineEdit::textChanged, this, &ExportDialog::updateButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    showOptions(loadExportOptions());
}

void ExportDialog::showOptions(const ExportOptions& shown) {
    folder->setText(shown.folder);
    pictureFormat->setCurrentIndex(pictureFormat->findData(static_cast<int>(shown.format)));
    scale->setValue(shown.scale);
    background->setText(colorHex(shown.background));
    heights->setCurrentIndex(shown.heights ? heights->findData(static_cast<int>(*shown.heights))
                                           : 0);
    size->setValue(shown.size);
    masks->setChecked(shown.masks);
    json->setChecked(shown.json);
    updateButtons();
}

ExportOptions ExportDialog::options() const {
    ExportOptions chosen;
    chosen.folder = folder->text();
    chosen.format = static_cast<ImageFormat>(pictureFormat->currentData().toInt());
    chosen.scale = scale->value();
    chosen.background = colorFromHex(background->text()).value_or(chosen.background);
    if (heights->currentIndex() > 0) {
        chosen.heights = static_cast<HeightFormat>(heights->currentData().toInt());
    }
    chosen.size = size->value();
    chosen.masks = masks->isChecked();
    chosen.json = json->isChecked();
    return chosen;
}

// Export needs a folder and a whole colour.
void ExportDialog::updateButtons() {
    buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!folder->text().isEmpty() && background->hasAcceptableInput());
}

void ExportDialog::chooseFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, tr("Folder for the files"), folder->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!chosen.isEmpty()) {
        folder->setText(chosen);
    }
}

void ExportDialog::accept() {
    if (!buttons->button(QDialogButtonBox::Ok)->isEnabled()) {
        return;
    }
    const ExportOptions chosen = options();
    // Remembered even where the export fails, so that the next try starts from them.
    saveExportOptions(chosen);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString failure = exportMap(seed, mapNumber, island, chosen);
    QGuiApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), failure);
        return;
    }
    QDialog::accept();
}

}  // namespace orvalis

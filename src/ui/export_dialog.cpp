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

#include "output/enlarged_picture.h"
#include "output/height_export.h"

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
    // By the tool's --format names.
    for (const PictureFormatRow& row : PictureFormats) {
        pictureFormat->addItem(tr(row.label), QLatin1String(row.name));
    }

    scale = named(new QSpinBox(this), "scale");
    scale->setRange(MinPictureScale, MaxPictureScale);
    scale->setSuffix(tr(" ×"));

    background = named(new QLineEdit(this), "background");
    background->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{6}")), background));
    background->setPlaceholderText(QStringLiteral("RRGGBB"));

    heights = named(new QComboBox(this), "heights");
    heights->addItem(tr("None"));
    for (const HeightFormatRow& row : HeightFormats) {
        heights->addItem(tr(row.label), static_cast<int>(row.format));
    }

    size = named(new QSpinBox(this), "size");
    size->setRange(MinExportSize, MaxExportSize);
    size->setSuffix(tr(" pixels"));

    masks = named(new QCheckBox(tr("Land and river masks"), this), "masks");
    json = named(new QCheckBox(tr("JSON sidecar with the heights, peaks and file names"), this),
                 "json");
    geojson = named(new QCheckBox(tr("GeoJSON of the land, rivers and peaks"), this), "geojson");
    contours = named(new QCheckBox(tr("with the contours of the colour bands"), this), "contours");
    // The contours go into the GeoJSON file, so they need it.
    connect(geojson, &QCheckBox::toggled, contours, &QCheckBox::setEnabled);

    auto* form = new QFormLayout;
    form->addRow(tr("Folder:"), folderRow);
    form->addRow(tr("Pictures:"), pictureFormat);
    form->addRow(tr("Enlarged:"), scale);
    form->addRow(tr("Sea of the black and white map:"), background);
    form->addRow(tr("Heightmap:"), heights);
    form->addRow(tr("Heightmap and mask size:"), size);
    form->addRow(QString(), masks);
    form->addRow(QString(), json);
    form->addRow(QString(), geojson);
    form->addRow(QString(), contours);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Export"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportDialog::reject);
    connect(folder, &QLineEdit::textChanged, this, &ExportDialog::updateButtons);
    connect(background, &QLineEdit::textChanged, this, &ExportDialog::updateButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    showChoices(loadExportChoices());
}

void ExportDialog::showChoices(const ExportChoices& shown) {
    const ExportOptions& files = shown.files;
    folder->setText(shown.folder);
    pictureFormat->setCurrentIndex(pictureFormat->findData(pictureFormatName(files)));
    scale->setValue(files.pictureScale);
    background->setText(colorHex(files.background));
    heights->setCurrentIndex(files.heights ? heights->findData(static_cast<int>(*files.heights))
                                           : 0);
    size->setValue(files.exportSize);
    masks->setChecked(files.masks);
    json->setChecked(files.json);
    geojson->setChecked(files.geojson);
    contours->setChecked(files.contours);
    contours->setEnabled(files.geojson);
    updateButtons();
}

ExportChoices ExportDialog::choices() const {
    ExportChoices chosen;
    ExportOptions& files = chosen.files;
    chosen.folder = folder->text();
    setPictureFormat(files, pictureFormat->currentData().toString());
    files.pictureScale = scale->value();
    files.background = colorFromHex(background->text()).value_or(files.background);
    if (heights->currentIndex() > 0) {
        files.heights = static_cast<HeightFormat>(heights->currentData().toInt());
    }
    files.exportSize = size->value();
    files.masks = masks->isChecked();
    files.json = json->isChecked();
    files.geojson = geojson->isChecked();
    files.contours = files.geojson && contours->isChecked();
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
    const ExportChoices chosen = choices();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    int written = 0;
    const QString failure = exportMap(seed, mapNumber, island, chosen, &written);
    QGuiApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        // The options are kept so that the next try starts from them, but not a folder
        // that took no files: "Copy command line" would name it.
        ExportChoices kept = chosen;
        kept.folder = loadExportChoices().folder;
        saveExportChoices(kept);
        QMessageBox::warning(this, windowTitle(), failure);
        return;
    }
    saveExportChoices(chosen);
    emit exported(chosen.folder, written);
    QDialog::accept();
}

}  // namespace orvalis

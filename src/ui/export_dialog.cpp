#include "ui/export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtNumeric>

#include <variant>

#include "geo/map_projection.h"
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
    gpkg = named(new QCheckBox(tr("GeoPackage of the land, rivers and peaks"), this), "gpkg");
    // The contours go into the GeoJSON or GeoPackage file, so they need one of them.
    const auto allowContours = [this] {
        contours->setEnabled(geojson->isChecked() || gpkg->isChecked());
    };
    connect(geojson, &QCheckBox::toggled, this, allowContours);
    connect(gpkg, &QCheckBox::toggled, this, allowContours);

    // The map's place, as the tool's --crs, --origin and --cell-size: no CRS keeps the
    // files in the map's own plane.
    crs = named(new QLineEdit(this), "crs");
    crs->setPlaceholderText(tr("none: the map's own plane, in cells"));
    origin = named(new QLineEdit(this), "origin");
    origin->setPlaceholderText(QStringLiteral("500000,4650000"));
    cellSize = named(new QLineEdit(this), "cellSize");
    cellSize->setPlaceholderText(QStringLiteral("30"));
    const auto allowPlace = [this] {
        origin->setEnabled(!crs->text().trimmed().isEmpty());
        cellSize->setEnabled(!crs->text().trimmed().isEmpty());
    };
    connect(crs, &QLineEdit::textChanged, this, allowPlace);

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
    form->addRow(QString(), gpkg);
    form->addRow(QString(), contours);
    form->addRow(tr("Coordinate reference system:"), crs);
    form->addRow(tr("North-west corner (x,y):"), origin);
    form->addRow(tr("Cell size:"), cellSize);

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
    gpkg->setChecked(files.gpkg);
    contours->setChecked(files.contours);
    contours->setEnabled(files.geojson || files.gpkg);
    crs->setText(files.place ? QString::fromStdString(files.place->crs) : QString());
    origin->setText(
        files.place
            ? QStringLiteral("%1,%2").arg(
                  QString::number(files.place->originX, 'f', QLocale::FloatingPointShortest),
                  QString::number(files.place->originY, 'f', QLocale::FloatingPointShortest))
            : QString());
    cellSize->setText(
        files.place ? QString::number(files.place->cellSize, 'f', QLocale::FloatingPointShortest)
                    : QString());
    origin->setEnabled(files.place.has_value());
    cellSize->setEnabled(files.place.has_value());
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
    files.gpkg = gpkg->isChecked();
    files.contours = (files.geojson || files.gpkg) && contours->isChecked();
    if (!crs->text().trimmed().isEmpty()) {
        files.place = MapPlace{crs->text().trimmed().toStdString(), qQNaN(), qQNaN(), qQNaN()};
        const QStringList corner = origin->text().split(QLatin1Char(','));
        bool ok = corner.size() == 2;
        if (ok) {
            files.place->originX = QLocale::c().toDouble(corner[0].trimmed(), &ok);
        }
        if (ok) {
            files.place->originY = QLocale::c().toDouble(corner[1].trimmed(), &ok);
        }
        const double cell = QLocale::c().toDouble(cellSize->text().trimmed(), &ok);
        if (ok) {
            files.place->cellSize = cell;
        }
    }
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
    // A place that PROJ refuses writes nothing, as the tool refuses it.
    if (chosen.files.place) {
        auto projection = MapProjection::make(chosen.files.place);
        if (const auto* problem = std::get_if<PlaceProblem>(&projection)) {
            const QString field = problem->value == PlaceValue::Crs
                                      ? tr("Coordinate reference system")
                                  : problem->value == PlaceValue::Origin ? tr("North-west corner")
                                                                         : tr("Cell size");
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("%1: %2").arg(field, problem->reason));
            return;
        }
    }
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

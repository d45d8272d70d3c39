#include "ui/export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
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

#include <algorithm>
#include <optional>
#include <variant>

#include "geo/map_projection.h"

namespace orvalis {

namespace {

template <typename Widget>
Widget* named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

// The places a decimal field shows: enough for a river's width or a height scale, and
// the smallest step above an open lower limit.
constexpr int DecimalPlaces = 3;
constexpr double DecimalStep = 0.001;

}  // namespace

ExportDialog::ExportDialog(std::uint32_t seedNumber, int k, const IslandMap& map, QWidget* parent)
    : QDialog(parent), seed(seedNumber), mapNumber(k), island(map) {
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(tr("Export for a game engine"));

    folder = named(new QLineEdit(this), QStringLiteral("folder"));
    auto* choose = named(new QPushButton(tr("Choose…"), this), QStringLiteral("chooseFolder"));
    connect(choose, &QPushButton::clicked, this, &ExportDialog::chooseFolder);
    connect(folder, &QLineEdit::textChanged, this, &ExportDialog::updateFields);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(choose);

    auto* form = new QFormLayout;
    form->addRow(tr("Folder:"), folderRow);
    for (const ExportSetting& setting : exportSettings()) {
        QWidget* widget = makeField(setting);
        // The tool's own words for the option, its limits and default among them.
        widget->setToolTip(setting.description);
        fields.push_back({&setting, widget});
        if (setting.kind == SettingKind::Flag) {
            form->addRow(QString(), widget);
        } else {
            form->addRow(tr(setting.label), widget);
        }
    }

    // The map's place, as the tool's --crs, --origin and --cell-size: no CRS keeps the
    // files in the map's own plane.
    crs = named(new QLineEdit(this), QStringLiteral("crs"));
    crs->setPlaceholderText(tr("none: the map's own plane, in cells"));
    origin = named(new QLineEdit(this), QStringLiteral("origin"));
    origin->setPlaceholderText(QStringLiteral("500000,4650000"));
    cellSize = named(new QLineEdit(this), QStringLiteral("cellSize"));
    cellSize->setPlaceholderText(QStringLiteral("30"));
    for (QLineEdit* line : {crs, origin, cellSize}) {
        connect(line, &QLineEdit::textChanged, this, &ExportDialog::updateFields);
    }
    form->addRow(tr("Coordinate reference system:"), crs);
    form->addRow(tr("North-west corner (x,y):"), origin);
    form->addRow(tr("Cell size:"), cellSize);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Export"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    showChoices(loadExportChoices());
}

// The field of a setting by its kind, named as the tool's option and held to its limits.
QWidget* ExportDialog::makeField(const ExportSetting& setting) {
    switch (setting.kind) {
        case SettingKind::Flag: {
            auto* box = named(new QCheckBox(tr(setting.label), this), setting.name);
            connect(box, &QCheckBox::toggled, this, &ExportDialog::updateFields);
            return box;
        }
        case SettingKind::Whole: {
            auto* box = named(new QSpinBox(this), setting.name);
            box->setRange(static_cast<int>(setting.range->min),
                          static_cast<int>(setting.range->max));
            box->setSuffix(tr(setting.unit));
            connect(box, &QSpinBox::valueChanged, this, &ExportDialog::updateFields);
            return box;
        }
        case SettingKind::Decimal: {
            auto* box = named(new QDoubleSpinBox(this), setting.name);
            const DecimalRange range = *setting.decimalRange;
            box->setDecimals(DecimalPlaces);
            box->setRange(range.openBelow ? range.min + DecimalStep : range.min, range.max);
            box->setSuffix(tr(setting.unit));
            connect(box, &QDoubleSpinBox::valueChanged, this, &ExportDialog::updateFields);
            return box;
        }
        case SettingKind::Choice: {
            auto* box = named(new QComboBox(this), setting.name);
            if (setting.optional) {
                box->addItem(tr("None"), QString());
            }
            for (qsizetype i = 0; i < setting.choices.size(); ++i) {
                box->addItem(tr(setting.choiceLabels[static_cast<std::size_t>(i)]),
                             setting.choices[i]);
            }
            connect(box, &QComboBox::currentIndexChanged, this, &ExportDialog::updateFields);
            return box;
        }
        case SettingKind::Color: {
            auto* line = named(new QLineEdit(this), setting.name);
            line->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9A-Fa-f]{6}")), line));
            line->setPlaceholderText(setting.valueName);
            connect(line, &QLineEdit::textChanged, this, &ExportDialog::updateFields);
            return line;
        }
    }
    return nullptr;
}

void ExportDialog::showChoices(const ExportChoices& shown) {
    folder->setText(shown.folder);
    for (const Field& field : fields) {
        const QString text = settingText(*field.setting, shown.files);
        if (auto* box = qobject_cast<QCheckBox*>(field.widget)) {
            box->setChecked(text == QLatin1String("true"));
        } else if (auto* whole = qobject_cast<QSpinBox*>(field.widget)) {
            whole->setValue(text.toInt());
        } else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(field.widget)) {
            decimal->setValue(text.toDouble());
        } else if (auto* choice = qobject_cast<QComboBox*>(field.widget)) {
            choice->setCurrentIndex(std::max(choice->findData(text), 0));
        } else if (auto* line = qobject_cast<QLineEdit*>(field.widget)) {
            line->setText(text);
        }
    }
    const std::optional<MapPlace>& place = shown.files.place;
    const auto number = [](double value) {
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    };
    crs->setText(place ? QString::fromStdString(place->crs) : QString());
    origin->setText(place ? number(place->originX) + QLatin1Char(',') + number(place->originY)
                          : QString());
    cellSize->setText(place ? number(place->cellSize) : QString());
    updateFields();
}

ExportChoices ExportDialog::choices() const {
    ExportChoices chosen;
    chosen.folder = folder->text();
    for (const Field& field : fields) {
        QString text;
        if (auto* box = qobject_cast<QCheckBox*>(field.widget)) {
            text = box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
        } else if (auto* whole = qobject_cast<QSpinBox*>(field.widget)) {
            text = QString::number(whole->value());
        } else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(field.widget)) {
            text = decimalText(decimal->value());
        } else if (auto* choice = qobject_cast<QComboBox*>(field.widget)) {
            text = choice->currentData().toString();
        } else if (auto* line = qobject_cast<QLineEdit*>(field.widget)) {
            text = line->text();
        }
        // A value the field cannot hold is none the tool refuses; a colour still being
        // typed keeps the default.
        (void)readSetting(*field.setting, chosen.files, text, field.setting->name);
    }
    // What a greyed-out field holds goes nowhere.
    turnOffSettingsAlone(chosen.files);
    if (crs != nullptr && !crs->text().trimmed().isEmpty()) {
        MapPlace& place = chosen.files.place.emplace(
            MapPlace{crs->text().trimmed().toStdString(), qQNaN(), qQNaN(), qQNaN()});
        const QStringList corner = origin->text().split(QLatin1Char(','));
        bool ok = corner.size() == 2;
        if (ok) {
            place.originX = QLocale::c().toDouble(corner[0].trimmed(), &ok);
        }
        if (ok) {
            place.originY = QLocale::c().toDouble(corner[1].trimmed(), &ok);
        }
        const double cell = QLocale::c().toDouble(cellSize->text().trimmed(), &ok);
        if (ok) {
            place.cellSize = cell;
        }
    }
    return chosen;
}

void ExportDialog::updateFields() {
    // Fields are set up before the buttons, and may signal a change as they are.
    if (buttons == nullptr || crs == nullptr) {
        return;
    }
    const ExportChoices shown = choices();
    bool complete = !shown.folder.isEmpty();
    for (const Field& field : fields) {
        const ExportSetting& setting = *field.setting;
        bool taken = setting.takenBy.isEmpty();
        for (const QString& name : setting.takenBy) {
            const ExportSetting* taker = exportSetting(name);
            taken = taken || (taker != nullptr && settingIsOn(*taker, shown.files));
        }
        field.widget->setEnabled(taken);
        // Export needs a whole colour.
        if (auto* line = qobject_cast<QLineEdit*>(field.widget)) {
            complete = complete && line->hasAcceptableInput();
        }
    }
    // A corner and a cell size only place the map in a CRS.
    const bool placed = !crs->text().trimmed().isEmpty();
    origin->setEnabled(placed);
    cellSize->setEnabled(placed);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(complete);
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

#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

#include "map/island_map.h"
#include "output/export_settings.h"
#include "ui/export_choices.h"

class QDialogButtonBox;
class QLineEdit;
class QWidget;

namespace orvalis {

// "Export for a game engine": the tool's options for the map on show, and a folder.
// Each setting of the map's files (exportSettings()) is a field, named as the tool's
// option, with the tool's limits and its help text as the field's tip; a field whose
// files are not asked for is greyed out. Export writes the files there as orvalis-cli
// writes them for the map, remembers the options and the folder for the next time and
// closes; a failure is shown with its reason, the options are remembered but not the
// folder, and the dialog stays open.
class ExportDialog final : public QDialog {
    Q_OBJECT

public:
    // The dialog keeps its own copy of the island, map k of the seed.
    ExportDialog(std::uint32_t seed, int k, const IslandMap& island, QWidget* parent);

    // The choices as the dialog's fields hold them.
    ExportChoices choices() const;

    void accept() override;

signals:
    // The map's files are in the folder, all `files` of them.
    void exported(const QString& folder, int files);

private:
    // One setting's field.
    struct Field {
        const ExportSetting* setting;
        QWidget* widget;
    };

    QWidget* makeField(const ExportSetting& setting);
    void chooseFolder();
    void showChoices(const ExportChoices& shown);
    // The one place that decides which fields and buttons are enabled.
    void updateFields();

    std::uint32_t seed;
    int mapNumber;
    IslandMap island;

    QLineEdit* folder = nullptr;
    std::vector<Field> fields;
    // The map's place, as the tool's --crs, --origin and --cell-size.
    QLineEdit* crs = nullptr;
    QLineEdit* origin = nullptr;
    QLineEdit* cellSize = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

}  // namespace orvalis

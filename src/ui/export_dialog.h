#pragma once

#include <QDialog>

#include <cstdint>

#include "map/island_map.h"
#include "ui/export_choices.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QSpinBox;

namespace orvalis {

// "Export for a game engine": the tool's options for the map on show, and a folder.
// Export writes the files there as orvalis-cli writes them for the map, remembers the
// options and the folder for the next time and closes; a failure is shown with its
// reason, the options are remembered but not the folder, and the dialog stays open.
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
    void chooseFolder();
    void showChoices(const ExportChoices& shown);
    void updateButtons();

    std::uint32_t seed;
    int mapNumber;
    IslandMap island;

    QLineEdit* folder = nullptr;
    QComboBox* pictureFormat = nullptr;
    QSpinBox* scale = nullptr;
    QLineEdit* background = nullptr;
    QComboBox* heights = nullptr;
    QSpinBox* size = nullptr;
    QCheckBox* masks = nullptr;
    QCheckBox* json = nullptr;
    QCheckBox* geojson = nullptr;
    QCheckBox* contours = nullptr;
    QCheckBox* gpkg = nullptr;
    QLineEdit* crs = nullptr;
    QLineEdit* origin = nullptr;
    QLineEdit* cellSize = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

}  // namespace orvalis

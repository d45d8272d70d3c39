// The orvalis Python module: the core's maps as NumPy arrays, one at a time or many on
// threads, and their files through the output library. Every function here converts
// arguments and results and releases the GIL around the core's work; none makes or
// encodes a map in a way of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "array_memory.h"
#include "batch/batch_runner.h"
#include "geo/map_projection.h"
#include "make_map/make_map.h"
#include "make_map/map_sequence.h"
#include "map/island_map.h"
#include "map/progress.h"
#include "output/enlarged_picture.h"
#include "output/export_settings.h"
#include "output/height_export.h"
#include "output/image_file.h"
#include "output/map_files.h"
#include "output/output_folder.h"
#include "output/terrain_materials.h"
#include "output/tiles.h"
#include "platform/limits.h"
#include "platform/random_source.h"
#include "platform/surface.h"
#include "process/byte_names.h"
#include "process/printable.h"
#include "render/render.h"
#include "row_order.h"
#include "save_keywords.h"

namespace py = pybind11;

namespace orvalis {
namespace {

// The pictures' pixels are 0x00BBGGRR words; read as bytes they are R, G, B and a
// spare byte.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t CellCount = Grid<float>::CellCount;
constexpr std::size_t PictureBytes = CellCount * 3;

// Raises the Python exception of this type with the message.
[[noreturn]] void raise(PyObject* type, const QString& message) {
    PyErr_SetString(type, message.toStdString().c_str());
    throw py::error_already_set();
}

// The MemoryError for something that could not be made: "cannot make <what>: not
// enough memory", as the tool says it.
[[noreturn]] void raiseNoMemory(const QString& what) {
    raise(PyExc_MemoryError, QStringLiteral("cannot make %1: not enough memory").arg(what));
}

// str(value) as a message shows it: as bytes, each control character and byte that is
// no text escaped as the tool escapes them, so that a message is always one plain line.
QString shown(py::handle value) {
    const py::str text(value);
    py::object bytes;
    try {
        // A name from os.fsdecode() keeps its undecodable bytes as lone surrogates.
        bytes = text.attr("encode")("utf-8", "surrogateescape");
    } catch (const py::error_already_set&) {
        bytes = text.attr("encode")("utf-8", "surrogatepass");
    }
    return printable(nameFromBytes(QByteArray::fromStdString(bytes.cast<std::string>())));
}

QString rangeMessage(const char* name, long long min, long long max, py::handle value) {
    return QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'")
        .arg(QLatin1String(name))
        .arg(min)
        .arg(max)
        .arg(shown(value));
}

// NumPy's bool, which is no int to NumPy, and which Python's truth would otherwise
// take from any object at all.
bool isNumpyBool(py::handle value) {
    const char* type = Py_TYPE(value.ptr())->tp_name;
    return std::strcmp(type, "numpy.bool_") == 0 || std::strcmp(type, "numpy.bool") == 0;
}

bool isFlag(py::handle value) {
    return PyBool_Check(value.ptr()) || isNumpyBool(value);
}

// A whole-number argument, read as the tool reads its options: anything that is not an
// integer, True and False among them, is a TypeError, an integer outside [min, max] a
// ValueError, both in the tool's words. NumPy's integers count as integers.
long long wholeNumber(py::handle value, const char* name, long long min, long long max) {
    PyObject* index = isFlag(value) ? nullptr : PyNumber_Index(value.ptr());
    if (index == nullptr) {
        PyErr_Clear();
        raise(PyExc_TypeError, rangeMessage(name, min, max, value));
    }
    const py::object number = py::reinterpret_steal<py::object>(index);
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0 || whole < min || whole > max) {
        raise(PyExc_ValueError, rangeMessage(name, min, max, value));
    }
    return whole;
}

std::uint32_t seedFrom(py::handle value) {
    return static_cast<std::uint32_t>(wholeNumber(value, "seed", 0, MaxSeed));
}

int mapNumber(py::handle value, const char* name) {
    return static_cast<int>(wholeNumber(value, name, 1, MaxMapNumber));
}

// A flag argument: True or False (or NumPy's), never a number or another object that
// Python would take as true.
bool flag(py::handle value, const char* name) {
    if (!isFlag(value)) {
        raise(PyExc_TypeError, QStringLiteral("%1 must be True or False, not '%2'")
                                   .arg(QLatin1String(name), shown(value)));
    }
    return PyObject_IsTrue(value.ptr()) == 1;
}

// Looks for a signal (Ctrl-C) from a thread that has released the GIL, at most every
// twentieth of a second, as a stop callback of the encoders: the first one that came
// is kept, and raiseIfCaught() raises it once the GIL is held again.
class SignalWatch {
public:
    SignalWatch() = default;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    bool operator()() {
        if (caught()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook_ < Interval) {
            return false;
        }
        lastLook_ = now;
        const py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
            PyErr_Fetch(&type_, &value_, &traceback_);
        }
        return caught();
    }

    bool caught() const { return type_ != nullptr; }

    void raiseIfCaught() {
        if (caught()) {
            PyErr_Restore(std::exchange(type_, nullptr), std::exchange(value_, nullptr),
                          std::exchange(traceback_, nullptr));
            throw py::error_already_set();
        }
    }

private:
    static constexpr auto Interval = std::chrono::milliseconds(50);
    std::chrono::steady_clock::time_point lastLook_{};
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* traceback_ = nullptr;
};

// Read-only, so that a map's arrays always show the map its pictures and files come
// from; numpy.array(a) gives a copy to change.
template <typename Array>
Array readOnly(Array array) {
    array.attr("flags").attr("writeable") = false;
    return array;
}

// A C-ordered view of data with this shape, kept alive by owner.
template <typename T>
py::array_t<T> view(const T* data, std::vector<py::ssize_t> shape, py::handle owner) {
    return readOnly(py::array_t<T>(std::move(shape), data, owner));
}

const std::vector<py::ssize_t> GridShape{MapSize, MapSize};
const std::vector<py::ssize_t> PictureShape{Surface::Height, Surface::Width, 3};

// One mountain peak, as Map.peaks lists it.
struct Peak {
    std::int32_t row;
    std::int32_t column;
    float height;
};

// One finished map: the core's grids and pictures, which its files are made from,
// and, made from them when first asked for, the arrays that Python shows, row by row.
// Those are only ever filled with the GIL held, which keeps two threads from filling
// one at once.
class MapData {
public:
    std::uint32_t seed = 0;
    int index = 0;
    IslandMap map;
    Surface color;
    Surface mono;

    const float* heights() {
        return prepared(heights_, [&](float* out) { heightRows(map.HeightMap, out, nullptr); });
    }
    const bool* rivers() {
        return prepared(rivers_, [&](bool* out) { flagRows(map.RiverMap, out); });
    }
    const bool* land() {
        return prepared(land_, [&](bool* out) { heightRows(map.HeightMap, nullptr, out); });
    }
    const bool* peakCells() {
        return prepared(peakCells_, [&](bool* out) { flagRows(map.PeakMap, out); });
    }
    const std::uint8_t* colorRgb() {
        return prepared(colorRgb_, [&](std::uint8_t* out) { pictureRows(color, out); });
    }
    const std::uint8_t* monoRgb() {
        return prepared(monoRgb_, [&](std::uint8_t* out) { pictureRows(mono, out); });
    }
    // Row by row from the top, each row from the left, as the JSON sidecar lists them.
    const std::vector<Peak>& peaks() {
        if (!peaksReady_) {
            peaks_.clear();
            const bool* cells = peakCells();
            const float* rows = heights();
            for (std::size_t i = 0; i < CellCount; ++i) {
                if (cells[i]) {
                    peaks_.push_back({static_cast<std::int32_t>(i / MapSize),
                                      static_cast<std::int32_t>(i % MapSize), rows[i]});
                }
            }
            peaksReady_ = true;
        }
        return peaks_;
    }

    // A new map in this one's place: the arrays are made again when asked for.
    void forget() {
        heights_.ready = rivers_.ready = land_.ready = peakCells_.ready = false;
        colorRgb_.ready = monoRgb_.ready = peaksReady_ = false;
    }

    // The same seed, number, grids and pictures, bit for bit.
    friend bool operator==(const MapData& a, const MapData& b) {
        const auto same = [](auto first, auto second) {
            return std::memcmp(first.data(), second.data(), first.size_bytes()) == 0;
        };
        return a.seed == b.seed && a.index == b.index &&
               same(a.map.HeightMap.cells(), b.map.HeightMap.cells()) &&
               same(a.map.RiverMap.cells(), b.map.RiverMap.cells()) &&
               same(a.map.PeakMap.cells(), b.map.PeakMap.cells()) &&
               same(a.color.pixels(), b.color.pixels()) && same(a.mono.pixels(), b.mono.pixels());
    }

private:
    // Allocated when first asked for, then kept for the maps made in this one's place.
    template <typename T, std::size_t Count>
    struct Array {
        bool ready = false;
        std::unique_ptr<T[]> data;
    };

    template <typename T, std::size_t Count, typename Fill>
    const T* prepared(Array<T, Count>& array, Fill fill) {
        if (!array.ready) {
            if (!array.data) {
                array.data.reset(new T[Count]);
            }
            fill(array.data.get());
            array.ready = true;
        }
        return array.data.get();
    }

    Array<float, CellCount> heights_;
    Array<bool, CellCount> rivers_;
    Array<bool, CellCount> land_;
    Array<bool, CellCount> peakCells_;
    Array<std::uint8_t, PictureBytes> colorRgb_;
    Array<std::uint8_t, PictureBytes> monoRgb_;
    bool peaksReady_ = false;
    std::vector<Peak> peaks_;
};

// The maps that Python no longer holds keep their memory here for the next ones. A map
// is some 2.5 MB with its arrays, and taking that from the system afresh for each map,
// with every page faulted in again, would cost more than making the map; MakeMap writes
// every cell and pixel, so a map's memory needs no clearing before it is used again.
class MapPool {
public:
    // Throws std::bad_alloc where memory has run out.
    static std::shared_ptr<MapData> take() {
        std::unique_ptr<MapData> data;
        {
            const std::lock_guard lock(instance().mutex_);
            if (!instance().free_.empty()) {
                data = std::move(instance().free_.back());
                instance().free_.pop_back();
            }
        }
        if (!data) {
            data = std::make_unique<MapData>();
        }
        data->forget();
        return std::shared_ptr<MapData>(data.release(), give);
    }

private:
    // Enough for a loop that keeps a few maps at a time.
    static constexpr std::size_t Kept = 8;

    static void give(MapData* data) {
        std::unique_ptr<MapData> owned(data);
        const std::lock_guard lock(instance().mutex_);
        if (instance().free_.size() < Kept) {
            instance().free_.push_back(std::move(owned));
        }
    }

    // Never destroyed: a Map that the interpreter frees as the process ends may come
    // back after the module's static objects are gone.
    static MapPool& instance() {
        static MapPool* const pool = new MapPool;
        return *pool;
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<MapData>> free_;
};

// "map 3 of seed 7", for messages.
QString mapName(std::uint32_t seed, int k) {
    return QStringLiteral("map %1 of seed %2").arg(k).arg(seed);
}

std::shared_ptr<MapData> takeMapData(std::uint32_t seed, int k) {
    try {
        return MapPool::take();
    } catch (const std::bad_alloc&) {
        raiseNoMemory(mapName(seed, k));
    }
}

// The maps of one seed in order: its k-th make() is map k of the seed.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : seed_(seed), maps_(seed) {}

    // The copy goes on with the same maps as the original, from a copy of its random
    // source as it stands.
    Generator(const Generator& other) : seed_(other.seed_), maps_(sequenceOf(other)) {}
    Generator& operator=(const Generator&) = delete;

    std::uint32_t seed() const { return seed_; }
    int nextIndex() const {
        const std::lock_guard lock(mutex_);
        return maps_.nextNumber();
    }

    std::shared_ptr<MapData> make() {
        std::shared_ptr<MapData> data = takeMapData(seed_, nextIndex());
        data->seed = seed_;
        const py::gil_scoped_release release;
        // Two Python threads may share a generator; its maps then come one at a time.
        const std::lock_guard lock(mutex_);
        NoProgress progress;
        data->index = maps_.makeMap(data->map, progress, data->color, data->mono);
        return data;
    }

    // Moves on past the maps before map k, made only as far as their last random draw.
    // The GIL is taken back between batches of maps to look for a signal, so Ctrl-C
    // stops even a far k promptly.
    void skipTo(int k) {
        if (nextIndex() >= k) {
            return;
        }
        IslandMap scratch;
        constexpr int Batch = 256;
        for (bool more = true; more;) {
            {
                const py::gil_scoped_release release;
                const std::lock_guard lock(mutex_);
                maps_.skipTo(std::min(k, maps_.nextNumber() + Batch), scratch);
                more = maps_.nextNumber() < k;
            }
            if (more && PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
            }
        }
    }

private:
    static MapSequence sequenceOf(const Generator& generator) {
        const std::lock_guard lock(generator.mutex_);
        return MapSequence(std::make_unique<RandomSource>(generator.maps_.source()),
                           generator.maps_.nextNumber());
    }

    std::uint32_t seed_;
    mutable std::mutex mutex_;
    MapSequence maps_;
};

std::unique_ptr<Generator> generatorAt(py::handle seed, py::handle next) {
    auto generator = std::make_unique<Generator>(seedFrom(seed));
    // A generator may have made more maps than a run takes.
    generator->skipTo(static_cast<int>(
        wholeNumber(next, "next_index", 1, std::numeric_limits<int>::max())));
    return generator;
}

// A map's heights and masks at an export size, as the tool's --size writes them.
struct Resampled {
    int size = 0;
    std::vector<float> heights;
    // 0 or 1, as NumPy's bool holds them.
    std::vector<std::uint8_t> land;
    std::vector<std::uint8_t> rivers;
};

std::unique_ptr<Resampled> resample(const MapData& data, py::handle sizeArgument) {
    const int size =
        static_cast<int>(wholeNumber(sizeArgument, "size", MinExportSize, MaxExportSize));
    auto resampled = std::make_unique<Resampled>();
    bool noMemory = false;
    {
        const py::gil_scoped_release release;
        try {
            resampled->size = size;
            HeightSamples heights = resampleHeights(data.map.HeightMap, size);
            const auto asFlags = [](const MaskSamples& mask) {
                std::vector<std::uint8_t> flags(mask.samples.size());
                std::transform(mask.samples.begin(), mask.samples.end(), flags.begin(),
                               [](std::uint8_t sample) { return std::uint8_t{sample != 0}; });
                return flags;
            };
            // As the tool's masks: the land from the heights, the rivers at their
            // default width.
            resampled->land = asFlags(landMask(heights));
            resampled->rivers =
                asFlags(riverCoverage(data.map.RiverMap, size, ExportOptions{}.riverWidth));
            resampled->heights = std::move(heights.samples);
        } catch (const std::bad_alloc&) {
            noMemory = true;
        }
    }
    if (noMemory) {
        raiseNoMemory(QStringLiteral("the heights and masks of %1 at size %2")
                          .arg(mapName(data.seed, data.index))
                          .arg(size));
    }
    return resampled;
}

// A row-by-row square of samples as a (row, column) array, kept alive by owner.
template <typename T, typename Sample>
py::array_t<T> squareView(const std::vector<Sample>& samples, int size, py::handle owner) {
    static_assert(sizeof(T) == sizeof(Sample));
    return view(reinterpret_cast<const T*>(samples.data()), {size, size}, owner);
}

// Sets one setting of the map's files from save()'s keyword, as the tool's option of
// that name reads its value: a TypeError where the value is of the wrong kind, a
// ValueError where it is one the tool refuses, both in the tool's words.
void readKeyword(const ExportSetting& setting, py::handle value, ExportOptions& options) {
    const QString name = keywordOf(setting);
    switch (setting.kind) {
        case SettingKind::Flag:
            options.*setting.flag = flag(value, name.toStdString().c_str());
            return;
        case SettingKind::Whole:
            options.*setting.whole = static_cast<int>(wholeNumber(
                value, name.toStdString().c_str(), static_cast<long long>(setting.range->min),
                static_cast<long long>(setting.range->max)));
            return;
        case SettingKind::Decimal: {
            const bool number =
                !isFlag(value) && (PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()));
            if (!number) {
                raise(PyExc_TypeError, numberProblem(setting, name, shown(value)));
            }
            const double decimal = py::float_(py::reinterpret_borrow<py::object>(value));
            // Read as the tool reads the number's text, limits and all.
            if (readSetting(setting, options, decimalText(decimal), name)) {
                raise(PyExc_ValueError, numberProblem(setting, name, shown(value)));
            }
            return;
        }
        case SettingKind::Choice:
        case SettingKind::Color:
            if (setting.optional && value.is_none()) {
                return;
            }
            if (!py::isinstance<py::str>(value)) {
                raise(PyExc_TypeError, choiceProblem(setting, name, shown(value)));
            }
            if (readSetting(setting, options, QString::fromStdString(value.cast<std::string>()),
                            name)) {
                raise(PyExc_ValueError, choiceProblem(setting, name, shown(value)));
            }
            return;
    }
}

// crs, origin and cell_size, which come together, checked as the tool checks --crs,
// --origin and --cell-size.
std::optional<MapPlace> placeOf(py::handle crs, py::handle origin, py::handle cellSize) {
    if (crs.is_none()) {
        if (!origin.is_none() || !cellSize.is_none()) {
            raise(PyExc_ValueError,
                  QStringLiteral("%1 places the map in a CRS: give crs too")
                      .arg(QLatin1String(origin.is_none() ? "cell_size" : "origin")));
        }
        return std::nullopt;
    }
    if (origin.is_none() || cellSize.is_none()) {
        raise(PyExc_ValueError, QStringLiteral("crs needs origin and cell_size"));
    }
    if (!py::isinstance<py::str>(crs)) {
        raise(PyExc_TypeError, QStringLiteral("crs must be a str, not '%1'").arg(shown(crs)));
    }
    // A number as Python reads one into a float: int, float or what has __float__.
    const auto number = [](py::handle value, double& read) {
        if (value.is_none() || py::isinstance<py::str>(value) || !PyNumber_Check(value.ptr())) {
            return false;
        }
        read = PyFloat_AsDouble(value.ptr());
        if (PyErr_Occurred() != nullptr) {
            PyErr_Clear();
            return false;
        }
        return true;
    };
    double corner[2] = {0, 0};
    const bool pair = py::isinstance<py::sequence>(origin) && !py::isinstance<py::str>(origin) &&
                      py::len(origin) == 2;
    if (!pair || !number(py::sequence(py::reinterpret_borrow<py::object>(origin))[0], corner[0]) ||
        !number(py::sequence(py::reinterpret_borrow<py::object>(origin))[1], corner[1])) {
        raise(PyExc_ValueError, QStringLiteral("origin must be two finite numbers (x, y), not '%1'")
                                    .arg(shown(origin)));
    }
    double cell = 0;
    if (!number(cellSize, cell)) {
        raise(PyExc_TypeError,
              QStringLiteral("cell_size must be a number, not '%1'").arg(shown(cellSize)));
    }
    MapPlace place{py::cast<std::string>(crs), corner[0], corner[1], cell};
    auto projection = MapProjection::make(place);
    if (const auto* problem = std::get_if<PlaceProblem>(&projection)) {
        const char* name = problem->value == PlaceValue::Crs      ? "crs"
                           : problem->value == PlaceValue::Origin ? "origin"
                                                                  : "cell_size";
        raise(PyExc_ValueError, QStringLiteral("%1: %2").arg(QLatin1String(name), problem->reason));
    }
    return place;
}

// save()'s keywords as the options of the map's files, each read by its row of the
// table; the tool's rules between them after.
ExportOptions exportOptionsFrom(const py::kwargs& keywords) {
    ExportOptions options;
    // The map's place is three keywords read together, as the tool's --crs, --origin and
    // --cell-size.
    py::object crs = py::none();
    py::object origin = py::none();
    py::object cellSize = py::none();
    for (const auto& [key, value] : keywords) {
        const QString keyword = QString::fromStdString(py::str(key).cast<std::string>());
        py::object* place = keyword == QLatin1String("crs")         ? &crs
                            : keyword == QLatin1String("origin")    ? &origin
                            : keyword == QLatin1String("cell_size") ? &cellSize
                                                                    : nullptr;
        if (place != nullptr) {
            *place = py::reinterpret_borrow<py::object>(value);
            continue;
        }
        const ExportSetting* found = nullptr;
        for (const ExportSetting& setting : exportSettings()) {
            if (keywordOf(setting) == keyword) {
                found = &setting;
            }
        }
        if (found == nullptr) {
            raise(PyExc_TypeError,
                  QStringLiteral("save() got an unexpected keyword argument '%1'").arg(shown(key)));
        }
        readKeyword(*found, value, options);
    }
    if (const auto alone = settingAlone(options)) {
        QStringList needed;
        for (const QString& name : alone->setting->takenBy) {
            needed += keywordOf(*exportSetting(name)) + QStringLiteral("=True");
        }
        raise(PyExc_ValueError, QStringLiteral("%1 %2: give %3 too")
                                    .arg(keywordOf(*alone->setting), alone->setting->refusedAlone,
                                         needed.join(QStringLiteral(" or "))));
    }
    options.place = placeOf(crs, origin, cellSize);
    if (QString refusal = tilingRefusal(options.exportSize, options.tiles, QStringLiteral("size"));
        !refusal.isEmpty()) {
        raise(PyExc_ValueError, refusal);
    }
    return options;
}

// A failed write as Python's own file functions raise it: the OSError subclass of the
// system's error, with its number, its reason and the path it concerns, which is one of
// the map's files where the line names one and otherwise the folder. The path is bytes
// where the folder was given as bytes, as open() does.
[[noreturn]] void raiseWriteFailure(const QString& line, const QByteArray& folderPath,
                                    const OutputFolder* folder,
                                    const std::vector<OutputFile>& files, bool bytesPath) {
    const int error = lastFailureError();
    if (error == 0) {
        raise(PyExc_OSError, line);
    }
    QByteArray path = folderPath;
    if (folder != nullptr) {
        for (const OutputFile& file : files) {
            const QString filePath = folder->shownPath(file.name);
            if (line.contains(printable(filePath) + QLatin1String(": "))) {
                path = nameBytes(filePath);
                break;
            }
        }
    }
    const py::bytes pathBytes(path.constData(), static_cast<std::size_t>(path.size()));
    const py::object filename =
        bytesPath ? py::object(pathBytes) : py::module_::import("os").attr("fsdecode")(pathBytes);
    const py::object exception = py::reinterpret_borrow<py::object>(PyExc_OSError)(
        error, std::system_category().message(error), filename);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

// Writes the map's files into the folder, created if missing, as orvalis-cli writes
// them with the same options: the same names and bytes, each file put in place whole.
py::list save(const MapData& data, py::handle folderArgument, const py::kwargs& keywords) {
    // The folder's bytes as the system takes them: str, bytes or any os.PathLike.
    const py::object os = py::module_::import("os");
    const bool bytesPath = py::isinstance<py::bytes>(os.attr("fspath")(folderArgument));
    const py::bytes folderBytes = os.attr("fsencode")(folderArgument);
    const ExportOptions options = exportOptionsFrom(keywords);
    const std::string folderName(folderBytes);
    // The system takes a path up to its first NUL; a folder named with one would be
    // written under the shorter name, so it is refused as Python's own open() does.
    if (folderName.find('\0') != std::string::npos) {
        raise(PyExc_ValueError, QStringLiteral("embedded null byte"));
    }
    const QByteArray path = QByteArray::fromStdString(folderName);

    std::vector<OutputFile> files;
    std::optional<MapFileError> unmade;
    bool noMemory = false;
    SignalWatch interrupted;
    OutputFolder folder;
    bool opened = false;
    QString failure;
    {
        const py::gil_scoped_release release;
        try {
            // The map's pictures start from white; the tool's start from the background
            // asked for, so with another one they are drawn afresh from it.
            if (options.background == colors::White) {
                files = encodeMapFiles(options, data.seed, data.index, data.map, data.color,
                                       data.mono, [&] { return interrupted(); });
            } else {
                Surface color(options.background);
                Surface mono(options.background);
                NoProgress progress;
                DrawMonoMap(data.map, mono, progress);
                DrawColorMap(data.map, color, progress);
                files = encodeMapFiles(options, data.seed, data.index, data.map, color, mono,
                                       [&] { return interrupted(); });
            }
        } catch (const MapFileError& error) {
            unmade = error;
        } catch (const std::bad_alloc&) {
            noMemory = true;
        }
        if (!unmade && !noMemory && !interrupted.caught()) {
            failure = folder.open(path, true);
            opened = failure.isEmpty();
            if (opened) {
                failure = writeMapFiles(folder, files);
            }
        }
    }
    interrupted.raiseIfCaught();
    if (noMemory) {
        raiseNoMemory(mapName(data.seed, data.index) + QLatin1String("'s files"));
    }
    if (unmade) {
        const QByteArray name = nameBytes(unmade->name);
        const QString file =
            printable(nameFromBytes(path.endsWith('/') ? path + name : path + '/' + name));
        if (unmade->outOfMemory) {
            raiseNoMemory(file);
        }
        raise(PyExc_RuntimeError,
              QStringLiteral("cannot make %1: %2").arg(file, printable(unmade->reason)));
    }
    if (!failure.isEmpty()) {
        raiseWriteFailure(failure, path, opened ? &folder : nullptr, files, bytesPath);
    }
    py::list names;
    for (const OutputFile& file : files) {
        names.append(py::str(file.name.toStdString()));
    }
    return names;
}

// The colour map as a PNG file's bytes, which notebooks show for a map.
py::bytes colorPng(const MapData& data) {
    QByteArray bytes;
    {
        const py::gil_scoped_release release;
        try {
            bytes = encodePicture(data.color, ImageFormat::Png);
        } catch (const std::bad_alloc&) {
        }
    }
    if (bytes.isEmpty()) {
        raiseNoMemory(QStringLiteral("the picture of ") + mapName(data.seed, data.index));
    }
    return py::bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A map's state for pickle: its seed, its number and its arrays, which set a map of
// the same contents up again.
py::tuple mapState(const py::object& self) {
    auto& data = self.cast<MapData&>();
    return py::make_tuple(
        data.seed, data.index, view(data.heights(), GridShape, self),
        view(data.rivers(), GridShape, self), view(data.peakCells(), GridShape, self),
        view(data.colorRgb(), PictureShape, self), view(data.monoRgb(), PictureShape, self));
}

// The array of a map's state, C-ordered, or a ValueError where it is not of this type
// and shape.
template <typename T>
py::array_t<T, py::array::c_style> stateArray(py::handle value,
                                              const std::vector<py::ssize_t>& shape,
                                              const char* name,
                                              const char* type = "orvalis.Map") {
    const py::array array = py::array::ensure(value);
    if (!array || !py::isinstance<py::array_t<T>>(array) ||
        !std::equal(shape.begin(), shape.end(), array.shape(), array.shape() + array.ndim()) ||
        static_cast<std::size_t>(array.ndim()) != shape.size()) {
        raise(PyExc_ValueError,
              QStringLiteral("the state of an %1 has no %2 array of its type and shape")
                  .arg(QLatin1String(type), QLatin1String(name)));
    }
    return py::array_t<T, py::array::c_style>::ensure(array);
}

std::shared_ptr<MapData> mapFromState(const py::tuple& state) {
    if (state.size() != 7) {
        raise(PyExc_ValueError,
              QStringLiteral("the state of an orvalis.Map is 7 values, not %1").arg(state.size()));
    }
    const std::uint32_t seed = seedFrom(state[0]);
    const int index = mapNumber(state[1], "index");
    const auto heights = stateArray<float>(state[2], GridShape, "heights");
    const auto rivers = stateArray<bool>(state[3], GridShape, "rivers");
    const auto peaks = stateArray<bool>(state[4], GridShape, "peak");
    const auto color = stateArray<std::uint8_t>(state[5], PictureShape, "color");
    const auto mono = stateArray<std::uint8_t>(state[6], PictureShape, "mono");
    std::shared_ptr<MapData> data = takeMapData(seed, index);
    data->seed = seed;
    data->index = index;
    gridFromRows(heights.data(), data->map.HeightMap);
    gridFromRows(rivers.data(), data->map.RiverMap);
    gridFromRows(peaks.data(), data->map.PeakMap);
    pictureFromRows(color.data(), data->color);
    pictureFromRows(mono.data(), data->mono);
    return data;
}
// A resampled map pickles by value too: its size and its three arrays.
py::tuple resampledState(const py::object& self) {
    const auto& resampled = self.cast<Resampled&>();
    return py::make_tuple(resampled.size,
                          squareView<float>(resampled.heights, resampled.size, self),
                          squareView<bool>(resampled.land, resampled.size, self),
                          squareView<bool>(resampled.rivers, resampled.size, self));
}

std::unique_ptr<Resampled> resampledFromState(const py::tuple& state) {
    if (state.size() != 4) {
        raise(PyExc_ValueError,
              QStringLiteral("the state of an orvalis.Resampled is 4 values, not %1")
                  .arg(state.size()));
    }
    auto resampled = std::make_unique<Resampled>();
    resampled->size =
        static_cast<int>(wholeNumber(state[0], "size", MinExportSize, MaxExportSize));
    const std::vector<py::ssize_t> shape(2, resampled->size);
    const auto heights = stateArray<float>(state[1], shape, "heights", "orvalis.Resampled");
    const auto land = stateArray<bool>(state[2], shape, "land", "orvalis.Resampled");
    const auto rivers = stateArray<bool>(state[3], shape, "rivers", "orvalis.Resampled");
    const auto cells = static_cast<std::size_t>(resampled->size) * resampled->size;
    resampled->heights.assign(heights.data(), heights.data() + cells);
    // NumPy's bools are the bytes 0 and 1.
    const auto flags = [&](const py::array_t<bool, py::array::c_style>& mask) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(mask.data());
        return std::vector<std::uint8_t>(bytes, bytes + cells);
    };
    resampled->land = flags(land);
    resampled->rivers = flags(rivers);
    return resampled;
}

// A C-ordered array of this shape in memory from ArrayMemory, which gets it back when
// NumPy lets go of the array; a MemoryError naming what it is for where there is none.
template <typename T>
py::array_t<T> arrayOf(const std::vector<py::ssize_t>& shape, const QString& what) {
    std::size_t bytes = sizeof(T);
    for (const py::ssize_t side : shape) {
        bytes *= static_cast<std::size_t>(side);
    }
    void* const block = ArrayMemory::take(bytes);
    if (block == nullptr) {
        raiseNoMemory(QStringLiteral("the arrays of ") + what);
    }
    const py::capsule owner(block, [](void* memory) { ArrayMemory::give(memory); });
    return py::array_t<T>(shape, static_cast<T*>(block), owner);
}

// Refuses, before allocating anything, a run whose arrays the machine's memory cannot
// hold: the kernel would otherwise hand out the address space and end the process
// when the threads first write to it.
void checkMemory(int count, bool pictures) {
    const double bytesPerMap =
        double(CellCount) * (sizeof(float) + 2 * sizeof(bool)) + (pictures ? 2 * PictureBytes : 0);
    const double needed = bytesPerMap * double(count);
    const double machine = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
    if (needed > machine) {
        constexpr double GB = 1e9;
        char message[200];
        std::snprintf(message, sizeof message,
                      "%d maps need %.1f GB for their arrays, more than the %.1f GB of memory "
                      "this machine has",
                      count, needed / GB, machine / GB);
        PyErr_SetString(PyExc_MemoryError, message);
        throw py::error_already_set();
    }
}

// Maps first to first + count - 1 of the seed on the batch runner's threads, each
// written straight into its place in the arrays as it is finished, in any order, so
// that the arrays are the same bytes for any number of threads. The calling thread
// makes no maps: it waits without the GIL, taking it back every tenth of a second only
// to see whether a signal (Ctrl-C) came in; then the threads stop after the maps they
// are on, and the signal's exception is raised.
py::dict makeMaps(py::handle seedArgument, py::handle countArgument, py::handle firstArgument,
                  py::handle jobsArgument, py::handle picturesArgument) {
    BatchPlan plan;
    plan.seed = seedFrom(seedArgument);
    plan.count = mapNumber(countArgument, "count");
    plan.first = mapNumber(firstArgument, "first");
    // The runner holds the threads to the processors, as the tool's -j; 0 is one a
    // processor.
    plan.jobs = jobsArgument.is_none()
                    ? 0
                    : static_cast<int>(wholeNumber(jobsArgument, "jobs", 1, MaxJobs));
    plan.pictures = flag(picturesArgument, "pictures");
    plan.callerWatches = true;
    checkMemory(plan.count, plan.pictures);

    const QString what = QStringLiteral("maps %1 to %2 of seed %3")
                             .arg(plan.first)
                             .arg(plan.first + plan.count - 1)
                             .arg(plan.seed);
    const auto n = static_cast<py::ssize_t>(plan.count);
    py::dict maps;
    auto heights = arrayOf<float>({n, MapSize, MapSize}, what);
    auto rivers = arrayOf<bool>({n, MapSize, MapSize}, what);
    auto land = arrayOf<bool>({n, MapSize, MapSize}, what);
    maps["heights"] = heights;
    maps["rivers"] = rivers;
    maps["land"] = land;
    std::uint8_t* color = nullptr;
    std::uint8_t* mono = nullptr;
    if (plan.pictures) {
        const std::vector<py::ssize_t> shape{n, Surface::Height, Surface::Width, 3};
        auto colorArray = arrayOf<std::uint8_t>(shape, what);
        auto monoArray = arrayOf<std::uint8_t>(shape, what);
        color = colorArray.mutable_data();
        mono = monoArray.mutable_data();
        maps["color"] = colorArray;
        maps["mono"] = monoArray;
    }

    BatchSteps steps;
    float* const heightCells = heights.mutable_data();
    bool* const riverCells = rivers.mutable_data();
    bool* const landCells = land.mutable_data();
    steps.finished = [&](const BatchMap& made) {
        const auto slot = static_cast<std::size_t>(made.number - plan.first);
        heightRows(made.map.HeightMap, heightCells + slot * CellCount,
                   landCells + slot * CellCount);
        flagRows(made.map.RiverMap, riverCells + slot * CellCount);
        if (plan.pictures) {
            pictureRows(made.colorPicture, color + slot * PictureBytes);
            pictureRows(made.monoPicture, mono + slot * PictureBytes);
        }
        return true;
    };
    SignalWatch interrupted;
    steps.watch = [&] { return !interrupted(); };
    BatchOutcome outcome;
    bool noThread = false;
    {
        const py::gil_scoped_release release;
        try {
            BatchRunner runner(plan);
            noThread = runner.threads().threads == 0;
            if (!noThread) {
                outcome = runner.run(steps);
            }
        } catch (const std::bad_alloc&) {
            noThread = true;
        }
    }
    interrupted.raiseIfCaught();
    if (noThread) {
        raiseNoMemory(what);
    }
    switch (outcome.end) {
        case BatchOutcome::End::Done:
            break;
        case BatchOutcome::End::OutOfMemory:
            raiseNoMemory(
                outcome.mapShortOfMemory > 0 ? mapName(plan.seed, outcome.mapShortOfMemory) : what);
        case BatchOutcome::End::Failed:
            std::rethrow_exception(outcome.failure);
        case BatchOutcome::End::Stopped:
            raise(PyExc_RuntimeError, QStringLiteral("cannot make %1: the run stopped").arg(what));
    }
    return maps;
}

}  // namespace
}  // namespace orvalis

// Each docstring starts with the function's signature in the form that
// inspect.signature() reads ("name(arguments)\n--\n\n"), since the arguments are read
// by hand, so that a wrong one gets the tool's message, and pybind11's own signatures
// would show them as plain objects; the types are in the stubs.
PYBIND11_MODULE(_orvalis, m) {
    using namespace orvalis;
    PYBIND11_NUMPY_DTYPE(Peak, row, column, height);
    py::options options;
    options.disable_function_signatures();

    m.doc() = "The core of the orvalis package; import orvalis instead.";
    // Kept for the module's life: pybind11 holds on to the pointer.
    static const std::string saveDoc = saveDocstring().toStdString();
    m.attr("__version__") = ORVALIS_VERSION;
    m.attr("MAP_SIZE") = MapSize;
    // The limits the arguments are checked against, for the package's docstrings.
    py::dict limits;
    limits["max_seed"] = MaxSeed;
    limits["max_index"] = MaxMapNumber;
    limits["max_jobs"] = MaxJobs;
    m.attr("_LIMITS") = limits;

    py::class_<MapData, std::shared_ptr<MapData>>(m, "Map", R"(One island map.

Made by Generator.make() or make_map(); its arrays are read-only, C-ordered views of
the map's own memory, which the map keeps alive. Rows run from the top (north), columns
from the left (west). Two maps are equal when their seed, number and contents are; a map
pickles by value.)")
        .def_property_readonly(
            "seed", [](const MapData& map) { return map.seed; },
            "int: the seed of the random source the map came from.")
        .def_property_readonly(
            "index", [](const MapData& map) { return map.index; },
            "int: k, for the k-th map of the seed (from 1).")
        .def_property_readonly(
            "heights",
            [](py::object self) { return view(self.cast<MapData&>().heights(), GridShape, self); },
            "numpy.ndarray: float32, shape (320, 320): the ground's height at [row, column]; "
            "land above 0, sea at 0 or below.")
        .def_property_readonly(
            "rivers",
            [](py::object self) { return view(self.cast<MapData&>().rivers(), GridShape, self); },
            "numpy.ndarray: bool, shape (320, 320): True where a river runs.")
        .def_property_readonly(
            "land",
            [](py::object self) { return view(self.cast<MapData&>().land(), GridShape, self); },
            "numpy.ndarray: bool, shape (320, 320): True where the height is above 0.")
        .def_property_readonly(
            "peaks",
            [](py::object self) {
                const std::vector<Peak>& peaks = self.cast<MapData&>().peaks();
                return view(peaks.data(), {static_cast<py::ssize_t>(peaks.size())}, self);
            },
            "numpy.ndarray: the mountain peaks, row by row from the top and each row from the "
            "left, as records of row (int32), column (int32) and height (float32).")
        .def_property_readonly(
            "color",
            [](py::object self) {
                return view(self.cast<MapData&>().colorRgb(), PictureShape, self);
            },
            "numpy.ndarray: uint8, shape (320, 320, 3): the colour map, RGB.")
        .def_property_readonly(
            "mono",
            [](py::object self) {
                return view(self.cast<MapData&>().monoRgb(), PictureShape, self);
            },
            "numpy.ndarray: uint8, shape (320, 320, 3): the black and white map, RGB.")
        .def("resample", &resample, py::arg("size"), R"(resample(self, size)
--

The heights and masks at size x size, as orvalis-cli --size writes them: sample i of a
row or column lies at grid position i * 319 / (size - 1), the heights between cells on
a Catmull-Rom cubic, each mask sample from the cell nearest its position. At size 320
every sample is its cell.

Raises TypeError or ValueError unless size is a whole number from 2 to 8193.)")
        // The keywords are the settings of the map's files, from their table.
        .def("save", &save, py::arg("folder"), saveDoc.c_str())
        .def("_repr_png_", &colorPng, "_repr_png_(self)\n--\n\nThe colour map as PNG bytes.")
        .def(
            "__eq__",
            [](const MapData& map, py::handle other) -> py::object {
                if (!py::isinstance<MapData>(other)) {
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                }
                return py::bool_(map == other.cast<const MapData&>());
            },
            py::arg("other"), "__eq__(self, other, /)\n--\n\n")
        .def(
            "__hash__",
            [](const MapData& map) { return py::hash(py::make_tuple(map.seed, map.index)); },
            "__hash__(self, /)\n--\n\n")
        // A map never changes, so a copy of it may be the map itself.
        .def(
            "__copy__", [](py::object self) { return self; }, "__copy__(self, /)\n--\n\n")
        .def(
            "__deepcopy__", [](py::object self, py::handle) { return self; }, py::arg("memo"),
            "__deepcopy__(self, memo, /)\n--\n\n")
        .def(py::pickle(&mapState, &mapFromState))
        .def(
            "__repr__",
            [](const MapData& map) {
                return "<orvalis.Map seed=" + std::to_string(map.seed) +
                       " index=" + std::to_string(map.index) + ">";
            },
            "__repr__(self, /)\n--\n\n");

    py::class_<Resampled>(m, "Resampled", R"(A map's heights and masks at an export size.

Made by Map.resample(); its arrays are read-only, C-ordered views that it keeps alive.
It pickles by value.)")
        .def(py::pickle(&resampledState, &resampledFromState))
        .def_property_readonly(
            "size", [](const Resampled& resampled) { return resampled.size; },
            "int: the side of the arrays.")
        .def_property_readonly(
            "heights",
            [](py::object self) {
                const auto& resampled = self.cast<Resampled&>();
                return squareView<float>(resampled.heights, resampled.size, self);
            },
            "numpy.ndarray: float32, shape (size, size): the heights at [row, column].")
        .def_property_readonly(
            "land",
            [](py::object self) {
                const auto& resampled = self.cast<Resampled&>();
                return squareView<bool>(resampled.land, resampled.size, self);
            },
            "numpy.ndarray: bool, shape (size, size): the land mask.")
        .def_property_readonly(
            "rivers",
            [](py::object self) {
                const auto& resampled = self.cast<Resampled&>();
                return squareView<bool>(resampled.rivers, resampled.size, self);
            },
            "numpy.ndarray: bool, shape (size, size): the river mask.")
        .def(
            "__repr__",
            [](const Resampled& resampled) {
                return "<orvalis.Resampled size=" + std::to_string(resampled.size) + ">";
            },
            "__repr__(self, /)\n--\n\n");

    static const std::string generatorDoc = R"(Generator(seed)
--

One random source seeded with seed: its k-th make() is map k of the seed, the same
map as orvalis-cli's map k and the window's k-th click on "make map". A generator
pickles and copies with its place in the seed's maps, so that the copy makes the same
next map.

Raises TypeError or ValueError unless seed is a whole number from 0 to )" +
                                            std::to_string(MaxSeed) + ".";
    py::class_<Generator>(m, "Generator", generatorDoc.c_str())
        .def(py::init([](py::handle seed) { return std::make_unique<Generator>(seedFrom(seed)); }),
             py::arg("seed"), "__init__(self, seed)\n--\n\n")
        .def_property_readonly("seed", &Generator::seed, "int: the seed.")
        .def_property_readonly("next_index", &Generator::nextIndex,
                               "int: k of the map that the next make() returns.")
        .def("make", &Generator::make, R"(make(self)
--

Makes the generator's next map. The GIL is released while the map is made.)")
        .def(
            "__copy__", [](const Generator& generator) { return Generator(generator); },
            "__copy__(self, /)\n--\n\n")
        .def(
            "__deepcopy__",
            [](const Generator& generator, py::handle) { return Generator(generator); },
            py::arg("memo"), "__deepcopy__(self, memo, /)\n--\n\n")
        // Unpickled, a generator moves on to its place as make_map() does: the maps
        // before it are made only as far as their last random draw.
        .def(py::pickle(
            [](const Generator& generator) {
                return py::make_tuple(generator.seed(), generator.nextIndex());
            },
            [](const py::tuple& state) {
                if (state.size() != 2) {
                    raise(PyExc_ValueError,
                          QStringLiteral("the state of an orvalis.Generator is 2 values, not %1")
                              .arg(state.size()));
                }
                return generatorAt(state[0], state[1]);
            }))
        .def(
            "__repr__",
            [](const Generator& generator) {
                return "<orvalis.Generator seed=" + std::to_string(generator.seed()) +
                       " next_index=" + std::to_string(generator.nextIndex()) + ">";
            },
            "__repr__(self, /)\n--\n\n");

    m.def(
        "make_map",
        [](py::handle seed, py::handle index) {
            Generator generator(seedFrom(seed));
            generator.skipTo(mapNumber(index, "index"));
            return generator.make();
        },
        py::arg("seed"), py::arg("index") = 1,
        "make_map(seed, index=1)\n--\n\nSee orvalis.make_map.");

    m.def("make_maps", &makeMaps, py::arg("seed"), py::arg("count"), py::arg("first") = 1,
          py::arg("jobs") = py::none(), py::arg("pictures") = false,
          "make_maps(seed, count, first=1, jobs=None, pictures=False)\n--\n\nSee "
          "orvalis.make_maps.");
}

// The orvalis Python module: the core's maps as NumPy arrays, one at a time or many on
// threads, and their files through the output library. Every function here converts
// arguments and results and releases the GIL around the core's work; none makes or
// encodes a map in a way of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "island/make_map.h"
#include "map/island_map.h"
#include "map/progress.h"
#include "output/enlarged_picture.h"
#include "output/export_settings.h"
#include "output/height_export.h"
#include "output/map_files.h"
#include "output/output_folder.h"
#include "output/terrain_materials.h"
#include "output/tiles.h"
#include "platform/limits.h"
#include "platform/random_source.h"
#include "platform/surface.h"
#include "process/printable.h"
#include "process/processors.h"
#include "render/render.h"
#include "save_keywords.h"

namespace py = pybind11;

namespace orvalis {
namespace {

// The pictures' pixels are 0x00BBGGRR words; read as bytes they are R, G, B and a
// spare byte, which is what lets a picture be shown as an RGB array without a copy.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t CellCount = Grid<float>::CellCount;
constexpr std::size_t PictureBytes = CellCount * 3;

std::string shown(py::handle value) {
    return py::str(value).cast<std::string>();
}

std::string rangeMessage(const char* name, long long min, long long max, py::handle value) {
    return std::string(name) + " must be a whole number from " + std::to_string(min) + " to " +
           std::to_string(max) + ", not '" + shown(value) + "'";
}

// A whole-number argument, read as the tool reads its options: anything that is not an
// integer is a TypeError, an integer outside [min, max] a ValueError, both in the
// tool's words. NumPy's integers count as integers.
long long wholeNumber(py::handle value, const char* name, long long min, long long max) {
    PyObject* index = PyNumber_Index(value.ptr());
    if (index == nullptr) {
        PyErr_Clear();
        throw py::type_error(rangeMessage(name, min, max, value));
    }
    const py::object number = py::reinterpret_steal<py::object>(index);
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0 || whole < min || whole > max) {
        throw py::value_error(rangeMessage(name, min, max, value));
    }
    return whole;
}

std::uint32_t seedFrom(py::handle value) {
    return static_cast<std::uint32_t>(wholeNumber(value, "seed", 0, MaxSeed));
}

// The grid's cells are stored column by column; these write them row by row, as a
// C-ordered NumPy array holds them, in tiles small enough that both sides stay in the
// cache.
constexpr int Tile = 16;
static_assert(MapSize % Tile == 0);

template <typename T, typename Out, typename Convert>
void copyRowByRow(const Grid<T>& grid, Out* out, Convert convert) {
    const T* cells = grid.cells().data();
    for (int x0 = 0; x0 < MapSize; x0 += Tile) {
        for (int y0 = 0; y0 < MapSize; y0 += Tile) {
            for (int y = y0; y < y0 + Tile; ++y) {
                for (int x = x0; x < x0 + Tile; ++x) {
                    out[static_cast<std::size_t>(y) * MapSize + x] =
                        convert(cells[Grid<T>::index(x, y)]);
                }
            }
        }
    }
}

// The picture as RGB bytes, row by row from the top.
void copyPicture(const Surface& picture, std::uint8_t* out) {
    for (const std::uint32_t pixel : picture.pixels()) {
        out[0] = static_cast<std::uint8_t>(pixel);
        out[1] = static_cast<std::uint8_t>(pixel >> 8);
        out[2] = static_cast<std::uint8_t>(pixel >> 16);
        out += 3;
    }
}

// Land where the height is above 0, the sea where it is 0 or below.
bool isLand(float height) {
    return height > 0;
}

// Read-only, so that a map's arrays always show the map its pictures and files come
// from; numpy.array(a) gives a copy to change.
template <typename Array>
Array readOnly(Array array) {
    array.attr("flags").attr("writeable") = false;
    return array;
}

// A view of a grid as a (row, column) array, kept alive by owner.
template <typename T>
py::array_t<T> gridView(const Grid<T>& grid, py::handle owner) {
    const std::vector<py::ssize_t> shape{MapSize, MapSize};
    const std::vector<py::ssize_t> strides{sizeof(T), py::ssize_t{MapSize} * sizeof(T)};
    return readOnly(py::array_t<T>(shape, strides, grid.cells().data(), owner));
}

// A view of a picture as a (row, column, RGB) array, kept alive by owner.
py::array_t<std::uint8_t> pictureView(const Surface& picture, py::handle owner) {
    const std::vector<py::ssize_t> shape{Surface::Height, Surface::Width, 3};
    const std::vector<py::ssize_t> strides{Surface::Width * 4, 4, 1};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.pixels().data());
    return readOnly(py::array_t<std::uint8_t>(shape, strides, bytes, owner));
}

// One mountain peak, as Map.peaks lists it.
struct Peak {
    std::int32_t row;
    std::int32_t column;
    float height;
};

// One finished map with everything the Python side shows of it.
struct MapData {
    std::uint32_t seed = 0;
    int index = 0;
    IslandMap map;
    Surface color;
    Surface mono;

    // Worked out from the grids when first asked for.
    const Grid<bool>& land() {
        describe();
        return land_;
    }
    // Row by row from the top, each row from the left, as the JSON sidecar lists them.
    const std::vector<Peak>& peaks() {
        describe();
        return peaks_;
    }
    // A new map in this one's place.
    void forget() { described_ = false; }

private:
    void describe() {
        if (described_) {
            return;
        }
        std::transform(map.HeightMap.cells().begin(), map.HeightMap.cells().end(),
                       land_.cells().begin(), isLand);
        // Found in the grid's own order, column by column, then put row by row.
        peaks_.clear();
        for (int x = 0; x < MapSize; ++x) {
            for (int y = 0; y < MapSize; ++y) {
                if (map.PeakMap(x, y)) {
                    peaks_.push_back({y, x, map.HeightMap(x, y)});
                }
            }
        }
        std::sort(peaks_.begin(), peaks_.end(), [](const Peak& a, const Peak& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        described_ = true;
    }

    bool described_ = false;
    Grid<bool> land_;
    std::vector<Peak> peaks_;
};

// The maps that Python no longer holds keep their memory here for the next ones. A map
// is some 1.3 MB, and taking that from the system afresh for each map, with every page
// faulted in again, would cost more than making the map; MakeMap writes every cell and
// pixel, so a map's memory needs no clearing before it is used again.
class MapPool {
public:
    static std::shared_ptr<MapData> take() {
        MapData* data = nullptr;
        {
            const std::lock_guard lock(instance().mutex_);
            if (!instance().free_.empty()) {
                data = instance().free_.back().release();
                instance().free_.pop_back();
            }
        }
        if (data == nullptr) {
            data = new MapData;
        }
        data->forget();
        return std::shared_ptr<MapData>(data, give);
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

// One random source of one seed: its k-th make() is map k of the seed.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : seed_(seed), random_(seed) {}

    std::uint32_t seed() const { return seed_; }
    int nextIndex() const {
        const std::lock_guard lock(mutex_);
        return made_ + 1;
    }

    std::shared_ptr<MapData> make() {
        std::shared_ptr<MapData> data = MapPool::take();
        data->seed = seed_;
        const py::gil_scoped_release release;
        // Two Python threads may share a generator; its maps then come one at a time.
        const std::lock_guard lock(mutex_);
        NoProgress progress;
        MakeMap(data->map, random_, progress, data->color, data->mono);
        data->index = ++made_;
        return data;
    }

    // Moves on past the maps before map k, made only as far as their last random draw.
    // The GIL is taken back between batches of maps to look for a signal, so Ctrl-C
    // stops even a far k promptly.
    void skipTo(int k) {
        IslandMap map;
        NoProgress progress;
        constexpr int Batch = 256;
        for (bool more = true; more;) {
            {
                const py::gil_scoped_release release;
                const std::lock_guard lock(mutex_);
                for (int i = 0; i < Batch && made_ + 1 < k; ++i, ++made_) {
                    MakeTerrain(map, random_, progress);
                }
                more = made_ + 1 < k;
            }
            if (more && PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
            }
        }
    }

private:
    std::uint32_t seed_;
    mutable std::mutex mutex_;
    RandomSource random_;
    int made_ = 0;
};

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
    const py::gil_scoped_release release;
    resampled->size = size;
    HeightSamples heights = resampleHeights(data.map.HeightMap, size);
    const auto asFlags = [](const MaskSamples& mask) {
        std::vector<std::uint8_t> flags(mask.samples.size());
        std::transform(mask.samples.begin(), mask.samples.end(), flags.begin(),
                       [](std::uint8_t sample) { return std::uint8_t{sample != 0}; });
        return flags;
    };
    // As the tool's masks: the land from the heights, the rivers at their default width.
    resampled->land = asFlags(landMask(heights));
    resampled->rivers = asFlags(riverCoverage(data.map.RiverMap, size, ExportOptions{}.riverWidth));
    resampled->heights = std::move(heights.samples);
    return resampled;
}

// A row-by-row square of samples as a (row, column) array, kept alive by owner.
template <typename T, typename Sample>
py::array_t<T> squareView(const std::vector<Sample>& samples, int size, py::handle owner) {
    static_assert(sizeof(T) == sizeof(Sample));
    const std::vector<py::ssize_t> shape{size, size};
    return readOnly(py::array_t<T>(shape, reinterpret_cast<const T*>(samples.data()), owner));
}

// A setting's message in words, for a TypeError or ValueError.
[[noreturn]] void refuse(PyObject* type, const QString& message) {
    PyErr_SetString(type, message.toStdString().c_str());
    throw py::error_already_set();
}

bool isFlag(py::handle value) {
    // NumPy's bool is no subclass of bool, but a flag all the same.
    const std::string type = Py_TYPE(value.ptr())->tp_name;
    return PyBool_Check(value.ptr()) || type == "numpy.bool_" || type == "numpy.bool";
}

// Sets one setting of the map's files from save()'s keyword, as the tool's option of
// that name reads its value: a TypeError where the value is of the wrong kind, a
// ValueError where it is one the tool refuses, both in the tool's words.
void readKeyword(const ExportSetting& setting, py::handle value, ExportOptions& options) {
    const QString name = keywordOf(setting);
    const QString text = QString::fromStdString(shown(value));
    switch (setting.kind) {
        case SettingKind::Flag:
            if (!isFlag(value)) {
                refuse(PyExc_TypeError,
                       QStringLiteral("%1 must be True or False, not '%2'").arg(name, text));
            }
            options.*setting.flag = py::bool_(py::reinterpret_borrow<py::object>(value));
            return;
        case SettingKind::Whole:
            options.*setting.whole = static_cast<int>(wholeNumber(
                value, name.toStdString().c_str(), static_cast<long long>(setting.range->min),
                static_cast<long long>(setting.range->max)));
            return;
        case SettingKind::Decimal: {
            const bool number = !PyBool_Check(value.ptr()) &&
                                (PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()));
            if (!number) {
                refuse(PyExc_TypeError, numberProblem(setting, name, text));
            }
            const double decimal = py::float_(py::reinterpret_borrow<py::object>(value));
            // Read as the tool reads the number's text, limits and all.
            if (readSetting(setting, options, decimalText(decimal), name)) {
                refuse(PyExc_ValueError, numberProblem(setting, name, text));
            }
            return;
        }
        case SettingKind::Choice:
        case SettingKind::Color:
            if (setting.optional && value.is_none()) {
                return;
            }
            if (!py::isinstance<py::str>(value)) {
                refuse(PyExc_TypeError, choiceProblem(setting, name, text));
            }
            if (readSetting(setting, options, QString::fromStdString(value.cast<std::string>()),
                            name)) {
                refuse(PyExc_ValueError, choiceProblem(setting, name, text));
            }
            return;
    }
}

// save()'s keywords as the options of the map's files, each read by its row of the
// table; the tool's rules between them after.
ExportOptions exportOptionsFrom(const py::kwargs& keywords) {
    ExportOptions options;
    for (const auto& [key, value] : keywords) {
        const QString keyword = QString::fromStdString(py::str(key).cast<std::string>());
        const ExportSetting* found = nullptr;
        for (const ExportSetting& setting : exportSettings()) {
            if (keywordOf(setting) == keyword) {
                found = &setting;
            }
        }
        if (found == nullptr) {
            refuse(PyExc_TypeError,
                   QStringLiteral("save() got an unexpected keyword argument '%1'").arg(keyword));
        }
        readKeyword(*found, value, options);
    }
    if (const auto alone = settingAlone(options)) {
        refuse(PyExc_ValueError, QStringLiteral("%1 %2: give %3=True too")
                                     .arg(keywordOf(*alone->setting), alone->setting->refusedAlone,
                                          keywordOf(*alone->needed)));
    }
    if (QString refusal = tilingRefusal(options.exportSize, options.tiles, QStringLiteral("size"));
        !refusal.isEmpty()) {
        refuse(PyExc_ValueError, refusal);
    }
    return options;
}

// Writes the map's files into the folder, created if missing, as orvalis-cli writes
// them with the same options: the same names and bytes, each file put in place whole.
py::list save(const MapData& data, py::handle folderArgument, const py::kwargs& keywords) {
    // The folder's bytes as the system takes them: str, bytes or any os.PathLike.
    const py::bytes folderBytes = py::module_::import("os").attr("fsencode")(folderArgument);
    const ExportOptions options = exportOptionsFrom(keywords);
    const std::string folderName(folderBytes);
    // The system takes a path up to its first NUL; a folder named with one would be
    // written under the shorter name, so it is refused as Python's own open() does.
    if (folderName.find('\0') != std::string::npos) {
        throw py::value_error("embedded null byte");
    }
    const QByteArray path = QByteArray::fromStdString(folderName);

    std::vector<OutputFile> files;
    QString failure;
    {
        const py::gil_scoped_release release;
        // The map's pictures start from white; the tool's start from the background
        // asked for, so with another one they are drawn afresh from it.
        if (options.background == colors::White) {
            files = encodeMapFiles(options, data.seed, data.index, data.map, data.color, data.mono);
        } else {
            Surface color(options.background);
            Surface mono(options.background);
            NoProgress progress;
            DrawMonoMap(data.map, mono, progress);
            DrawColorMap(data.map, color, progress);
            files = encodeMapFiles(options, data.seed, data.index, data.map, color, mono);
        }
        OutputFolder folder;
        failure = folder.open(path, true);
        if (failure.isEmpty()) {
            failure = writeMapFiles(folder, files);
        }
    }
    if (!failure.isEmpty()) {
        // One line that names the file or folder and the system's reason.
        PyErr_SetString(PyExc_OSError, printable(failure).toStdString().c_str());
        throw py::error_already_set();
    }
    py::list names;
    for (const OutputFile& file : files) {
        names.append(py::str(file.name.toStdString()));
    }
    return names;
}

// The arrays of make_maps(), allocated as NumPy arrays before the run and filled in
// place by the threads.
struct MapStack {
    py::array_t<float> heights;
    py::array_t<bool> rivers;
    py::array_t<bool> land;
    py::array_t<std::uint8_t> color;
    py::array_t<std::uint8_t> mono;

    float* heightsAt(std::size_t slot) { return heights.mutable_data() + slot * CellCount; }
};

// Refuses, before allocating anything, a run whose arrays the machine's memory cannot
// hold: the kernel would otherwise hand out the address space and end the process
// when the threads first write to it.
void checkMemory(long long count, bool pictures) {
    const double bytesPerMap =
        double(CellCount) * (sizeof(float) + 2 * sizeof(bool)) + (pictures ? 2 * PictureBytes : 0);
    const double needed = bytesPerMap * double(count);
    const double machine = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
    if (needed > machine) {
        constexpr double GB = 1e9;
        char message[200];
        std::snprintf(message, sizeof message,
                      "%lld maps need %.1f GB for their arrays, more than the %.1f GB of memory "
                      "this machine has",
                      count, needed / GB, machine / GB);
        PyErr_SetString(PyExc_MemoryError, message);
        throw py::error_already_set();
    }
}

// Makes maps 1 to first + count - 1 on `jobs` threads and fills the stack with maps
// first onwards.
//
// Only the first half of a map, MakeTerrain, draws random numbers, and the draws of
// map k + 1 follow those of map k. So one thread, the terrain thread, runs MakeTerrain
// for every map in map order, back to back, and hands each map's grids on; the others
// finish the maps (smoothing, peaks, pictures) and copy them into their slots, in any
// order. The terrain thread is the run's bound, so it never waits on a lock held for a
// map's length: it waits only when every buffer is in flight, and then finishes a map
// itself. Each map lands in its own slot, so the arrays are the same bytes for any
// number of threads. The calling thread waits without the GIL, taking it back now and
// then only to see whether a signal (Ctrl-C) came in; then the threads stop after the
// map they are on, and the signal's exception is raised.
class MapRun {
public:
    MapRun(std::uint32_t seed, int first, int count, bool pictures, MapStack& stack)
        : random_(seed),
          first_(first),
          last_(first + count - 1),
          pictures_(pictures),
          stack_(stack) {}

    void run(int jobs) {
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        {
            const py::gil_scoped_release release;
            std::vector<std::thread> threads;
            try {
                // Two maps in flight per thread: enough that the terrain thread finds a
                // free buffer while the others finish theirs.
                for (int i = 0; i < 2 * jobs; ++i) {
                    all_.push_back(std::make_unique<Work>());
                    free_.push_back(all_.back().get());
                }
                threads.emplace_back([this] { guarded([this] { makeTerrains(); }); });
                for (int i = 1; i < jobs; ++i) {
                    threads.emplace_back([this] { guarded([this] { finishMaps(); }); });
                }
            } catch (...) {
                const std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                stop();
            }
            const int started = static_cast<int>(threads.size());
            // Signals are only seen in the interpreter's main thread, and only when it
            // asks; a tenth of a second between looks keeps Ctrl-C prompt.
            constexpr auto SignalLook = std::chrono::milliseconds(100);
            std::unique_lock lock(mutex_);
            while (!threadEnded_.wait_for(lock, SignalLook, [&] { return finished_ == started; })) {
                if (type != nullptr) {
                    continue;
                }
                lock.unlock();
                {
                    const py::gil_scoped_acquire acquire;
                    if (PyErr_CheckSignals() != 0) {
                        PyErr_Fetch(&type, &value, &traceback);
                    }
                }
                lock.lock();
                if (type != nullptr) {
                    stop();
                }
            }
            lock.unlock();
            for (std::thread& thread : threads) {
                thread.join();
            }
        }
        if (type != nullptr) {
            PyErr_Restore(type, value, traceback);
            throw py::error_already_set();
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    struct Work {
        int k = 0;
        IslandMap map;
        Surface color;
        Surface mono;
    };

    template <typename Body>
    void guarded(Body body) {
        try {
            body();
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::current_exception();
            }
            stop();
        }
        const std::lock_guard lock(mutex_);
        ++finished_;
        threadEnded_.notify_one();
    }

    // With mutex_ held.
    void stop() {
        stopping_ = true;
        bufferFreed_.notify_all();
        mapReady_.notify_all();
    }

    void makeTerrains() {
        NoProgress progress;
        // The maps before the first one kept are made only as far as their last
        // random draw, which is all that the maps after them depend on.
        Work* scratch = nullptr;
        {
            const std::lock_guard lock(mutex_);
            scratch = free_.back();
        }
        for (int k = 1; k < first_ && !stopping_; ++k) {
            MakeTerrain(scratch->map, random_, progress);
        }
        for (int k = first_; k <= last_;) {
            Work* work = nullptr;
            {
                std::unique_lock lock(mutex_);
                bufferFreed_.wait(lock,
                                  [&] { return stopping_ || !free_.empty() || !ready_.empty(); });
                if (stopping_) {
                    break;
                }
                if (free_.empty()) {
                    // Every buffer is in flight: finish one, which frees it.
                    work = ready_.front();
                    ready_.pop_front();
                } else {
                    work = free_.back();
                    free_.pop_back();
                }
            }
            if (work->k == 0) {
                MakeTerrain(work->map, random_, progress);
                work->k = k++;
                const std::lock_guard lock(mutex_);
                ready_.push_back(work);
                mapReady_.notify_one();
            } else {
                finish(*work);
            }
        }
        std::unique_lock lock(mutex_);
        terrainsDone_ = true;
        mapReady_.notify_all();
        // The maps still waiting are finished by whichever thread comes first.
        while (!stopping_ && !ready_.empty()) {
            Work* work = ready_.front();
            ready_.pop_front();
            lock.unlock();
            finish(*work);
            lock.lock();
        }
    }

    void finishMaps() {
        std::unique_lock lock(mutex_);
        for (;;) {
            mapReady_.wait(lock, [&] { return stopping_ || terrainsDone_ || !ready_.empty(); });
            if (stopping_ || ready_.empty()) {
                return;
            }
            Work* work = ready_.front();
            ready_.pop_front();
            lock.unlock();
            finish(*work);
            lock.lock();
        }
    }

    void finish(Work& work) {
        NoProgress progress;
        FinishMap(work.map, progress, work.color, work.mono);
        store(static_cast<std::size_t>(work.k - first_), work);
        work.k = 0;
        const std::lock_guard lock(mutex_);
        free_.push_back(&work);
        bufferFreed_.notify_one();
    }

    void store(std::size_t slot, const Work& work) {
        copyRowByRow(work.map.HeightMap, stack_.heightsAt(slot), [](float h) { return h; });
        copyRowByRow(work.map.RiverMap, stack_.rivers.mutable_data() + slot * CellCount,
                     [](bool river) { return river; });
        copyRowByRow(work.map.HeightMap, stack_.land.mutable_data() + slot * CellCount, isLand);
        if (pictures_) {
            copyPicture(work.color, stack_.color.mutable_data() + slot * PictureBytes);
            copyPicture(work.mono, stack_.mono.mutable_data() + slot * PictureBytes);
        }
    }

    // Used by the terrain thread alone.
    RandomSource random_;
    const int first_;
    const int last_;
    const bool pictures_;
    MapStack& stack_;

    // Everything below is guarded by mutex_. Each condition has the threads that wait
    // for it: the terrain thread for a free buffer, the others for a map to finish, the
    // calling thread for the threads' end; so no change wakes a thread for nothing.
    std::mutex mutex_;
    std::condition_variable bufferFreed_;
    std::condition_variable mapReady_;
    std::condition_variable threadEnded_;
    std::vector<std::unique_ptr<Work>> all_;
    // Buffers for the terrain thread's next maps.
    std::vector<Work*> free_;
    // Maps whose terrain is made, oldest first, waiting to be finished.
    std::deque<Work*> ready_;
    bool terrainsDone_ = false;
    // Read without the lock where a late look only costs one more map.
    std::atomic<bool> stopping_{false};
    std::exception_ptr failure_;
    int finished_ = 0;
};

py::dict makeMaps(py::handle seedArgument, py::handle countArgument, py::handle firstArgument,
                  py::handle jobsArgument, bool pictures) {
    const std::uint32_t seed = seedFrom(seedArgument);
    const long long count = wholeNumber(countArgument, "count", 1, MaxMapNumber);
    const long long first = wholeNumber(firstArgument, "first", 1, MaxMapNumber);
    const long long jobs =
        jobsArgument.is_none() ? usableProcessors() : wholeNumber(jobsArgument, "jobs", 1, MaxJobs);
    checkMemory(count, pictures);

    const auto n = static_cast<py::ssize_t>(count);
    MapStack stack;
    stack.heights = py::array_t<float>({n, py::ssize_t{MapSize}, py::ssize_t{MapSize}});
    stack.rivers = py::array_t<bool>({n, py::ssize_t{MapSize}, py::ssize_t{MapSize}});
    stack.land = py::array_t<bool>({n, py::ssize_t{MapSize}, py::ssize_t{MapSize}});
    if (pictures) {
        const std::vector<py::ssize_t> shape{n, Surface::Height, Surface::Width, 3};
        stack.color = py::array_t<std::uint8_t>(shape);
        stack.mono = py::array_t<std::uint8_t>(shape);
    }

    MapRun run(seed, static_cast<int>(first), static_cast<int>(count), pictures, stack);
    run.run(static_cast<int>(std::min(jobs, count)));

    py::dict maps;
    maps["heights"] = stack.heights;
    maps["rivers"] = stack.rivers;
    maps["land"] = stack.land;
    if (pictures) {
        maps["color"] = stack.color;
        maps["mono"] = stack.mono;
    }
    return maps;
}

}  // namespace
}  // namespace orvalis

PYBIND11_MODULE(_orvalis, m) {
    using namespace orvalis;
    PYBIND11_NUMPY_DTYPE(Peak, row, column, height);
    // The signatures are written out in the docstrings: the arguments are read by hand,
    // so that a wrong one gets the tool's message, and pybind11's own would show them
    // as plain objects.
    py::options options;
    options.disable_function_signatures();

    m.doc() = "Random island maps as NumPy arrays, bit for bit the maps of orvalis-cli.";
    // Kept for the module's life: pybind11 holds on to the pointer.
    static const std::string saveDoc = saveDocstring().toStdString();
    m.attr("__version__") = ORVALIS_VERSION;
    m.attr("MAP_SIZE") = MapSize;

    py::class_<MapData, std::shared_ptr<MapData>>(m, "Map", R"(One island map.

Made by Generator.make() or make_map(); its arrays are read-only views that the map
keeps alive. Rows run from the top (north), columns from the left (west).)")
        .def_property_readonly(
            "seed", [](const MapData& map) { return map.seed; },
            "int: the seed of the random source the map came from.")
        .def_property_readonly(
            "index", [](const MapData& map) { return map.index; },
            "int: k, for the k-th map of the seed (from 1).")
        .def_property_readonly(
            "heights",
            [](py::object self) { return gridView(self.cast<MapData&>().map.HeightMap, self); },
            "numpy.ndarray: float32, shape (320, 320): the ground's height at [row, column]; "
            "land above 0, sea at 0 or below.")
        .def_property_readonly(
            "rivers",
            [](py::object self) { return gridView(self.cast<MapData&>().map.RiverMap, self); },
            "numpy.ndarray: bool, shape (320, 320): True where a river runs.")
        .def_property_readonly(
            "land", [](py::object self) { return gridView(self.cast<MapData&>().land(), self); },
            "numpy.ndarray: bool, shape (320, 320): True where the height is above 0.")
        .def_property_readonly(
            "peaks",
            [](py::object self) {
                const std::vector<Peak>& peaks = self.cast<MapData&>().peaks();
                return readOnly(
                    py::array_t<Peak>(static_cast<py::ssize_t>(peaks.size()), peaks.data(), self));
            },
            "numpy.ndarray: the mountain peaks, row by row from the top and each row from the "
            "left, as records of row (int32), column (int32) and height (float32).")
        .def_property_readonly(
            "color", [](py::object self) { return pictureView(self.cast<MapData&>().color, self); },
            "numpy.ndarray: uint8, shape (320, 320, 3): the colour map, RGB.")
        .def_property_readonly(
            "mono", [](py::object self) { return pictureView(self.cast<MapData&>().mono, self); },
            "numpy.ndarray: uint8, shape (320, 320, 3): the black and white map, RGB.")
        .def("resample", &resample, py::arg("size"), R"(resample(self, size: int) -> Resampled

The heights and masks at size x size, as orvalis-cli --size writes them: sample i of a
row or column lies at grid position i * 319 / (size - 1), the heights between cells on
a Catmull-Rom cubic, each mask sample from the cell nearest its position. At size 320
every sample is its cell.

Raises TypeError or ValueError unless size is a whole number from 2 to 8193.)")
        // The keywords are the settings of the map's files, from their table.
        .def("save", &save, py::arg("folder"), saveDoc.c_str())
        .def("__repr__", [](const MapData& map) {
            return "<orvalis.Map seed=" + std::to_string(map.seed) +
                   " index=" + std::to_string(map.index) + ">";
        });

    py::class_<Resampled>(m, "Resampled", R"(A map's heights and masks at an export size.

Made by Map.resample(); its arrays are read-only views that it keeps alive.)")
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
        .def("__repr__", [](const Resampled& resampled) {
            return "<orvalis.Resampled size=" + std::to_string(resampled.size) + ">";
        });

    py::class_<Generator>(m, "Generator", R"(Generator(seed: int)

One random source seeded with seed: its k-th make() is map k of the seed, the same
map as orvalis-cli's map k and the window's k-th click on "make map".

Raises TypeError or ValueError unless seed is a whole number from 0 to 4294967295.)")
        .def(py::init([](py::handle seed) { return std::make_unique<Generator>(seedFrom(seed)); }),
             py::arg("seed"))
        .def_property_readonly("seed", &Generator::seed, "int: the seed.")
        .def_property_readonly("next_index", &Generator::nextIndex,
                               "int: k of the map that the next make() returns.")
        .def("make", &Generator::make, R"(make(self) -> Map

Makes the generator's next map. The GIL is released while the map is made.)")
        .def("__repr__", [](const Generator& generator) {
            return "<orvalis.Generator seed=" + std::to_string(generator.seed()) +
                   " next_index=" + std::to_string(generator.nextIndex()) + ">";
        });

    m.def(
        "make_map",
        [](py::handle seed, py::handle k) {
            Generator generator(seedFrom(seed));
            generator.skipTo(static_cast<int>(wholeNumber(k, "k", 1, MaxMapNumber)));
            return generator.make();
        },
        py::arg("seed"), py::arg("k") = 1, R"(make_map(seed: int, k: int = 1) -> Map

Map k of the seed: the same map as Generator(seed)'s k-th make(). The maps before it
are made only as far as their last random draw.

Raises TypeError or ValueError unless seed is a whole number from 0 to 4294967295 and
k one from 1 to 1000000.)");

    m.def(
        "make_maps", &makeMaps, py::arg("seed"), py::arg("count"), py::arg("first") = 1,
        py::arg("jobs") = py::none(), py::arg("pictures") = false,
        R"(make_maps(seed: int, count: int, first: int = 1, jobs: int | None = None, pictures: bool = False) -> dict[str, numpy.ndarray]

Maps first to first + count - 1 of the seed, stacked along a first axis:

  "heights"  float32, shape (count, 320, 320)
  "rivers"   bool, shape (count, 320, 320)
  "land"     bool, shape (count, 320, 320)
  "color"    uint8, shape (count, 320, 320, 3), RGB, only with pictures=True
  "mono"     uint8, shape (count, 320, 320, 3), RGB, only with pictures=True

maps[name][i] is map first + i, the same as make_map(seed, first + i). The maps are made
on jobs threads (default: the processors this process may use) with the GIL released,
and the arrays are the same bytes for any number of threads. numpy.savez(path, **maps)
writes them as they are.

Raises TypeError or ValueError for a seed outside 0 to 4294967295, a count or first
outside 1 to 1000000 or jobs outside 1 to 1024; MemoryError, before making anything,
when the arrays need more memory than the machine has; KeyboardInterrupt on Ctrl-C,
after the maps being made when it came.)");
}

// The one writer of the tool and the window, on real files in a temporary folder.
#include "output/output_folder.h"
#include "process/byte_names.h"
#include "process/printable.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Readable failures: gtest finds this beside QString, in the global namespace.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace orvalis {
namespace {

// One file put in place as the tool puts each: staged in full, then named.
QString writeThrough(const OutputFolder& folder, const QString& name, const QByteArray& bytes) {
    StagedFile staged;
    if (QString error = folder.stage(name, bytes, staged); !error.isEmpty()) {
        return error;
    }
    return staged.commit();
}

using testing::entries;
using testing::readAll;

bool writePlain(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

mode_t modeOf(const QString& path) {
    struct stat status {};
    lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

class UmaskFor {
public:
    explicit UmaskFor(mode_t mask) : saved(umask(mask)) {}
    ~UmaskFor() { umask(saved); }
    UmaskFor(const UmaskFor&) = delete;
    UmaskFor& operator=(const UmaskFor&) = delete;

private:
    mode_t saved;
};

struct ModeCase {
    const char* name;
    mode_t umask;
    // The mode of a file already at the name, if any.
    std::optional<mode_t> existing;
    mode_t expected;
};

void PrintTo(const ModeCase& value, std::ostream* out) {
    *out << value.name;
}

class OutputFolderModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OutputFolderModes, a_new_file_takes_the_umask_and_a_replaced_one_keeps_its_mode) {
    const ModeCase& row = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("map.bmp");
    if (row.existing) {
        ASSERT_TRUE(writePlain(path, "older"));
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), *row.existing), 0);
    }
    OutputFolder folder;
    ASSERT_EQ(folder.open(QFile::encodeName(dir.path()), false), "");
    {
        const UmaskFor mask(row.umask);
        ASSERT_EQ(writeThrough(folder, "map.bmp", "new bytes"), "");
    }
    EXPECT_EQ(readAll(path), "new bytes");
    EXPECT_EQ(modeOf(path), row.expected);
    EXPECT_EQ(entries(dir.path()), QStringList{"map.bmp"});
}

INSTANTIATE_TEST_SUITE_P(
    output_folder, OutputFolderModes,
    ::testing::Values(
        ModeCase{
            .name = "new_with_umask_022", .umask = 022, .existing = std::nullopt, .expected = 0644},
        ModeCase{
            .name = "new_with_umask_077", .umask = 077, .existing = std::nullopt, .expected = 0600},
        ModeCase{.name = "replaced_0600", .umask = 022, .existing = 0600, .expected = 0600},
        // Only root can open a 0444 file for writing; every user can
        // replace it in a folder of their own, and the mode stays.
        ModeCase{.name = "replaced_read_only", .umask = 022, .existing = 0444, .expected = 0444},
        ModeCase{.name = "replaced_set_user_id_loses_it",
                 .umask = 0,
                 .existing = 04755,
                 .expected = 0755}),
    [](const ::testing::TestParamInfo<ModeCase>& param) { return std::string(param.param.name); });

struct FailureCase {
    const char* name;
    // What is at the name before the write: "" nothing, "folder", "link" (to a file
    // outside).
    const char* before;
    QString fileName;
    QString reason;
};

void PrintTo(const FailureCase& value, std::ostream* out) {
    *out << value.name;
}

class OutputFolderNames : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OutputFolderNames, a_name_is_written_in_the_folder_or_refused_with_the_system_reason) {
    const FailureCase& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    ASSERT_TRUE(writePlain(dir.filePath("outside"), "outside"));
    const QString name = row.fileName;
    const QString path = dir.filePath("out/" + name);
    const QString before = row.before;
    if (before == "folder") {
        ASSERT_TRUE(QDir(dir.path()).mkdir("out/" + name));
    } else if (before == "link") {
        ASSERT_EQ(symlink("../outside", QFile::encodeName(path).constData()), 0);
    }
    OutputFolder folder;
    const QByteArray out = QFile::encodeName(dir.filePath("out"));
    ASSERT_EQ(folder.open(out, false), "");

    const QString error = writeThrough(folder, name, "bytes");
    if (row.reason.isEmpty()) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(readAll(path), "bytes");
        EXPECT_EQ(entries(dir.filePath("out")), QStringList{name});
        EXPECT_EQ(folder.sync(), "");
    } else {
        EXPECT_EQ(error, "cannot write " + dir.filePath("out/" + name) + ": " + row.reason);
        EXPECT_EQ(entries(dir.filePath("out")),
                  before.isEmpty() ? QStringList{} : QStringList{name});
    }
    EXPECT_EQ(readAll(dir.filePath("outside")), "outside");
}

INSTANTIATE_TEST_SUITE_P(
    output_folder, OutputFolderNames,
    ::testing::Values(
        FailureCase{.name = "plain", .before = "", .fileName = "island.bmp", .reason = ""},
        FailureCase{.name = "link_at_the_name_is_replaced",
                    .before = "link",
                    .fileName = "island.bmp",
                    .reason = ""},
        // The temporary's name is cut short to stay a valid name; the file's is not.
        FailureCase{
            .name = "longest_name", .before = "", .fileName = QString(255, u'n'), .reason = ""},
        FailureCase{.name = "long_name_of_many_byte_characters",
                    .before = "",
                    .fileName = QString(85, u'地'),
                    .reason = ""},
        FailureCase{.name = "name_too_long",
                    .before = "",
                    .fileName = QString(256, u'n'),
                    .reason = "File name too long"},
        FailureCase{.name = "folder_in_the_way",
                    .before = "folder",
                    .fileName = "island.bmp",
                    .reason = "Is a directory"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
        return std::string(param.param.name);
    });

TEST(output_folder, open_makes_missing_folders_and_gives_the_system_reason) {
    QTemporaryDir dir;
    ASSERT_TRUE(writePlain(dir.filePath("a-file"), ""));
    ASSERT_EQ(symlink("gone", QFile::encodeName(dir.filePath("dangling")).constData()), 0);
    const QByteArray root = QFile::encodeName(dir.path());

    OutputFolder folder;
    EXPECT_EQ(folder.open(root + "/new/deeper//deepest/", true), "");
    EXPECT_TRUE(QFileInfo(dir.filePath("new/deeper/deepest")).isDir());
    EXPECT_EQ(folder.open(root + "/a-file/maps", true),
              "cannot create output folder " + dir.filePath("a-file/maps") + ": Not a directory");
    EXPECT_EQ(
        folder.open(root + "/dangling", true),
        "cannot create output folder " + dir.filePath("dangling") + ": No such file or directory");
    EXPECT_EQ(
        folder.open(root + "/missing", false),
        "cannot open output folder " + dir.filePath("missing") + ": No such file or directory");
    EXPECT_EQ(writeThrough(OutputFolder(), "x", "y"), "cannot write /x: Bad file descriptor");
}

// The tool's threads write the files of different maps into one folder at once.
TEST(output_folder, threads_write_into_one_folder_at_once) {
    QTemporaryDir dir;
    OutputFolder folder;
    ASSERT_EQ(folder.open(QFile::encodeName(dir.path()), false), "");
    constexpr int Threads = 8;
    constexpr int Files = 25;
    std::vector<std::thread> writers;
    std::vector<QString> errors(Threads);
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&, t] {
            for (int f = 0; f < Files && errors[t].isEmpty(); ++f) {
                // Every thread writes the same names too, so renames race on them.
                errors[t] = writeThrough(folder, QStringLiteral("shared-%1").arg(f),
                                         QByteArray(1000, 'a' + t));
                if (errors[t].isEmpty()) {
                    errors[t] =
                        writeThrough(folder, QStringLiteral("own-%1-%2").arg(t).arg(f), "x");
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    for (const QString& error : errors) {
        EXPECT_EQ(error, "");
    }
    EXPECT_EQ(folder.sync(), "");
    const QStringList names = entries(dir.path());
    EXPECT_EQ(names.size(), Files + Threads * Files);
    for (const QString& name : names) {
        EXPECT_FALSE(name.contains(TemporaryMarker)) << name.toStdString();
        if (name.startsWith("shared-")) {
            const QByteArray bytes = readAll(dir.filePath(name));
            EXPECT_EQ(bytes, QByteArray(1000, bytes.isEmpty() ? char(0) : bytes[0]))
                << name.toStdString();
        }
    }
}

struct SavePathCase {
    const char* name;
    // Set up in the test's folder; returns the path to save to.
    const char* path;
    QString reason;
};

void PrintTo(const SavePathCase& value, std::ostream* out) {
    *out << value.name;
}

class WriteFileSafely : public ::testing::TestWithParam<SavePathCase> {};

TEST_P(WriteFileSafely, writes_at_the_path_without_following_a_link_or_gives_the_reason) {
    const SavePathCase& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(writePlain(dir.filePath("outside"), "outside"));
    ASSERT_TRUE(writePlain(dir.filePath("a-file"), "a file"));
    ASSERT_EQ(symlink("outside", QFile::encodeName(dir.filePath("link.bmp")).constData()), 0);
    const QString path = dir.filePath(row.path);

    const QString error = writeFileSafely(path, "picture");
    if (row.reason.isEmpty()) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(readAll(path), "picture");
        EXPECT_FALSE(QFileInfo(path).isSymLink());
    } else {
        EXPECT_EQ(error, "cannot write " + path + ": " + row.reason);
    }
    EXPECT_EQ(readAll(dir.filePath("outside")), "outside");
    EXPECT_EQ(readAll(dir.filePath("a-file")), "a file");
    for (const QString& name : entries(dir.path())) {
        EXPECT_FALSE(name.contains(TemporaryMarker)) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    output_folder, WriteFileSafely,
    ::testing::Values(SavePathCase{.name = "new_file", .path = "map.bmp", .reason = ""},
                      SavePathCase{.name = "over_a_symlink", .path = "link.bmp", .reason = ""},
                      SavePathCase{.name = "folder_missing",
                                   .path = "missing/map.bmp",
                                   .reason = "No such file or directory"},
                      SavePathCase{.name = "folder_is_a_file",
                                   .path = "a-file/map.bmp",
                                   .reason = "Not a directory"},
                      SavePathCase{.name = "no_name", .path = "./", .reason = "Is a directory"}),
    [](const ::testing::TestParamInfo<SavePathCase>& param) {
        return std::string(param.param.name);
    });

struct NameCase {
    const char* name;
    QByteArray bytes;
    // What a message shows of them.
    QString shown;
};

void PrintTo(const NameCase& value, std::ostream* out) {
    *out << value.name;
}

class NameBytes : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameBytes, keep_every_byte_and_show_one_printable_line) {
    const NameCase& row = GetParam();
    const QString name = nameFromBytes(row.bytes);
    EXPECT_EQ(nameBytes(name), row.bytes);
    EXPECT_EQ(printable(name), row.shown);
}

INSTANTIATE_TEST_SUITE_P(
    output_folder, NameBytes,
    ::testing::Values(
        NameCase{.name = "plain", .bytes = "maps/island", .shown = "maps/island"},
        NameCase{.name = "utf8", .bytes = "地図 café", .shown = u"地図 café"_qs},
        NameCase{.name = "byte_order_mark_kept", .bytes = "\xef\xbb\xbfmap", .shown = "\\ufeffmap"},
        NameCase{.name = "byte_order_mark_inside",
                 .bytes = "a\xef\xbb\xbf\xe9",
                 .shown = "a\\ufeff\\xe9"},
        NameCase{.name = "four_byte_utf8", .bytes = "\xf0\x9f\x8f\x9d", .shown = u"\U0001F3DD"_qs},
        NameCase{.name = "latin1_byte", .bytes = "caf\xe9", .shown = "caf\\xe9"},
        NameCase{.name = "every_high_byte_alone",
                 .bytes = "\x80\xbf\xc0\xc1\xf5\xff",
                 .shown = "\\x80\\xbf\\xc0\\xc1\\xf5\\xff"},
        NameCase{.name = "cut_sequence", .bytes = "\xe5\x9c", .shown = "\\xe5\\x9c"},
        NameCase{.name = "overlong_slash", .bytes = "\xc0\xaf", .shown = "\\xc0\\xaf"},
        NameCase{.name = "encoded_surrogate", .bytes = "\xed\xb2\x80", .shown = "\\xed\\xb2\\x80"},
        NameCase{.name = "controls",
                 .bytes = "a\x1b[2J\n\t\r\x7f\x01",
                 .shown = "a\\e[2J\\n\\t\\x0d\\x7f\\x01"},
        NameCase{.name = "c1_and_line_separator",
                 .bytes = "\xc2\x9b\xe2\x80\xa8",
                 .shown = "\\u009b\\u2028"},
        NameCase{.name = "backslash_as_it_is", .bytes = "a\\b", .shown = "a\\b"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orvalis

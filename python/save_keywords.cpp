#include "save_keywords.h"

#include <QStringList>

namespace orvalis {

namespace {

QString quoted(const QString& text, QChar quote = QLatin1Char('"')) {
    return quote + text + quote;
}

// The type of a keyword as the stubs write it.
QString typeOf(const ExportSetting& setting) {
    switch (setting.kind) {
        case SettingKind::Flag:
            return QStringLiteral("bool");
        case SettingKind::Whole:
            return QStringLiteral("int");
        case SettingKind::Decimal:
            return QStringLiteral("float");
        case SettingKind::Color:
            return QStringLiteral("str");
        case SettingKind::Choice: {
            QStringList names;
            for (const QString& name : setting.choices) {
                names += quoted(name);
            }
            const QString literal =
                QStringLiteral("Literal[%1]").arg(names.join(QStringLiteral(", ")));
            return setting.optional ? literal + QStringLiteral(" | None") : literal;
        }
    }
    return {};
}

// A keyword's default as Python writes it, a str in the quotes given.
QString defaultOf(const ExportSetting& setting, QChar quote = QLatin1Char('"')) {
    const QString text = settingText(setting, ExportOptions{});
    switch (setting.kind) {
        case SettingKind::Flag:
            return text == QLatin1String("true") ? QStringLiteral("True") : QStringLiteral("False");
        case SettingKind::Whole:
            return text;
        case SettingKind::Decimal:
            return text.contains(QLatin1Char('.')) ? text : text + QStringLiteral(".0");
        case SettingKind::Choice:
        case SettingKind::Color:
            return setting.optional && text.isEmpty() ? QStringLiteral("None")
                                                      : quoted(text, quote);
    }
    return {};
}

// The words of text in lines of at most 88 columns, each indented by indent spaces.
QString wrapped(const QString& text, int indent) {
    constexpr int Width = 88;
    QString out;
    int column = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (column > indent && column + 1 + word.size() > Width) {
            out += QLatin1Char('\n');
            column = 0;
        }
        if (column == 0) {
            out += QString(indent, QLatin1Char(' '));
            column = indent;
        } else {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += static_cast<int>(word.size());
    }
    return out;
}

}  // namespace

QString keywordOf(const ExportSetting& setting) {
    return QString(setting.name).replace(QLatin1Char('-'), QLatin1Char('_'));
}

QString keywordParameter(const ExportSetting& setting) {
    return QStringLiteral("%1: %2 = %3")
        .arg(keywordOf(setting), typeOf(setting), defaultOf(setting));
}

QString saveDocstring() {
    // The signature as Python's inspect reads it from a docstring: names and plain
    // defaults, then a line "--".
    QStringList parameters{QStringLiteral("self"), QStringLiteral("folder"), QStringLiteral("*")};
    for (const ExportSetting& setting : exportSettings()) {
        parameters += keywordOf(setting) + QLatin1Char('=') + defaultOf(setting, QLatin1Char('\''));
    }
    parameters += {QStringLiteral("crs=None"), QStringLiteral("origin=None"),
                   QStringLiteral("cell_size=None")};
    QString text = QStringLiteral("save(%1)\n--\n\n").arg(parameters.join(QStringLiteral(", ")));
    text += wrapped(QStringLiteral(
                        "Writes the map's files into folder (a str, bytes or os.PathLike), created "
                        "if missing, with the same names and bytes as orvalis-cli --seed S "
                        "--first K --count 1 with the same options. Each keyword is the tool's "
                        "option of that name, '_' for '-', and takes what the option takes (a "
                        "flag only True or False):"),
                    0) +
            QStringLiteral("\n\n");
    for (const ExportSetting& setting : exportSettings()) {
        text += QStringLiteral("%1\n%2\n").arg(keywordOf(setting), wrapped(setting.description, 4));
    }
    text += QStringLiteral("crs, origin, cell_size\n") +
            wrapped(QStringLiteral("Given together, a str, a pair (x, y) and a number, they place "
                                   "the map as --crs, --origin and --cell-size do: the GeoJSON in "
                                   "WGS 84, the GeoTIFF and the GeoPackage in that CRS."),
                    4) +
            QLatin1Char('\n');
    text += QLatin1Char('\n') +
            wrapped(QStringLiteral(
                        "The files take their names together, each written whole first, so a name "
                        "never holds part of a file and either every file of the map is there or "
                        "none changed. Returns the names of the files written, in the order "
                        "written."),
                    0) +
            QStringLiteral("\n\n") +
            wrapped(QStringLiteral(
                        "Raises TypeError or ValueError for a bad argument, in the tool's words; "
                        "OSError, with the system's error number, its reason and the path, when a "
                        "file cannot be written; MemoryError, naming the file, when there is not "
                        "the memory to make it; KeyboardInterrupt on Ctrl-C, with nothing "
                        "written."),
                    0);
    return text;
}

QString stubFrom(const QString& templateText) {
    QString filled = templateText;
    // @<SETTING>_CHOICES@: a choice's names as a Literal type.
    for (const ExportSetting& setting : exportSettings()) {
        if (setting.kind == SettingKind::Choice) {
            ExportSetting required = setting;
            required.optional = false;
            filled.replace(
                QLatin1Char('@') + keywordOf(setting).toUpper() + QStringLiteral("_CHOICES@"),
                typeOf(required));
        }
    }
    QStringList lines = filled.split(QLatin1Char('\n'));
    QStringList out;
    for (const QString& line : lines) {
        const qsizetype mark = line.indexOf(QStringLiteral("@SAVE_KEYWORDS@"));
        if (mark < 0) {
            out += line;
            continue;
        }
        for (const ExportSetting& setting : exportSettings()) {
            out += line.left(mark) + keywordParameter(setting) + QLatin1Char(',');
        }
    }
    return out.join(QLatin1Char('\n'));
}

}  // namespace orvalis

#include "save_keywords.h"

#include <QStringList>

namespace orvalis {

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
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

// A keyword's default as Python writes it.
QString defaultOf(const ExportSetting& setting) {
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
            return setting.optional && text.isEmpty() ? QStringLiteral("None") : quoted(text);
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
    QStringList parameters{QStringLiteral("self"), QStringLiteral("folder"), QStringLiteral("*")};
    for (const ExportSetting& setting : exportSettings()) {
        parameters += keywordParameter(setting);
    }
    QString text =
        QStringLiteral("save(%1) -> list[str]\n\n").arg(parameters.join(QStringLiteral(", ")));
    text += wrapped(QStringLiteral(
                        "Writes the map's files into folder (a str, bytes or os.PathLike), created "
                        "if missing, with the same names and bytes as orvalis-cli --seed S "
                        "--first K --count 1 with the same options. Each keyword is the tool's "
                        "option of that name, '_' for '-':"),
                    0) +
            QStringLiteral("\n\n");
    for (const ExportSetting& setting : exportSettings()) {
        text += QStringLiteral("%1\n%2\n").arg(keywordOf(setting), wrapped(setting.description, 4));
    }
    text += QLatin1Char('\n') +
            wrapped(QStringLiteral(
                        "Each file is written whole under a temporary name and renamed over its "
                        "own name, so a name never holds part of a file. Returns the names of the "
                        "files written, in the order written."),
                    0) +
            QStringLiteral("\n\n") +
            wrapped(QStringLiteral(
                        "Raises TypeError or ValueError for a bad argument, in the tool's words, "
                        "and OSError, naming the path and the system's reason, when a file cannot "
                        "be written."),
                    0);
    return text;
}

QString stubFrom(const QString& templateText) {
    QStringList lines = templateText.split(QLatin1Char('\n'));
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

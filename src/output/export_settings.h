#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "output/map_files.h"
#include "platform/limits.h"

namespace orvalis {

// What a setting of a map's files takes.
enum class SettingKind {
    // On or off: a kind of file written or not.
    Flag,
    Whole,
    Decimal,
    // One of a list of names.
    Choice,
    // Six hex digits RRGGBB.
    Color,
};

// One setting of a map's files, as every front end offers it: an option of the tool,
// with its help text; a field of the window's export dialog, remembered between
// exports; a keyword of the Python module's save() ('-' as '_'). The table is made
// from the rows of the kinds of file (formats.h) and the limits (platform/limits.h),
// so that a new row is offered by all of them at once.
struct ExportSetting {
    SettingKind kind;
    // The tool's option without its dashes, "height-scale".
    QString name{};
    // The value's name in the help text: "N", a choice's names joined by '|'; empty
    // for a flag.
    QString valueName{};
    // What it does, with its limits and its default, as the help text says it.
    QString description{};
    // The export dialog's label (a flag's is its check box's text), in the window's
    // source language; the dialog translates it.
    const char* label = "";
    // What the dialog shows after a number, " pixels"; translated as the label is.
    const char* unit = "";
    // A whole or decimal number's limits.
    std::optional<WholeRange> range{};
    std::optional<DecimalRange> decimalRange{};
    // A choice's names and the dialog's label of each.
    QStringList choices{};
    std::vector<const char*> choiceLabels{};
    // A choice that may be left out: no file of the kind ("None" in the dialog).
    bool optional = false;
    // The kinds of file whose settings these are, by their settings' names: the
    // setting means nothing unless one of them is written. Empty where every map's
    // files take it.
    QStringList takenBy{};
    // Where it is refused unless one of takenBy is written too, the reason in words,
    // "goes into the GeoJSON file"; empty where it is merely unused then.
    QString refusedAlone{};
    // Where the value is kept in ExportOptions, by kind: a flag's, a whole number's
    // or a decimal number's member, or a choice's or colour's text and back (false
    // where the text is none that it takes, leaving the options as they are).
    bool ExportOptions::*flag = nullptr;
    int ExportOptions::*whole = nullptr;
    double ExportOptions::*decimal = nullptr;
    QString (*text)(const ExportOptions&) = nullptr;
    bool (*setText)(ExportOptions&, const QString&) = nullptr;
};

// Every setting, in the order of the tool's help text.
const std::vector<ExportSetting>& exportSettings();

// The setting of that name, or none.
const ExportSetting* exportSetting(const QString& name);

// The value as the tool's option takes it: "513", "0.5", "png16", "FFFFFF"; for a
// flag "true" or "false", and for a choice left out an empty string.
QString settingText(const ExportSetting& setting, const ExportOptions& options);

// Whether the setting holds something other than its default.
bool differsFromDefault(const ExportSetting& setting, const ExportOptions& options);

// Whether the setting asks for files, or applies to them: a flag that is on, a choice
// that is not left out; every other setting always.
bool settingIsOn(const ExportSetting& setting, const ExportOptions& options);

// Sets the value from text as the tool's option takes it (see settingText; a flag
// takes "true" and "false"); nothing where text is empty for a choice that may be left
// out. Returns the problem in words where the text is no value the setting takes,
// naming the setting as `named` says, "must be a whole number from 2 to 8193, not 'x'"
// after it; the options are then as they were.
std::optional<QString> readSetting(const ExportSetting& setting, ExportOptions& options,
                                   const QString& text, const QString& named);

// The problem in words where a whole or decimal number is outside the setting's
// limits or no number at all, shown as `shown`: "<named> must be a whole number from
// 2 to 8193, not '<shown>'".
QString numberProblem(const ExportSetting& setting, const QString& named, const QString& shown);

// The problem in words where a choice is none of the setting's names: "<named> must be
// bmp, png or svg, not '<shown>'".
QString choiceProblem(const ExportSetting& setting, const QString& named, const QString& shown);

// A setting that is refused alone and is on while none of the files that take it is;
// none where there is no such setting. Its takenBy names the files it needs.
struct SettingAlone {
    const ExportSetting* setting;
};
std::optional<SettingAlone> settingAlone(const ExportOptions& options);

// Turns off each setting that settingAlone() finds, as a dialog that greys it out
// does, until none is left.
void turnOffSettingsAlone(ExportOptions& options);

// The names as "a, b or c".
QString listedChoices(const QStringList& choices);

// A decimal number as the help text and the messages write it: 1000000, 0.5.
QString decimalText(double value);

}  // namespace orvalis

#pragma once

#include <QString>

#include "output/export_settings.h"

namespace orvalis {

// Map.save()'s keywords, one for each setting of the map's files (exportSettings()),
// as its signature, its docstring and the package's stubs show them.

// The keyword of a setting: the tool's option with '_' for '-', "height_scale".
QString keywordOf(const ExportSetting& setting);

// The keyword as a parameter with its type and default, as Python writes them:
// `size: int = 320`, `heights: Literal["pfm", "png16", "r16", "exr"] | None = None`.
QString keywordParameter(const ExportSetting& setting);

// save()'s whole docstring: its signature as inspect reads it, then what it does and
// what each keyword sets, in the tool's words.
QString saveDocstring();

// The stubs' template with @SAVE_KEYWORDS@ replaced by save()'s keywords, one a line,
// each indented as the line that holds the mark, and @<KEYWORD>_CHOICES@ (@FORMAT_CHOICES@)
// by a choice's names as a Literal type.
QString stubFrom(const QString& templateText);

}  // namespace orvalis

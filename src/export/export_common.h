#pragma once
// What the two exports share; not for callers.
#include <cstdint>
#include <string>

#include "export/exports.h"
#include "history/draw_history.h"

namespace numloto {

// The history of `resultDir` (a final "/" added when missing), with the
// summary's counts filled in. Throws as the exports say when it is not
// whole or holds no result file.
TDrawHistory ReadExportHistory(std::string& resultDir, TExportSummary& summary);

// Throws EAbort("中止") when `stop` is set and answers true.
void CheckStop(const TExportStop& stop);

// "yyyy-mm-dd" written at `out`, which must hold 10 bytes.
void WriteIsoDate(std::int32_t yyyymmdd, char* out);

}  // namespace numloto

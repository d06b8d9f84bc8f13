#pragma once

// "Functions.dat": the chart window's indicators and pane sizes, shared by
// every chart window. A text file of our own, one item a line:
//
//   Torvex indicators 1
//   indicator TBollingerBandsFunc
//   Period 30
//   Color 8421376
//   ...
//   end
//   indicator TRSIFunc
//   ...
//   end
//   panes 0.5 0.25 0.25
//   end of file
//
// Indicators come in window order with their published properties in the
// class's order (names and values as TMyChartFunc::GetProperties gives them);
// "panes" holds the size ratio of each pane of the window, top to bottom.
// A reader takes the whole file or nothing: a file that is not exactly this
// (another program's, cut short, a value out of the dialogs' ranges) loads as
// no indicators.

#include "core/charts/MyChartFuncs.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

struct TFunctionsFileData final {
    std::vector<std::unique_ptr<TMyChartFunc>> Functions;
    std::vector<double> Ratios;
};

std::string WriteFunctionsText(const std::vector<const TMyChartFunc*>& functions,
                               const std::vector<double>& ratios);

// False, with `error` saying where, when the text is not a whole indicator
// file; `out` is then empty.
bool ReadFunctionsText(std::string_view text, TFunctionsFileData& out, std::string* error = nullptr);

// The file at `path`. A missing file is no indicators. A file that cannot be
// read as one is moved aside to "<path>.bad" (or ".bad1", ".bad2", ... when
// that is taken) so the next save does not overwrite it; false then.
bool LoadFunctionsFile(const std::string& path, TFunctionsFileData& out);
// Written through a temporary file and a rename. Throws ETorvexError.
void SaveFunctionsFile(const std::string& path, const std::vector<const TMyChartFunc*>& functions,
                       const std::vector<double>& ratios);

// The most indicators a file may hold: more is not a file we wrote.
inline constexpr int MaxFileFunctions = 64;

}  // namespace torvex

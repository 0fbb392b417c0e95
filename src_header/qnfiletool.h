// The public header of the settings library shared by inkfilter, inkconfig
// and the CUPS filter: the settings record with its 21 items, the resource
// file, the model table, the line functions of every text-file reader, and
// the error reporter. What only the library's own files share is in
// SettingsPrivate.h.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "family/Family.h"

namespace qn {

// Error codes shared by both programs; they become exit statuses unchanged.
enum ErrorCode : int {
    ERR_NONE = 0,
    ERR_OPEN_FILE = 1,
    ERR_INVALID_OPTION = 2,
    ERR_EXCEPTION = 3,
    ERR_NO_SECTION = 4,
    ERR_PRINTER_NAME = 5,
    ERR_PAPERINF_FORMAT = 6,
    ERR_PAPER_NOT_FOUND = 7,
    ERR_MODEL_UNSUPPORTED = 8,
    ERR_NO_MEMORY = 9,
    ERR_PRINT_PHASE = 10,
    ERR_PROHIBITED = 11,
    ERR_OUT_OF_RANGE = 12,
};

// Writes the fixed message of `code` to standard error and returns `code`.
int ReportError(int code, const char* arg);

// Debug tracing is compiled in but produces no output. The format attribute
// keeps every trace call's arguments checked against its format.
int DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline constexpr int kMaxValues = 30;  // values of one selection item at most
inline constexpr int kItemCount = 21;
inline constexpr int kNameSize = 32;    // szModel and szPrinterName, with the NUL
inline constexpr int kLineSize = 1024;  // line buffer of every text-file reader

struct ParamItem {
    const char* pszKey;                            // key in the resource file
    const char* pszOption;                         // inkconfig option; null for Language
    std::int16_t nCount;                           // selectable values; 0 for numerical items
    const char* const* ppszLabel;                  // display labels
    const char* const* ppszValue;                  // value names
    const std::int16_t* pnInner;                   // inner numbers
    std::array<std::int16_t, kMaxValues> bEnable;  // 1: the value may be chosen on the command line
    std::int16_t nMax;                             // range of a numerical item
    std::int16_t nMin;
    std::int16_t nValue;  // current value of a numerical item
    std::int16_t nIndex;  // position of the current value; -1 none
};

struct RcInfo {
    char szModel[kNameSize];        // model directory name, e.g. "qx121"
    char szPrinterName[kNameSize];  // header name of the resource file
    std::int32_t nItemCount;        // 21
    ParamItem* pItems;              // the item table
};

// Item indexes.
enum ParamIndex : int {
    kParamMedia = 0,
    kParamResolution = 1,
    kParamBiDir = 2,
    kParamMirror = 3,
    kParamPaperType = 4,
    kParamPaperThick = 5,
    kParamPaperSource = 6,
    kParamCopies = 7,
    kParamColorOrMono = 8,
    kParamCollate = 9,
    kParamDocument = 10,
    kParamColorMatch = 11,
    kParamHalfTone = 12,
    kParamColorEnhance = 13,
    kParamSlowDrying = 14,
    kParamBrightness = 15,
    kParamContrast = 16,
    kParamRedKey = 17,
    kParamGreenKey = 18,
    kParamBlueKey = 19,
    kParamLanguage = 20,
};

// Item kinds returned by GetParamType.
inline constexpr int kKindSelection = 0;
inline constexpr int kKindNumerical = 1;
inline constexpr int kKindLanguage = 2;
inline constexpr int kKindInvalid = 3;

// The process's settings record, in its built-in state at program start.
RcInfo* GetRcInfo();

// Puts the process's record back into its built-in state. The programs never
// call it (the record lives for the whole run); tests start each case with it.
void ResetRcInfo();

int GetParamType(int nParam, const RcInfo* pRcInfo);
int GetPjpInnerValue(int nParam, const RcInfo* pRcInfo);
const char* GetParamValueName(const char* pszKey, const RcInfo* pRcInfo);
int SetNumericalParam(int nParam, const char* pszValue, RcInfo* pRcInfo, int bCheck);
int SetSelectionParam(int nParam, const char* pszName, RcInfo* pRcInfo, int bCheck);
int SetCheckedSelectionParam(int nParam, const char* pszName, RcInfo* pRcInfo);
int FindParamByOption(const char* pszOption);

// Line functions shared by the resource, function-list and paper readers.
// ReadLine reads at most size - 1 bytes (a longer line comes in pieces), cuts
// the first line feed, and gives null at end of file or on a read error.
char* ReadLine(char* buf, int size, std::FILE* file);
char* DeleteBlanks(char* line);
// pszValueOut must hold kLineSize bytes; a longer value is cut to fit.
int SplitKeyValue(char* line, char* pszValueOut);

int LoadRcFile(const char* path, RcInfo* pRcInfo);
// Mode of a resource file written afresh: every user's spooler reads it, only
// its owner changes it. A rewrite through inkconfig keeps the replaced file's
// mode instead.
inline constexpr unsigned kRcFileMode = 0644;
int WriteRcFile(const char* path, RcInfo* pRcInfo, unsigned nMode = kRcFileMode);
// Writes "<path>.new" and renames it over path: readers see the old file or the
// whole new one. Failures are reported with path; "<path>.new" is then removed.
int ReplaceWithRcFile(const char* path, RcInfo* pRcInfo, unsigned nMode);

// Model table: display name and directory name, ended by a row of nulls.
struct ModelRow {
    const char* pszDisplayName;  // "QX121"
    const char* pszDirName;      // "qx121"
};
inline constexpr int kModelCount = static_cast<int>(family::kModels.size());
extern const std::array<ModelRow, kModelCount + 1> ModelTable;

// Model lookups, each a scan in table order that takes the first match (null: none).
const ModelRow* FindModelByDisplayName(const char* pszName);  // display name equals the text
const ModelRow* FindModelInProgramName(
    const char* pszProgramName);  // directory name inside the text

}  // namespace qn

// The installation files of a model made from the family table and the
// settings library: its function list, its paper information and its PPD.
// (Its default resource file is what the settings library writes for the
// built-in defaults under the model's display name.)
#pragma once

#include <string>

#include "family/Family.h"

namespace qn::data {

// The function list: one [SelectionItem] section with a line per setting
// item the model offers, in item order. False with a message in `error` when
// the family gives a numerical item no range.
bool FunctionList(const family::Model& model, std::string* text, std::string* error);

// The paper information: "<name>:<description>\t<width>\t<height>" per
// offered paper, the printable area in 600-dpi dots. The same for every model.
std::string PaperInformation();

// The PPD of the CUPS driver (ModelPpd.cpp). False with a message in `error`
// when the family's rows do not make a sound PPD.
bool PpdText(const family::Model& model, const std::string& version, std::string* text,
             std::string* error);

}  // namespace qn::data

// The one table of MATLAB class names, read by the literal parser and by the
// printing of arrays.
#ifndef MEXAPI_HOST_CLASS_NAMES_H
#define MEXAPI_HOST_CLASS_NAMES_H

#include "mex.h"

#include <string>

namespace host {

// The class's MATLAB name; "class N" for a class number MATLAB names no class.
std::string classNameOf(mxClassID classid);

// A class a literal can convert to or make zeros of: the numeric classes,
// logical and char.
bool valueClassByName(const std::string &name, mxClassID &classid);

} // namespace host

#endif

/*
 * Translates between class IDs and their names in both directions by scanning one constant table,
 * so a row added there serves both lookups.
 */
#include "class_names.h"

namespace host {

namespace {

struct ClassName {
    const char *name;
    mxClassID classid;
    bool value; // a literal can name it in a conversion or in zeros()
};

const ClassName classNames[] = {
    {"double", mxDOUBLE_CLASS, true},
    {"single", mxSINGLE_CLASS, true},
    {"int8", mxINT8_CLASS, true},
    {"uint8", mxUINT8_CLASS, true},
    {"int16", mxINT16_CLASS, true},
    {"uint16", mxUINT16_CLASS, true},
    {"int32", mxINT32_CLASS, true},
    {"uint32", mxUINT32_CLASS, true},
    {"int64", mxINT64_CLASS, true},
    {"uint64", mxUINT64_CLASS, true},
    {"logical", mxLOGICAL_CLASS, true},
    {"char", mxCHAR_CLASS, true},
    {"cell", mxCELL_CLASS, false},
    {"struct", mxSTRUCT_CLASS, false},
    {"function_handle", mxFUNCTION_CLASS, false},
};

} // namespace

std::string classNameOf(mxClassID classid) {
    for (const ClassName &c : classNames) {
        if (c.classid == classid) {
            return c.name;
        }
    }
    // An ID with no row still yields printable text: a value of 99 gives "class 99".
    return "class " + std::to_string(static_cast<int>(classid));
}

// Matches case-sensitively and writes classid only on success; "cell" has a row, but its false
// flag makes it fail like an unknown name.
bool valueClassByName(const std::string &name, mxClassID &classid) {
    for (const ClassName &c : classNames) {
        if (c.value && name == c.name) {
            classid = c.classid;
            return true;
        }
    }
    return false;
}

} // namespace host

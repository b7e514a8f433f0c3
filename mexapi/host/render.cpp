/*
 * Turns an array into the text mexrun prints for it: a shape line, element values, raw bytes and,
 * for a sparse array, its index lists. render asks libmx for the counts and data pointers, takes
 * the first line from describeShape and has element format one value at a time by class. The array
 * is only read, and values appear in storage order, which for a full matrix is column by column.
 */
#include "class_names.h"
#include "host.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// Copying with memcpy means data needs no particular alignment and is not read through a pointer
// of another type.
template <typename T> T get(const unsigned char *data, size_t index) {
    T value;
    std::memcpy(&value, data + index * sizeof(T), sizeof(T));
    return value;
}

// Uses 17 significant digits, enough to read the same double back: 0.1 prints as
// 0.10000000000000001. NaN and infinities are handled first because C libraries spell them
// differently.
std::string formatDouble(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Inf" : "Inf";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string element(mxClassID classid, const unsigned char *data, size_t i) {
    char text[32];
    switch (classid) {
    case mxDOUBLE_CLASS:
        return formatDouble(get<double>(data, i));
    case mxSINGLE_CLASS:
        // Widening to double is exact, so the digits show the stored single: 0.1f prints as
        // 0.10000000149011612.
        return formatDouble(static_cast<double>(get<float>(data, i)));
    case mxLOGICAL_CLASS:
    case mxUINT8_CLASS:
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(get<std::uint8_t>(data, i)));
        return text;
    case mxINT8_CLASS:
        std::snprintf(text, sizeof text, "%d", static_cast<int>(get<std::int8_t>(data, i)));
        return text;
    case mxCHAR_CLASS:
    case mxUINT16_CLASS:
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(get<std::uint16_t>(data, i)));
        return text;
    case mxINT16_CLASS:
        std::snprintf(text, sizeof text, "%d", static_cast<int>(get<std::int16_t>(data, i)));
        return text;
    case mxUINT32_CLASS:
        std::snprintf(text, sizeof text, "%" PRIu32, get<std::uint32_t>(data, i));
        return text;
    case mxINT32_CLASS:
        std::snprintf(text, sizeof text, "%" PRId32, get<std::int32_t>(data, i));
        return text;
    case mxUINT64_CLASS:
        std::snprintf(text, sizeof text, "%" PRIu64, get<std::uint64_t>(data, i));
        return text;
    case mxINT64_CLASS:
        std::snprintf(text, sizeof text, "%" PRId64, get<std::int64_t>(data, i));
        return text;
    default:
        return "?";
    }
}

} // namespace

std::string describeShape(const mxArray *array) {
    return classNameOf(mxGetClassID(array)) + " " + std::to_string(mxGetM(array)) + "x" +
           std::to_string(mxGetN(array)) + (mxIsSparse(array) ? " sparse" : "") +
           (mxGetPi(array) != nullptr ? " complex" : "");
}

std::string render(const mxArray *array) {
    const mxClassID classid = mxGetClassID(array);
    const bool sparse = mxIsSparse(array);
    // A sparse array's data holds only its nzmax stored elements.
    const size_t count = sparse ? mxGetNzmax(array) : mxGetNumberOfElements(array);
    const size_t bytes = count * mxGetElementSize(array);
    const auto *real = reinterpret_cast<const unsigned char *>(mxGetPr(array));
    const auto *imag = reinterpret_cast<const unsigned char *>(mxGetPi(array));
    std::string out = describeShape(array) + "\n";
    // Cell and struct elements are handles, not values, so for them the value line is left out and
    // the bytes line stays empty.
    const bool numeric = classid == mxLOGICAL_CLASS || classid == mxCHAR_CLASS ||
                         (classid >= mxDOUBLE_CLASS && classid <= mxUINT64_CLASS);
    if (numeric) {
        out += "  value:";
        for (size_t i = 0; i < count; ++i) {
            out += " " + element(classid, real, i);
        }
        out += "\n";
        if (imag != nullptr) {
            out += "  imag:";
            for (size_t i = 0; i < count; ++i) {
                out += " " + element(classid, imag, i);
            }
            out += "\n";
        }
    }
    out += "  bytes:";
    for (size_t i = 0; i < bytes && numeric; ++i) {
        // Holds a space, two hex digits and the terminator. The uint32 0x61626364 shows as 64 63
        // 62 61 on a little-endian machine.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned>(real[i]));
        out += hex;
    }
    out += "\n";
    if (sparse) {
        const mwIndex *ir = mxGetIr(array);
        const mwIndex *jc = mxGetJc(array);
        out += "  ir:";
        for (size_t i = 0; i < count; ++i) {
            out += " " + std::to_string(ir[i]);
        }
        out += "\n  jc:";
        // There is one more start than columns: column j owns the stored elements from jc[j] up
        // to, but not including, jc[j+1].
        for (size_t j = 0; j <= mxGetN(array); ++j) {
            out += " " + std::to_string(jc[j]);
        }
        out += "\n";
    }
    return out;
}

} // namespace host

// The argument literal language, in two steps: literal_parse.cpp reads the
// text into a small tree of values and calls, literal_build.cpp evaluates the
// tree, innermost first, by MATLAB's rules (R2019b and later), and makes the
// array.
//   uint8([97 98 99 100])   uint32(0x61626364)   double([1 2; 3 4])
//   int16(-5)  single(1.5)  logical([1 0])  true  char('ab')  'text'  [1 2 3]
//   0xFF (uint8)  0b101  0xFFs8 (int8 -1)  0x1u16  1+2i  [1+2i 3]  2i  pi
//   [uint8(200) 300]  ['a' 66]  [1 []]  [[1 2] 3]  -uint8(5)
//   uint8([])  zeros(1, 0, 'uint8')  complex(uint8([1 2]), uint8([3 4]))
//   sparse(logical([1 0; 0 1]))  sparse([0 2.5])  (its nonzeros stored)
//   cell(1, 2)  struct()  mxarray(16, 1, 1)  (any class number, zeroed data)
#ifndef MEXAPI_HOST_LITERAL_H
#define MEXAPI_HOST_LITERAL_H

#include "mex.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// A literal that does not parse, or names an array that cannot be made.
struct LiteralError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The host could not get the memory for an array the literal describes.
struct OutOfMemory : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One element. value is the element as a double. When exact is set,
// negative and magnitude hold it exactly: an integer written out in full
// (up to 2^64 - 1), or an element of an integer, char or logical value.
struct Number {
    double value = 0.0;
    bool exact = false;
    bool negative = false;
    std::uint64_t magnitude = 0;
};

struct Node {
    enum class Kind {
        number,  // a double: elements holds the real part, and the imaginary
                 // part when complex is set; text holds how it was written
        integer, // a hexadecimal or binary literal: elements holds its
                 // magnitude, name its type suffix (or none), text the whole
        matrix,  // [ ... ]: args holds the elements row by row, rows the
                 // number of elements in each row
        text,    // '...': elements are UTF-16 code units; text holds the UTF-8
        truth,   // true or false
        call,    // name(args...)
        sign,    // unary signs (name, outermost first) before args[0]
    };
    Kind kind = Kind::number;
    size_t pos = 0; // where it starts in the literal, from 0
    bool complex = false;
    std::vector<Number> elements;
    std::vector<size_t> rows;
    std::string text;
    std::string name;
    std::vector<Node> args;
};

// Reads a whole literal; throws LiteralError saying what and where.
Node parseLiteral(const std::string &text);

// How many arguments the function of that name takes; false when the
// literal language has no such function. Defined with the functions' table.
bool functionArity(const std::string &name, int &fewest, int &most);

} // namespace host

#endif

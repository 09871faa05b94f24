#pragma once

// FloatError: a NaN or infinity the arithmetic would produce, raised as an error instead.

#include <stdexcept>

// A floating-point fault that the program treats as an error instead of
// letting a NaN or an infinity through: the zero vector in toSph, a zero
// determinant in inverse. The texts are the ones the user sees.
class FloatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;

    static FloatError invalidOperation() { return FloatError("Invalid floating point operation"); }
    static FloatError divisionByZero() { return FloatError("Floating point division by zero"); }
};

#pragma once
// The constants of the kernels, stored once to the last digit of a double:
// the fundamental solutions carry 1/(4 pi mu), the hypersingular kernel
// mu/(2 pi), the field pressures 1/(2 pi) and mu/pi.
namespace orm {

inline constexpr double pi = 3.141592653589793;
inline constexpr double two_pi = 6.283185307179586;
inline constexpr double four_pi = 12.566370614359172;

}  // namespace orm

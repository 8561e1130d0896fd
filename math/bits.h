// bits.h: the bits of one value read as a value of another type of the same size.
//
// std::bit_cast where the standard library has it; some C++20 libraries (the web
// toolchain's) lack it, and the compilers' builtin gives the same result everywhere.
#pragma once

template <class To, class From>
constexpr To bitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bitCast: the two types differ in size");
    return __builtin_bit_cast(To, from);
}

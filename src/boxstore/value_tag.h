#pragma once

#include <cstdint>

namespace tavo::boxstore {

// The type byte in front of every value the store writes. Tags 32 to 255 are records of
// registered adapters (type identifier + 32).
enum class ValueTag : std::uint8_t {
    null = 0,
    integer = 1, // written as an IEEE-754 double
    floating = 2,
    boolean = 3,
    text = 4,
    list = 10,
    dateTime = 18,
};

} // namespace tavo::boxstore

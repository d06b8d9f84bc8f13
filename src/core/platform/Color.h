/*
 * Names common colours and splits a colour into its channels, with red in the lowest byte and blue
 * in the third.
 */
#pragma once

#include <cstdint>

namespace torvex {

// A colour as the program stores it: 0x00BBGGRR.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGreen = 0x008000;
constexpr TColor clTeal = 0x808000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clMaroon = 0x000080;

// The three readers return 0 to 255 and ignore the top byte: clTeal, 0x808000, gives red 0, green
// 128 and blue 128.
constexpr int GetRValue(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }

}  // namespace torvex

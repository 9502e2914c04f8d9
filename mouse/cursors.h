// The predefined pointer shapes of the mouse library: five text pointers, the standard graphics
// pointers (the hand is the client's), a logo as a large graphics pointer and as a colour pointer,
// a colour plus, and a blank picture to start new shapes from. Pictures are drawn as rows of
// characters, '.' the screen shows through, '#' black, 'o' white (PointerMasks); in colour
// pointers a hex digit is that colour index (ColorPicture). The hand alone is given word by word.
#pragma once

#include <array>
#include <cstdint>

#include "mouse/cursor.h"
#include "platform/mousedrv/mousedrv.h"

inline constinit TextCursor tdef(0x77FF, 0x7700, CURSORSOFT);
inline constinit TextCursor txt1(0x0000, 0x0E0F, CURSORSOFT);
inline constinit TextCursor txt2(0x7000, 0x0E0F, CURSORSOFT);
inline constinit TextCursor txt3(0x7F00, 0xFF0F, CURSORSOFT);
inline constinit TextCursor txt4(0x00FF, 0x0FD4, CURSORSOFT);

inline constexpr std::array<uint16_t, 32> gcTemplateImage =
    platform::mousedrv::PointerMasks<1, 16>({});

inline constexpr std::array<uint16_t, 32> gcDefaultImage = platform::mousedrv::PointerMasks<1, 16>({
    "##.........",
    "#o#........",
    "#oo#.......",
    "#ooo#......",
    "#oooo#.....",
    "#ooooo#....",
    "#oooooo#...",
    "#ooooooo#..",
    "#oooooooo#.",
    "#ooooo#####",
    "#oo#oo#....",
    "#o#.#oo#...",
    "##..#oo#...",
    "#....#oo#..",
    ".....#oo#..",
    "......##...",
});

inline constexpr std::array<uint16_t, 32> gcCheckImage = platform::mousedrv::PointerMasks<1, 16>({
    ".............###",
    "............#oo#",
    "...........#oo#.",
    "..........#oo#..",
    ".###.....#oo#...",
    "#oo#....#oo#....",
    ".#oo#..#oo#.....",
    "..#oo##oo#......",
    "...#oooo#.......",
    "....####........",
});

inline constexpr std::array<uint16_t, 32> gcPlusImage = platform::mousedrv::PointerMasks<1, 16>({
    "......###......",
    "......#o#......",
    "......#o#......",
    "......#o#......",
    "......#o#......",
    "......#o#......",
    "#######o#######",
    "#ooooooooooooo#",
    "#######o#######",
    "......#o#......",
    "......#o#......",
    "......#o#......",
    "......#o#......",
    "......#o#......",
    "......###......",
});

inline constexpr std::array<uint16_t, 32> gcCrossImage = platform::mousedrv::PointerMasks<1, 16>({
    "o#...........#o",
    "#o#.........#o#",
    ".#o#.......#o#.",
    "..#o#.....#o#..",
    "...#o#...#o#...",
    "....#o#.#o#....",
    ".....#o#o#.....",
    "......#o#......",
    ".....#o#o#.....",
    "....#o#.#o#....",
    "...#o#...#o#...",
    "..#o#.....#o#..",
    ".#o#.......#o#.",
    "#o#.........#o#",
    "o#...........#o",
});

// A pistol pointing left; the hot spot is the muzzle.
inline constexpr std::array<uint16_t, 32> gcGunImage = platform::mousedrv::PointerMasks<1, 16>({
    "..##############",
    ".#oooooooooooo#.",
    ".#oooooooooooo#.",
    "..##########oo#.",
    "........#o#.oo#.",
    "........#oo#oo#.",
    ".........####oo#",
    "...........#ooo#",
    "...........#ooo#",
    "...........#ooo#",
    "...........#####",
});

// A hand with the index finger pointing up; the fingertip is the hot spot (4, 0).
// Screen-mask words of rows 0-15, then cursor-mask words of rows 0-15, eight to a line.
// clang-format off
inline constexpr std::array<uint16_t, 32> gcHandImage = {
    0xF3FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE04F, 0xE001, 0xE000,
    0x8000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0C00, 0x1200, 0x1200, 0x1200, 0x1200, 0x13B0, 0x124E, 0x1249,
    0x7249, 0x9001, 0x9001, 0x9001, 0x8001, 0x8001, 0x8001, 0xFFFF,
};
// clang-format on

inline constexpr std::array<uint16_t, 32> gcHourglassImage =
    platform::mousedrv::PointerMasks<1, 16>({
        "###############",
        "#ooooooooooooo#",
        ".#ooooooooooo#.",
        "..#ooooooooo#..",
        "...#ooooooo#...",
        "....#ooooo#....",
        ".....#ooo#.....",
        "......#o#......",
        ".....#ooo#.....",
        "....#ooooo#....",
        "...#ooooooo#...",
        "..#ooooooooo#..",
        ".#ooooooooooo#.",
        "#ooooooooooooo#",
        "#ooooooooooooo#",
        "###############",
    });

inline constexpr std::array<uint16_t, 32> gcIbeamImage = platform::mousedrv::PointerMasks<1, 16>({
    ".#########.",
    "#ooooooooo#",
    ".####o####.",
    "....#o#....",
    "....#o#....",
    "....#o#....",
    "....#o#....",
    "....#o#....",
    "....#o#....",
    "....#o#....",
    "....#o#....",
    "....#o#....",
    "....#o#....",
    ".####o####.",
    "#ooooooooo#",
    ".#########.",
});

inline constexpr std::array<uint16_t, 32> gcFaceImage = platform::mousedrv::PointerMasks<1, 16>({
    ".....######.....",
    "...##oooooo##...",
    "..#oooooooooo#..",
    ".#oooooooooooo#.",
    ".#ooo##oo##ooo#.",
    "#oooo##oo##oooo#",
    "#oooooooooooooo#",
    "#oooooooooooooo#",
    "#oooooooooooooo#",
    "#oo#oooooooo#oo#",
    ".#oo#oooooo#oo#.",
    ".#ooo######ooo#.",
    "..#oooooooooo#..",
    "...##oooooo##...",
    ".....######.....",
});

// A jet seen from above, nose up; the nose is the hot spot.
inline constexpr std::array<uint16_t, 32> gcJetImage = platform::mousedrv::PointerMasks<1, 16>({
    ".......#.......",
    "......#o#......",
    "......#o#......",
    ".....#ooo#.....",
    ".....#ooo#.....",
    "....#ooooo#....",
    "...#ooooooo#...",
    "..#ooooooooo#..",
    ".#ooooooooooo#.",
    "#oooo#ooo#oooo#",
    "#ooo#.#o#.#ooo#",
    "####..#o#..####",
    ".....#ooo#.....",
    "....#ooooo#....",
    "....#oo#oo#....",
    "....###.###....",
});

inline constexpr std::array<uint16_t, 32> gcBullseyeImage =
    platform::mousedrv::PointerMasks<1, 16>({
        "................",
        ".....#####......",
        "...##ooooo##....",
        "..##o#####o##...",
        "..#o##ooo##o#...",
        ".#o##o###o##o#..",
        ".#o#o#ooo#o#o#..",
        ".#o#o#o#o#o#o#..",
        ".#o#o#ooo#o#o#..",
        ".#o##o###o##o#..",
        "..#o##ooo##o#...",
        "..##o#####o##...",
        "...##ooooo##....",
        ".....#####......",
    });

// The program's name on a plate, 39 x 9: a large pointer of 3 words a row.
inline constexpr std::array<uint16_t, 2 * 3 * 9> gcLogoImage =
    platform::mousedrv::PointerMasks<3, 9>({
        "#######################################",
        "#ooooooooooooooooooooooooooooooooooooo#",
        "#oo#oo#o####oo##oo#oo#oo###oo##oo####o#",
        "#oo#oo#oo##oo#oo#o##o#o#oooo#oo#oo##oo#",
        "#ooo##ooo##oo####o#o##o#o##o#oo#oo##oo#",
        "#oo#oo#oo##oo#oo#o#oo#o#oo#o#o#ooo##oo#",
        "#oo#oo#o####o#oo#o#oo#oo###oo#o#o####o#",
        "#ooooooooooooooooooooooooooooooooooooo#",
        "#######################################",
    });

inline constinit GraphicsCursor gcDefault(1, 1, gcDefaultImage.data(), 11, 16, 0);
inline constinit GraphicsCursor gcCheck(6, 8, gcCheckImage.data(), 16, 10, 0);
inline constinit GraphicsCursor gcPlus(7, 7, gcPlusImage.data(), 15, 15, 0);
inline constinit GraphicsCursor gcCross(7, 7, gcCrossImage.data(), 15, 15, 0);
inline constinit GraphicsCursor gcGun(2, 1, gcGunImage.data(), 16, 11, 0);
inline constinit GraphicsCursor gcHand(4, 0, gcHandImage.data(), 16, 16, 0);
inline constinit GraphicsCursor gcHourglass(7, 7, gcHourglassImage.data(), 15, 16, 0);
inline constinit GraphicsCursor gcIbeam(5, 7, gcIbeamImage.data(), 11, 16, 0);
inline constinit GraphicsCursor gcFace(7, 7, gcFaceImage.data(), 16, 16, 0);
inline constinit GraphicsCursor gcJet(7, 0, gcJetImage.data(), 15, 16, 0);
inline constinit GraphicsCursor gcBullseye(7, 7, gcBullseyeImage.data(), 16, 14, 0);
inline constinit GraphicsCursor gcLogo(19, 4, gcLogoImage.data(), 39, 9, 1);

// Colour pointers' tables are not constant: each constructor inverts its mask in place, once.
inline constinit std::array<uint8_t, 150> cgcPlusImage = ColorPicture<15, 15>({
    "......000......",
    "......0C0......",
    "......0C0......",
    "......0C0......",
    "......0C0......",
    "......0C0......",
    "0000000C0000000",
    "0CCCCCCECCCCCC0",
    "0000000C0000000",
    "......0C0......",
    "......0C0......",
    "......0C0......",
    "......0C0......",
    "......0C0......",
    "......000......",
});

inline constinit std::array<uint8_t, 5 * 5 * 9> cgcLogoImage = ColorPicture<39, 9>({
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    "F1111111111111111111111111111111111111F",
    "F11E11E1EEEE11EE11E11E11EEE11EE11EEEE1F",
    "F11E11E11EE11E11E1EE1E1E1111E11E11EE11F",
    "F111EE111EE11EEEE1E1EE1E1EE1E11E11EE11F",
    "F11E11E11EE11E11E1E11E1E11E1E1E111EE11F",
    "F11E11E1EEEE1E11E1E11E11EEE11E1E1EEEE1F",
    "F1111111111111111111111111111111111111F",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
});

inline ColorGraphicsCursor cgcPlus(7, 7, cgcPlusImage.data(), 15, 15);
inline ColorGraphicsCursor cgcLogo(19, 4, cgcLogoImage.data(), 39, 9);

// Where everything lies on client mode's 640x480 screen: the board window and its grid, the player
// lines, the server pane, the command pane and the command menu. Pixels, both corners included.
#pragma once

#include <cstdint>

constexpr int maxx = 639, maxy = 479;

// The board window and the grid of points in it.
constexpr int BoardWinX1 = 0, BoardWinY1 = 20, BoardWinX2 = 380, BoardWinY2 = 440;
constexpr int gw = 40;             // distance between neighbouring points
constexpr int BDx = 30, BDy = 50;  // the top-left point
constexpr int Bw = 320, Bh = 360;  // the grid's width and height
constexpr int RADIUS = 17;         // a piece's disc; its image is 35 pixels square

// The server pane, the command pane (the typed line's echo) and the game information line.
constexpr int CommX1 = 385, CommY1 = 16, CommX2 = 639, CommY2 = 418;
constexpr int PoolX1 = 0, PoolY1 = 468, PoolX2 = 375, PoolY2 = 479;
constexpr int GameInfoX1 = 381, GameInfoY1 = 0, GameInfoX2 = 639, GameInfoY2 = 15;
// The y of the text on the game information line, which starts at its left edge.
constexpr int GameInfoTextY = 5;

// The command menu: button (c, r) covers (MENUX + c (MENUW + MENUS), MENUY + r (MENUH + MENUS)) and
// MENUW x MENUH more.
constexpr int MENUX = 384, MENUY = 420, MENUW = 122, MENUH = 16, MENUS = 4;

// The y of the player lines while red is at the bottom.
constexpr int16_t kRedBottomY = 445, kRedTopY = 7;
// The character cell of a player line where a stored game's player name starts.
constexpr int kLookNameCell = 23;

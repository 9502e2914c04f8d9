// Where everything lies on client mode's 640x480 screen: the board window and its grid, the player
// lines, the server pane, the command pane and the command menu, and the marks and texts drawn on
// them. Pixels, both corners included.
#pragma once

#include <cstdint>

constexpr int maxx = 639, maxy = 479;

// The board window and the grid of points in it.
constexpr int BoardWinX1 = 0, BoardWinY1 = 20, BoardWinX2 = 380, BoardWinY2 = 440;
constexpr int gw = 40;             // distance between neighbouring points
constexpr int BDx = 30, BDy = 50;  // the top-left point
constexpr int Bw = 320, Bh = 360;  // the grid's width and height
constexpr int RADIUS = 17;         // a piece's disc; its image is 35 pixels square
// A piece image's top-left corner, and the selection mark's, lies this far left of and above its
// point.
constexpr int kImageDx = RADIUS, kImageDy = RADIUS - 1;

// The server pane, the command pane (the typed line's echo) and the game information line.
constexpr int CommX1 = 385, CommY1 = 16, CommX2 = 639, CommY2 = 418;
constexpr int PoolX1 = 0, PoolY1 = 468, PoolX2 = 375, PoolY2 = 479;
constexpr int GameInfoX1 = 381, GameInfoY1 = 0, GameInfoX2 = 639, GameInfoY2 = 15;
// The y of the text on the game information line, which starts at its left edge.
constexpr int GameInfoTextY = 5;

// The command pane shows 47 characters; echoing the 47th moves the line 20 characters to the left,
// so the last 27 stay and echoing goes on after them. An echo x from kPoolEdge on is past the pane.
constexpr int kPoolChars = 47, kPoolScrollChars = 20,
              kPoolCharsAfterScroll = kPoolChars - kPoolScrollChars;
constexpr int kPoolEdge = PoolX2 - PoolX1;

// Review mode's banner on the game information line: its left edge the width of "Game     " right
// of the board window, its top at y 2, its text 5 pixels in at y 4; it is 10 pixels wider than the
// text, and its bottom is at y th + 6, th the height of a character.
constexpr int kBannerTop = 2, kBannerTextDx = 5, kBannerTextY = 4;
constexpr int kBannerExtraWidth = 10, kBannerBottomBelowTh = 6;

// Where client mode says it runs without a mouse.
constexpr int kNoMouseX = 5, kNoMouseY = 5;

// The command menu: button (c, r) covers (MENUX + c (MENUW + MENUS), MENUY + r (MENUH + MENUS)) and
// MENUW x MENUH more.
constexpr int MENUX = 384, MENUY = 420, MENUW = 122, MENUH = 16, MENUS = 4;
// The menu's bottom right corner: two columns and three rows of buttons.
constexpr int MenuX2 = MENUX + 2 * MENUW + MENUS, MenuY2 = MENUY + 3 * MENUH + 2 * MENUS;

// The player lines span the board window's width; their y while red is at the bottom.
constexpr int PlayerLineX1 = BoardWinX1, PlayerLineX2 = BoardWinX2;
constexpr int16_t kRedBottomY = 445, kRedTopY = 7;
// The character cell of a player line where a stored game's player name starts.
constexpr int kLookNameCell = 23;

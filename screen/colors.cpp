/*
 * Holds the colour settings and hands each to the palette slot that drawing code names for it.
 */
#include "screen/colors.h"

#include "platform/graphics/graphics.h"

int16_t gridc = 0;
int16_t boardc = 38;
// The start value of textc below is worked out from this one, 63 - 39 = 24; a later change here
// does not carry over.
int16_t screenc = 39;
int16_t blkfgc = 63;
// Text stands out against the background whatever the background is.
int16_t textc = int16_t(63 - screenc);
int16_t hitextc = 1;
int16_t blkbgc = 0;
int16_t redfgc = 36;
int16_t redbgc = 63;
int16_t menuc = 7;

void ProgramPalette() {
  const struct {
    int slot;
    int16_t ega_code;
  } slots[] = {
      {GRIDC, gridc},   {BOARDC, boardc}, {SCREENC, screenc}, {TEXTC, textc},   {HITEXTC, hitextc},
      {REDBGC, redbgc}, {REDFGC, redfgc}, {BLKBGC, blkbgc},   {BLKFGC, blkfgc}, {MENUC, menuc},
  };
  for (const auto& s : slots) platform::SetPalette(s.slot, s.ega_code);
}

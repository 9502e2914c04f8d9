/*
 * Computes the banner's box from the board window's right edge and the text's width, paints it and
 * prints the text. The caller keeps the returned box for the removal, which measures nothing
 * again.
 */
#include "screen/review_banner.h"

#include "mouse/mouse.h"
#include "platform/graphics/graphics.h"
#include "screen/colors.h"
#include "screen/layout.h"
#include "screen/panes.h"
#include "screen/viewport.h"

namespace {

constexpr char kBannerText[] = "Review Mode";

ReviewBanner BannerBox() {
  const int x0 = BoardWinX2 + platform::TextWidth("Game     ");
  const int w = platform::TextWidth(kBannerText);
  // Set before the box is built, since the bottom edge is `th` plus kBannerBottomBelowTh.
  th = int16_t(platform::TextHeight("R"));
  return {x0, kBannerTop, x0 + w + kBannerExtraWidth, th + kBannerBottomBelowTh};
}

void FillBanner(const ReviewBanner& box, int color) {
  mouse.Hide();
  platform::SetFillColor(color);
  platform::Bar(box.left, box.top, box.right, box.bottom);
  mouse.Show();
}

}  // namespace

ReviewBanner ShowReviewBanner() {
  screen::UseWholeScreen();
  const ReviewBanner box = BannerBox();
  FillBanner(box, REDFGC);
  // FillBanner has shown the pointer again, so it is hidden anew for the text.
  mouse.Hide();
  platform::SetColor(REDBGC);
  platform::OutTextXY(box.left + kBannerTextDx, kBannerTextY, kBannerText);
  mouse.Show();
  return box;
}

void RemoveReviewBanner(const ReviewBanner& banner) {
  screen::UseWholeScreen();
  FillBanner(banner, SCREENC);
}

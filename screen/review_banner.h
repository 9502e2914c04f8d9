// Review mode's banner: "Review Mode" in REDBGC on a REDFGC box on the game information line, right
// of the game number, while review mode runs, and the box painted out again when it ends.
#pragma once

// Where the banner stands, measured in the font in use when it was put up.
struct ReviewBanner {
  int left, top, right, bottom;
};

// Sets the whole screen (which stays set) and `th` to the font's character height, and draws the
// banner with the pointer hidden around it.
ReviewBanner ShowReviewBanner();
// The whole screen set again and the banner's box painted in SCREENC, the pointer hidden around it.
void RemoveReviewBanner(const ReviewBanner& banner);

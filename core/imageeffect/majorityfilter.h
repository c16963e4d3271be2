// The smoothing of the palette effects: each visible pixel takes the most common visible colour
// of its 3 × 3 neighbourhood when that colour is common enough.
#pragma once

class IntImage;

// In place on an 8-bit RGBA image. Each pass of strength x in (0, 1] needs a count of at least
// 8 − 5x (single precision) and reads the image as it was before the pass; strength above 1
// runs a full pass and then a pass of the rest. Strength is capped at 2 (two passes, the most
// the effects offer); zero, negative or non-finite strength does nothing.
void majorityFilter(IntImage& image, float strength);

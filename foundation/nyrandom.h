// The single source of chance: cell picking, pictures, sounds, words, fonts, zoom and cropping.
// GUI thread only.
#pragma once

// A value in lo..hi; both ends come with half the weight of the inner values.
int RandomInRange(int lo, int hi);

// The arithmetic of RandomInRange for one 15-bit draw r (0..32767).
int RandomInRangeFromDraw(int lo, int hi, int r);

// Seeds the generator (tests; the program seeds from the clock on the first draw).
void RandomSeed(unsigned seed);

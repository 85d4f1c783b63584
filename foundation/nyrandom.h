// The single source of chance: cell picking, pictures, sounds, words, fonts, zoom and cropping.
// GUI thread only.
#pragma once

// A value in lo..hi; both ends come with half the weight of the inner values.
int RandomInRange(int lo, int hi);

// The arithmetic of RandomInRange for one 15-bit draw r (0..32767).
int RandomInRangeFromDraw(int lo, int hi, int r);

// Seeds the generator (tests; the program seeds from the clock on the first draw).
void RandomSeed(unsigned seed);

// A seed for a program drawing into a window it was given, started with others in the same second:
// the clock's seconds mixed with the process and the window, so that each draws its own screens.
unsigned SeedForWindow(unsigned seconds, unsigned processId, unsigned windowId);

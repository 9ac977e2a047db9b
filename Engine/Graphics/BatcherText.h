// 2-D text and filled bands queued on the current renderer's primitive
// batcher, for callers that carry their colours in another colour type than
// the batcher's (so the two colour headers never meet in one file).
#pragma once

#include <string>

// Pixels, y down; nothing is queued without a renderer. The font is a media file name; empty for the batcher's
// default font.
void batcherText(float x, float y, unsigned size, const std::string& text, float r, float g, float b, float a,
                 const std::string& font = std::string());
// The line height of the font batcherText draws in at that size, in pixels; 0 without a renderer or until the
// font is loaded (the first batcherText with it loads it).
float batcherLineHeight(unsigned size, const std::string& font = std::string());
void batcherBand(float x, float y, float width, float height, float r, float g, float b, float a);

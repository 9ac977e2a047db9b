/*
 * Passes the console's text, background band and line height on to the batcher's functions, always
 * with the same font and size.
 */
#include "EngineCore/BatcherConsoleDrawer.h"

#include "Graphics/BatcherText.h"

void BatcherConsoleDrawer::drawText(float x, float y, const std::string& text, const RGBA_float& colour) {
    batcherText(x, y, kTextSize, text, colour.r, colour.g, colour.b, colour.a, kFontFile);
}

void BatcherConsoleDrawer::drawBackground(float x, float y, float width, float height, const RGBA_float& colour) {
    batcherBand(x, y, width, height, colour.r, colour.g, colour.b, colour.a);
}

float BatcherConsoleDrawer::lineHeight() { return batcherLineHeight(kTextSize, kFontFile); }

BatcherConsoleDrawer& BatcherConsoleDrawer::shared() {
    // Made on the first call, so it does not depend on the order of static initialisation.
    static BatcherConsoleDrawer drawer;
    return drawer;
}

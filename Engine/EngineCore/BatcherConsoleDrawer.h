// Draws the text console through the renderer's primitive batcher: its
// lines as 2-D text in a monospaced font, so typed commands and the tables
// they print line up, its background as a half-transparent band.
#pragma once

#include "EngineCore/TextConsole.h"

class BatcherConsoleDrawer : public ConsoleDrawer {
public:
    // Pixels.
    static constexpr unsigned kTextSize = 12;
    // A media file name.
    static constexpr const char* kFontFile = "fonts/DejaVuSansMono.ttf";

    void drawText(float x, float y, const std::string& text, const RGBA_float& colour) override;
    void drawBackground(float x, float y, float width, float height, const RGBA_float& colour) override;
    // The console font's line height at its size; 0 until the first line drawn in it has loaded it.
    float lineHeight() override;

    // The one the console falls back on when it was given none.
    static BatcherConsoleDrawer& shared();
};

// A stand-in for the engine's drawing of the audio displays: it keeps what was drawn.
#pragma once

#include <string>
#include <vector>

#include "Audio/AudioDebugDraw.h"

namespace audiotest {
// Entries are appended in call order and are not cleared between frames, so a test indexes them by
// the number of draws so far.
struct RecordingDraw : sound::AudioDebugDraw {
    struct Text {
        int x, y;
        std::string text;
        int size;
        sound::DrawColour colour;
    };
    struct Circle {
        float radius;
        int segments;
        sound::DrawColour colour;
    };
    // A fixed size keeps screen positions the same on every machine.
    void getScreenSize(int& width, int& height) const override {
        width = 1280;
        height = 720;
    }
    void drawText2D(int x, int y, const std::string& text, int size, const sound::DrawColour& colour,
                    const std::string&) override {
        texts.push_back({x, y, text, size, colour});
    }
    // Only radius, segments and colour are kept; a test cannot check the centre or the axes from
    // here.
    void drawCircle(const Point3D&, float radius, int segments, const Point3D&, const Point3D&, const Point3D&,
                    const sound::DrawColour& colour) override {
        circles.push_back({radius, segments, colour});
    }
    std::vector<Text> texts;
    std::vector<Circle> circles;
};
}  // namespace audiotest

// A text engine for the batcher's own tests and programs: fonts measure 6
// pixels a byte, lines 1.2 times their size, and keep what they are asked to draw, so the batcher's
// queueing and font cache are seen without any real font face.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Renderer/TextRenderEngine.h"

class RecordingFont : public FontRenderer {
public:
    struct Draw {
        std::string text;
        float x, y, depth;
        int verticalAlign;
    };
    RecordingFont(std::string path, int size) : path_(std::move(path)), size_(size) {}
    void drawText(const std::string& text, float x, float y, float, float, int, int, int, int verticalAlign,
                  float depth, const RGBA_float&) override {
        if (!released_) draws.push_back({text, x, y, depth, verticalAlign});
    }
    float getTextWidth(const std::string& text) override {
        return released_ ? 0.0f : 6.0f * static_cast<float>(text.size());
    }
    // A line as high as the size asked for and a fifth more.
    float getLineHeight() override { return released_ ? 0.0f : 1.2f * static_cast<float>(size_); }
    void releaseFont() override { released_ = true; }
    std::string getName() override { return path_; }
    int size() const { return size_; }

    std::vector<Draw> draws;

private:
    std::string path_;
    int size_;
    bool released_ = false;
};

class RecordingTextEngine : public AbstractTextRenderEngine {
public:
    // Files that do not exist make no font.
    ref_ptr<FontRenderer> createFontRenderer(std::string fileName, int size) override {
        if (fileName.find("missing") != std::string::npos) return ref_ptr<FontRenderer>();
        ref_ptr<RecordingFont> font(new RecordingFont(fileName, size));
        fonts.push_back(font);
        return ref_ptr<FontRenderer>(font.get());
    }
    void beginText() override { ++batches; }
    void endText() override {}
    void setTextColor(float, float, float, float) override {}

    std::vector<ref_ptr<RecordingFont>> fonts;
    int batches = 0;
};

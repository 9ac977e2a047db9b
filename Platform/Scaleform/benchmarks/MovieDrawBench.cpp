// The lobby screen drawn through the player (its clips, list rows from the
// slot array, buttons with their looks and focus) against the same
// rectangles and strings handed straight to the same canvas. The canvas
// fills its rectangles into a picture in memory, so the ratio tells the
// player's own work per frame beside the drawing it asks for.
// Argument 0 draws straight, 1 through the movie.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "SwfPlayer.h"

namespace {
constexpr int kWidth = 1280, kHeight = 720;

class MemoryCanvas : public swf::Canvas {
public:
    MemoryCanvas() : pixels_(static_cast<size_t>(kWidth) * kHeight) {}
    void drawText(float, float, float width, float, const std::string& text, const swf::TextStyle& style) override {
        // A string costs its characters' worth of a glyph row each.
        checksum_ += text.size() + static_cast<size_t>(width) + style.colour;
    }
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    void drawMark(float, float, float, uint32_t) override {}
    void drawRectangle(float x, float y, float w, float h, uint32_t colour) override {
        const int x0 = std::clamp(static_cast<int>(x), 0, kWidth), x1 = std::clamp(static_cast<int>(x + w), 0, kWidth);
        const int y0 = std::clamp(static_cast<int>(y), 0, kHeight),
                  y1 = std::clamp(static_cast<int>(y + h), 0, kHeight);
        for (int row = y0; row < y1; ++row)
            std::fill(pixels_.begin() + row * kWidth + x0, pixels_.begin() + row * kWidth + x1, colour);
    }
    size_t checksum() const { return checksum_ + pixels_[kWidth * kHeight / 2]; }

private:
    std::vector<uint32_t> pixels_;
    size_t checksum_ = 0;
};

// The lobby page of the menu movie as the generator writes it.
std::string lobbyMovie() {
    using swf::MovieFile;
    std::string r;
    r += MovieFile::encodeClip(swf::Clip{.path = "page_lobby"});
    r += MovieFile::encodeClip(swf::Clip{.path = "SlotRow", .is_template = true});
    r += MovieFile::encodeShape(swf::Shape{
        .at = {"SlotRow", 0}, .kind = swf::Shape::PLATE, .width = 0.76f, .height = 0.06f, .thickness = 0.002f});
    for (int column = 0; column < 4; ++column) {
        // Appended, not prefixed: the optimiser warns falsely about a prefixed temporary.
        std::string source = "#";
        source += std::to_string(column);
        r += MovieFile::encodeClipText(swf::TextField{.source = source,
                                                      .x = 0.02f + 0.18f * static_cast<float>(column),
                                                      .y = 0.012f,
                                                      .width = 0.16f,
                                                      .height = 0.05f,
                                                      .size = 0.036f,
                                                      .at = {"SlotRow", 0}});
    }
    swf::Button pick;
    pick.at.clip = "SlotRow";
    pick.name = "pick";
    pick.x = 0.68f;
    pick.width = 0.07f;
    pick.label = "Take";
    pick.method = "SlotSelected";
    pick.arguments = {swf::Value::ofInteger(0)};
    pick.row_argument = 0;
    r += MovieFile::encodeButton(pick);
    swf::List slots;
    slots.at.clip = "page_lobby";
    slots.source = "root.lobby_slot_rows";
    slots.row_template = "SlotRow";
    slots.x = 0.12f;
    slots.y = 0.2f;
    slots.step = 0.07f;
    r += MovieFile::encodeList(slots);
    for (const char* name : {"btn_Ready", "btn_LeaveLobby"}) {
        swf::Button b;
        b.at.clip = "page_lobby";
        b.name = name;
        b.x = 0.3f;
        b.y = 0.8f;
        b.width = 0.18f;
        b.height = 0.07f;
        b.label = name;
        b.method = "buttonClicked";
        r += MovieFile::encodeButton(b);
    }
    std::string bytes{'F', 'W', 'S', 10};
    const uint32_t length = static_cast<uint32_t>(8 + r.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    return bytes + r;
}

void BM_LobbyFrame(benchmark::State& state) {
    swf::MovieFile file;
    if (!file.parse(lobbyMovie())) {
        state.SkipWithError(file.error().c_str());
        return;
    }
    swf::MovieState movie;
    movie.setContent(file.getContent());
    for (const swf::TextField& field : file.getTextFields()) movie.addTextField(field);
    std::vector<swf::Value> rows;
    for (int slot = 0; slot < 8; ++slot) {
        rows.push_back(swf::Value::ofArray(
            {swf::Value::ofText(slot % 2 ? "Shooter" : "Driver"), swf::Value::ofText("Player " + std::to_string(slot)),
             swf::Value::ofText(std::to_string(slot + 1)), swf::Value::ofText("READY")}));
    }
    movie.replaceArray("root.lobby_slot_rows", rows);
    MemoryCanvas canvas;
    // What the movie draws, recorded once, so the straight form hands the canvas exactly that.
    struct Recorder : swf::Canvas {
        struct Box {
            float x, y, w, h;
            uint32_t colour;
        };
        struct Line {
            float x, y, w, h;
            std::string text;
            swf::TextStyle style;
        };
        std::vector<Box> boxes;
        std::vector<Line> lines;
        void drawText(float x, float y, float w, float h, const std::string& t, const swf::TextStyle& s) override {
            lines.push_back({x, y, w, h, t, s});
        }
        bool drawImage(const std::string&, float, float, float, float) override { return false; }
        void drawMark(float, float, float, uint32_t) override {}
        void drawRectangle(float x, float y, float w, float h, uint32_t c) override {
            boxes.push_back({x, y, w, h, c});
        }
    } recorded;
    movie.display(&recorded, 0.0f, 0.0f, kWidth, kHeight);
    const bool through_movie = state.range(0) == 1;
    for (auto _ : state) {
        if (through_movie) {
            movie.display(&canvas, 0.0f, 0.0f, kWidth, kHeight);
        } else {
            for (const auto& b : recorded.boxes) canvas.drawRectangle(b.x, b.y, b.w, b.h, b.colour);
            for (const auto& l : recorded.lines) canvas.drawText(l.x, l.y, l.w, l.h, l.text, l.style);
        }
        benchmark::DoNotOptimize(canvas.checksum());
    }
    state.counters["rectangles"] = static_cast<double>(recorded.boxes.size());
    state.counters["strings"] = static_cast<double>(recorded.lines.size());
}
BENCHMARK(BM_LobbyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}  // namespace

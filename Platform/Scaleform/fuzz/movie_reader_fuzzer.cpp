// The movie reader on any bytes: a movie is refused or read, and a read one
// plays, draws and takes keys without reading outside what it holds. The
// seeds (corpus/movie_reader_fuzzer) are the generator's movies, plain and
// compressed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SwfPlayer.h"

namespace {
struct NullCanvas : swf::Canvas {
    void drawText(float, float, float, float, const std::string&, const swf::TextStyle&) override {}
    bool drawImage(const std::string&, float, float, float, float) override { return true; }
    void drawMark(float, float, float, uint32_t) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    swf::MovieFile file;
    if (!file.parse(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    swf::MovieState state;
    state.setContent(file.getContent());
    for (const swf::TextField& field : file.getTextFields()) state.addTextField(field);
    NullCanvas canvas;
    state.display(&canvas, 0.0f, 0.0f, 640.0f, 360.0f);
    for (int key : {274, 274, 273, 13}) state.handleKey(key);
    state.handleMouse(320.0f, 180.0f, 1);
    state.advance(0.1f);
    if (!file.getContent().clips.empty()) {
        const swf::Clip& last = file.getContent().clips.back();
        state.attachClip(last.path, "fuzz_copy");
        state.gotoFrame(last.path, 2);
    }
    state.display(&canvas, 0.0f, 0.0f, 640.0f, 360.0f);
    return 0;
}

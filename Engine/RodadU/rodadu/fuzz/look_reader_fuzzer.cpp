// A look file of any content is read without fault, and either applies or
// leaves the look exactly as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ToolkitFuzzSetUp.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/WindowManager.h"

namespace {

// Holds a member of each kind the archive treats differently: a pointer that starts set, one that
// starts null, and two plain values.
class FuzzLook : public Rodad::RenderDesc {
public:
    ~FuzzLook() override {
        // A load that applies may have replaced either pointer, and the archive has then already
        // deleted the old object, so whatever is held here is owned.
        delete background;
        delete text;
    }
    void release() override {}
    void draw(const Rodad::Core::Rectangle&) override {}
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("background", background);
        ar.value("text", text);
        ar.value("count", count);
        ar.value("name", name);
    }
    Rodad::RenderDesc* background = new Rodad::SolidSurfaceDesc(Rodad::GColor(1, 0, 0, 1));
    Rodad::TextDesc* text = nullptr;
    int count = 7;
    std::string name = "kept";
};

Rodad::Core::XMLRegistration<FuzzLook> registration("FuzzLook");

const std::string& path() {
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    static const std::string p = "/tmp/rodadu_look_fuzz_" + std::to_string(getpid()) + ".xml";
    return p;
}

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    startToolkit();
    std::atexit([] { std::remove(path().c_str()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    {
        // The inner block closes the stream, so all bytes are on disk before loadLook() opens the
        // file.
        std::ofstream file(path(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    FuzzLook look;
    Rodad::RenderDesc* before = look.background;
    const bool applied = Rodad::loadLook(path(), "look", look, true);
    if (!applied && (look.background != before || look.text != nullptr || look.count != 7 || look.name != "kept")) {
        std::abort();
    }
    // Every input reuses one path and documents are cached by path, so none may outlive its run.
    Rodad::Core::clearXmlDocumentCache();
    return 0;
}

// A frame window or edit field look file of any content is read without
// fault, and either applies or leaves the look exactly as it was. The first
// byte picks the look; the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "ToolkitFuzzSetUp.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/WindowManager.h"
#include "rodadu/core/XMLArchive.h"

namespace {

std::string path(const char* what) { return "/tmp/rodadu_widget_look_fuzz_" + std::to_string(getpid()) + what; }

std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    startToolkit();
    std::atexit([] {
        for (const char* w : {".xml", "_a.xml", "_b.xml"}) std::remove(path(w).c_str());
    });
}

std::unique_ptr<Rodad::RenderDesc> make(uint8_t kind) {
    if (kind % 2 == 0) return std::make_unique<Rodad::FrameWindowDesc>();
    return std::make_unique<Rodad::EditFieldDesc>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    setUp();
    const std::string file = path(".xml");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    std::unique_ptr<Rodad::RenderDesc> look = make(data[0]);
    const bool applied = Rodad::loadLook(file, "look", *look, true);
    if (!applied) {
        std::unique_ptr<Rodad::RenderDesc> fresh = make(data[0]);
        const std::string a = path("_a.xml"), b = path("_b.xml");
        if (!Rodad::saveLook(a, "look", *look) || !Rodad::saveLook(b, "look", *fresh) || read(a) != read(b)) {
            std::abort();
        }
    }
    Rodad::Core::clearXmlDocumentCache();
    return 0;
}

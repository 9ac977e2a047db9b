// A text renderer of the font service for the GUI demonstrations: its face takes the GUI effect anew each frame,
// as the engine's text engine has it done, and every one made is listed so a frame refreshes them all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rodadu_fontface/GLTextRenderer.h"
#include "rodadu_fontface/TypeFace.h"

class RefreshedText : public Rodad::Font::GLTextRenderer {
public:
    RefreshedText(const std::string& file, int32_t size) : GLTextRenderer(file, size) { all().push_back(this); }
    ~RefreshedText() override { all().erase(std::find(all().begin(), all().end(), this)); }
    static void refreshEffects() {
        for (RefreshedText* t : all()) {
            if (t->face()) t->face()->refreshEffect();
        }
    }

private:
    static std::vector<RefreshedText*>& all() {
        static std::vector<RefreshedText*> made;
        return made;
    }
};

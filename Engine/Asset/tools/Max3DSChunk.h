// Writing 3DS chunks for the programs of ours that make the game's media: a
// chunk is its id, its whole length and its body, children included. Points
// are given in engine axes (y up) and written in the file's (z, x, y) of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MilkshapeWriter.h"

namespace ms3d_writer {

class Chunk {
public:
    explicit Chunk(uint16_t id) : id_(id) {}
    template <typename T>
    Chunk& put(T v) {
        body_.put(v);
        return *this;
    }
    Chunk& text(const std::string& s) {
        body_.data.insert(body_.data.end(), s.begin(), s.end());
        body_.data.push_back(0);
        return *this;
    }
    Chunk& point(Vec3 engine) { return put(engine.z).put(engine.x).put(engine.y); }
    Chunk& add(const Chunk& child) {
        const std::vector<uint8_t> bytes = child.bytes();
        body_.data.insert(body_.data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        Bytes out;
        out.put(id_);
        out.put(static_cast<uint32_t>(6 + body_.data.size()));
        out.data.insert(out.data.end(), body_.data.begin(), body_.data.end());
        return out.data;
    }

private:
    uint16_t id_;
    Bytes body_;
};

// A material block (for the editor chunk): the material's name and the picture, beside the model, that its faces
// draw with.
inline Chunk materialChunk(const std::string& name, const std::string& texture) {
    Chunk map(0xA200);
    map.add(Chunk(0xA300).text(texture));
    Chunk material(0xAFFF);
    material.add(Chunk(0xA000).text(name)).add(map);
    return material;
}

// The face-material list that gives all of a face list's `count` faces one material (a child of the face list).
inline Chunk allFacesMaterialChunk(const std::string& name, uint16_t count) {
    Chunk faces(0x4130);
    faces.text(name).put(count);
    for (uint16_t f = 0; f < count; ++f) faces.put(f);
    return faces;
}

}  // namespace ms3d_writer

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

}  // namespace ms3d_writer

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

// The keyframer's header: revision 5, the scene's name and its frame count.
inline Chunk keyframerChunk(const std::string& scene, int32_t frames) {
    Chunk keyframer(0xB000);
    keyframer.add(Chunk(0xB00A).put(uint16_t{5}).text(scene).put(frames));
    return keyframer;
}

// A keyframer node for object `name`, numbered `index`, without a parent, pivoting about its own origin, with a
// position track of one key a frame from frame 0: where the object stands in each.
inline Chunk keyframerNode(int16_t index, const std::string& name, const std::vector<Vec3>& positions) {
    Chunk header(0xB010);
    header.text(name).put(uint16_t{0}).put(uint16_t{0}).put(int16_t{-1});
    Chunk pivot(0xB013);
    pivot.point({0.0f, 0.0f, 0.0f});
    Chunk track(0xB020);
    track.put(int16_t{0}).put(int32_t{0}).put(int32_t{0}).put(static_cast<int32_t>(positions.size()));
    for (size_t f = 0; f < positions.size(); ++f) {
        track.put(static_cast<int32_t>(f)).put(uint16_t{0}).point(positions[f]);
    }
    Chunk node(0xB002);
    node.add(Chunk(0xB030).put(index)).add(header).add(pivot).add(track);
    return node;
}

// One 3DS object of a group's triangles in the given material, each corner its own vertex with the triangle's
// mapping (t flipped: the file's origin is the picture's lower left).
inline Chunk maxObject(const MsGroup& g, const std::string& material) {
    const auto corners = static_cast<uint16_t>(g.triangles.size() * 3);
    Chunk vertices(0x4110), mapping(0x4140), faces(0x4120);
    vertices.put(corners);
    mapping.put(corners);
    faces.put(static_cast<uint16_t>(g.triangles.size()));
    uint16_t next = 0;
    for (const MsTriangle& t : g.triangles) {
        for (int c = 0; c < 3; ++c) {
            vertices.point(t.corners[c]);
            mapping.put(t.s[c]).put(1.0f - t.t[c]);
        }
        faces.put(next).put(static_cast<uint16_t>(next + 1)).put(static_cast<uint16_t>(next + 2)).put(uint16_t{7});
        next = static_cast<uint16_t>(next + 3);
    }
    faces.add(allFacesMaterialChunk(material, static_cast<uint16_t>(g.triangles.size())));
    Chunk trimesh(0x4100);
    trimesh.add(vertices).add(mapping).add(faces);
    Chunk object(0x4000);
    object.text(g.name).add(trimesh);
    return object;
}

// A whole file: version 3, its editor chunk (materials and objects) and its keyframer.
inline std::vector<uint8_t> fileBytes(const Chunk& editor, const Chunk& keyframer) {
    Chunk main(0x4D4D);
    main.add(Chunk(0x0002).put(uint32_t{3})).add(editor).add(keyframer);
    return main.bytes();
}

}  // namespace ms3d_writer

/*
 * Turns a model into coloured sample points and keeps them in a cache file, so that the costly
 * sampling is seldom repeated. loadOrBuild() is the way in: it tries loadCache(), and failing that
 * reads the texture, samples the meshes one by one and saves the result. Sampling happens in posed
 * space, where columns of points are cut by rays against a triangle tree, and the points are
 * stored in mesh space. Loading and sampling fill a temporary first, so a failure leaves the
 * definition as it was.
 */
#include "Korvane/components/AssetVolumeDef.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Graphics/gfx/techniques/post/TextureTexels.h"

namespace {
// A volume cache of a model's cells; larger than this is no cache of ours.
constexpr uint64_t kMaxVolumeCacheBytes = uint64_t{256} << 20;

// The hash covers the bytes of the path as given, so the same model named by another path normally
// counts as another model.
uint32_t pathHash(const std::string& path) {
    return oneAtATimeHash(reinterpret_cast<const uint8_t*>(path.data()), static_cast<uint32_t>(path.size()), 0);
}

bool readPoints(ByteReader& in, std::vector<VolumePoint>& out) {
    int32_t count = 0;
    // The count comes from the file, so it is checked against the bytes left before memory is
    // taken for it: 3 points need 48 bytes. The product is formed in 64 bits and cannot wrap.
    if (!in.readInt(count) || count < 0 || static_cast<uint64_t>(count) * sizeof(VolumePoint) > in.getRemainingSize()) {
        return false;
    }
    out.resize(static_cast<size_t>(count));
    return count == 0 || in.read32(out.data(), sizeof(VolumePoint), static_cast<uint32_t>(count));
}

void writePoints(ByteWriter& out, const std::vector<VolumePoint>& points) {
    // readPoints() expects this layout: the count, then 16 bytes a point. An empty list is its
    // count alone.
    out.writeInt(static_cast<int32_t>(points.size()));
    if (!points.empty()) out.write32(points.data(), static_cast<uint32_t>(points.size() * sizeof(VolumePoint)));
}

// The grid's point nearest a triangle takes the texel under that triangle's first corner.
uint32_t texelAt(const std::vector<uint32_t>& texels, const Vertex& corner) {
    // The mask wraps coordinates outside 0 to 1 and works because the side is a power of two: 1.25
    // gives 640 and wraps to 128, -0.25 gives -128 and wraps to 384. The cast goes through a
    // signed integer because converting a negative float straight to unsigned is undefined.
    const uint32_t side = AssetVolumeDef::kTexelSide;
    const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(corner.tex_coord[1] * side)) & (side - 1);
    const uint32_t column = static_cast<uint32_t>(static_cast<int32_t>(corner.tex_coord[0] * side)) & (side - 1);
    return texels[row * side + column];
}

void sampleMesh(const M3DBase& model, int mesh, const std::vector<uint32_t>& texels, float step, MeshVolume& out) {
    const matrix_t& pose = model.getMesh(mesh)->getLocalPose();
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    model.getVertices(mesh, pose, vertices, indices);
    std::vector<IndexedTriangle> triangles;
    model.getTriangles(static_cast<uint32_t>(mesh), pose, triangles);
    // A mesh without geometry leaves its lists empty but keeps its place, so mesh indices still
    // match the model's.
    if (triangles.empty() || vertices.empty()) return;
    auto tree = std::make_unique<M3DBoundNodeTriangleClass>(nullptr);
    tree->addContentContainer(triangles);
    AABB box = model.getMesh(mesh)->getLocalBound();
    // The triangles were fetched in the pose, so the box that bounds the grid has to be brought
    // there too.
    box.Transform(pose);
    matrix_t inverse;
    MatrixInverse(inverse, pose);
    const Point3D lo = box.GetMin();
    const Point3D hi = box.GetMax();
    const auto colourNear = [&](const Point3D& p) {
        // The tree answers with a position in the index list, which leads to the triangle's first
        // vertex. Where nothing is found or an index is out of range, the colour is 0.
        int32_t first = -1;
        tree->getNearestTriangle(p, first);
        if (first < 0 || static_cast<size_t>(first) >= indices.size()) return 0u;
        const int vertex = indices[static_cast<size_t>(first)];
        return vertex >= 0 && static_cast<size_t>(vertex) < vertices.size()
                   ? texelAt(texels, vertices[static_cast<size_t>(vertex)])
                   : 0u;
    };
    const auto point = [&](const Point3D& p, uint32_t colour) {
        // The grid is laid in posed space; the inverse takes the point back to the mesh's own
        // space.
        const Point3D local = inverse * p;
        return VolumePoint{local.x, local.y, local.z, colour};
    };
    for (float x = lo.x; x <= hi.x; x += step) {
        for (float z = lo.z; z <= hi.z; z += step) {
            Point3D up;
            Point3D down;
            Point3D normal;
            // The rays start one unit outside the box, so a surface lying on its face is still
            // ahead of them. The column runs from the hit from below to the hit from above; if
            // either ray misses, it adds no points.
            if (!tree->raycast(Ray{Point3D(x, lo.y - 1.0f, z), Point3D(0.0f, 1.0f, 0.0f)}, up, normal)) continue;
            if (!tree->raycast(Ray{Point3D(x, hi.y + 1.0f, z), Point3D(0.0f, -1.0f, 0.0f)}, down, normal)) continue;
            // With up.y 0, down.y 3 and a step of 1.126 the volume gets y 0, 1.126 and 2.252. The
            // boundary gets 0 and, since 2.252 plus a step passes 3, a point at 3.
            for (float y = up.y; y <= down.y; y += step) {
                const Point3D at(x, y, z);
                const uint32_t colour = colourNear(at);
                out.volume.push_back(point(at, colour));
                // The column's lowest point and, at its top, the surface above it bound the volume.
                if (y == up.y) {
                    out.boundary.push_back(point(at, colour));
                } else if (down.y <= y + step) {
                    // This point lies on the surface and not on the grid, and takes the colour of
                    // the last grid point below it. A column with a single grid point has just its
                    // lowest point in the boundary.
                    out.boundary.push_back(point(Point3D(x, down.y, z), colour));
                }
            }
        }
    }
}

}  // namespace

std::string AssetVolumeDef::getCachePath(const std::string& modelFile, float scale) {
    const size_t slash = modelFile.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? modelFile : modelFile.substr(slash + 1);
    int32_t bits = 0;
    // Using the bits gives each scale an exact name free of decimal points: "tank.m3d" at 1.0
    // becomes "tank.m3d_1065353216.ave". The folder is dropped, so models of the same name in two
    // folders share a cache file, and the stored hash tells them apart.
    std::memcpy(&bits, &scale, sizeof bits);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "_%d.ave", bits);
    return IO_PMEDIA_PREFIX + "physic/" + name + suffix;
}

void AssetVolumeDef::write(ByteWriter& out, const std::string& modelFile) const {
    // read() takes the fields in this same order; a change to the layout needs a new kVersion, or
    // old files would be misread.
    out.writeBufferValidate(kTypeName, kVersion);
    out.writeFloat(density);
    out.writeInt(pathHash(modelFile));
    out.writeInt(static_cast<int32_t>(meshes.size()));
    for (const MeshVolume& mesh : meshes) {
        writePoints(out, mesh.volume);
        writePoints(out, mesh.boundary);
    }
}

bool AssetVolumeDef::read(ByteReader& in, const std::string& modelFile, const std::string& source) {
    if (in.validateBuffer(kTypeName, kVersion) != HEADER_VALID) {
        LOG_ERROR(Log::LOADING,
                  "fluid volume " + source + " refused: not an \"AVE\" file of version " + std::to_string(kVersion));
        return false;
    }
    float readDensity = 0.0f;
    uint32_t hash = 0;
    int32_t count = 0;
    if (!in.readFloat(readDensity) || !in.readInt(hash) || !in.readInt(count)) {
        LOG_ERROR(Log::LOADING, "fluid volume " + source + " refused: it is cut short");
        return false;
    }
    // Since file names can coincide, this is an ordinary event and logged as information, not as
    // an error.
    if (hash != pathHash(modelFile)) {
        LOG_INFO(Log::LOADING, "fluid volume " + source + " was sampled from another model than " + modelFile);
        return false;
    }
    // Each mesh takes at least its two counts.
    if (count < 0 || static_cast<uint32_t>(count) > kMaxMeshes ||
        static_cast<uint64_t>(count) * 8 > in.getRemainingSize()) {
        LOG_ERROR(Log::LOADING, "fluid volume " + source + " refused: it announces " + std::to_string(count) +
                                    " meshes in " + std::to_string(in.getRemainingSize()) + " bytes");
        return false;
    }
    // The lists are read into a local and swapped in at the end, so a file cut short in its last
    // mesh changes nothing.
    std::vector<MeshVolume> read(static_cast<size_t>(count));
    for (MeshVolume& mesh : read) {
        if (!readPoints(in, mesh.volume) || !readPoints(in, mesh.boundary)) {
            LOG_ERROR(Log::LOADING, "fluid volume " + source + " refused: a point list runs past the end");
            return false;
        }
    }
    meshes.swap(read);
    density = readDensity;
    return true;
}

bool AssetVolumeDef::loadCache(const std::string& modelFile, float scale) {
    IOEngine* io = IOEngine::getInstance();
    const std::string cache = getCachePath(modelFile, scale);
    if (io == nullptr || !io->doesFileExist(cache)) return false;
    // Equal times still count as current; a model written later than its cache forces a new
    // sampling.
    if (io->getLastFileWriteTime(modelFile) > io->getLastFileWriteTime(cache)) return false;
    ByteReader reader;
    if (io->readEntireFileBlocking(cache, reader, kMaxVolumeCacheBytes) != IOSTATUS_OK) return false;
    // A separate object is filled because the density is checked after read() has already
    // succeeded.
    AssetVolumeDef loaded;
    if (!loaded.read(reader, modelFile, cache)) return false;
    // Sampled at another density: it is sampled again.
    if (loaded.density != kDensity) return false;
    *this = loaded;
    return true;
}

bool AssetVolumeDef::saveCache(const std::string& modelFile, float scale) const {
    IOEngine* io = IOEngine::getInstance();
    const std::string cache = getCachePath(modelFile, scale);
    ByteWriter out;
    write(out, modelFile);
    if (io == nullptr) return false;
    if (!io->doesFileExist(IO_PMEDIA_PREFIX + "physic/")) {
        // The parent folder is made first, as the second call creates a folder inside it.
        io->createDirectory(IO_PMEDIA_PREFIX);
        io->createDirectory(IO_PMEDIA_PREFIX + "physic/");
    }
    if (io->writeEntireFileBlocking(cache, out) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "fluid volume cache " + cache + " could not be written");
        return false;
    }
    return true;
}

bool AssetVolumeDef::build(const M3DBase& model, const std::vector<uint32_t>& texels, float sampleDensity) {
    // Written as a negated comparison so that a density that is not a number is refused along with
    // zero and negative ones.
    if (texels.size() != static_cast<size_t>(kTexelSide) * kTexelSide || !(sampleDensity > 0.0f)) return false;
    // One point stands for a cube of volume 1 / density: at 0.7 the step is about 1.126, and its
    // cube about 1.43.
    const float step = 1.0f / std::cbrt(sampleDensity);
    std::vector<MeshVolume> sampled(static_cast<size_t>(std::max(model.getNumMeshes(), 0)));
    for (size_t m = 0; m < sampled.size(); ++m) sampleMesh(model, static_cast<int>(m), texels, step, sampled[m]);
    meshes.swap(sampled);
    density = sampleDensity;
    return true;
}

bool AssetVolumeDef::readModelTexels(M3DBase& model, std::vector<uint32_t>& texels) {
    const std::string& name = model.getFileName();
    if (model.getNumMeshes() < 1) return false;
    // The texture is asked for right below, so loading has to be finished by then.
    model.loadTexturesBlocking(EffectParams::TEXTURE_PARAM_0);
    const ref_ptr<ManagedTexture2>& managed = model.getMesh(0)->texture(EffectParams::TEXTURE_PARAM_0);
    ref_ptr<Texture> texture = managed ? managed->getTexture() : ref_ptr<Texture>();
    auto* plain = dynamic_cast<Texture2*>(texture.get());
    texturetexels::Image image;
    if (!plain || !texturetexels::readLevel(plain, 0, image) || image.width == 0 || image.height == 0) {
        LOG_ERROR(Log::LOADING, "the texture of " + name + " cannot be read; it emits no fluid");
        return false;
    }
    // A nearest-texel copy at the sampling side, whatever the texture's own size.
    texels.resize(static_cast<size_t>(kTexelSide) * kTexelSide);
    for (uint32_t row = 0; row < kTexelSide; ++row) {
        // Integer division rounds down and stays inside the image: with a height of 256, row 511
        // reads row 255; with 1024, row 1 reads row 2.
        const size_t from = static_cast<size_t>(row) * image.height / kTexelSide;
        for (uint32_t column = 0; column < kTexelSide; ++column) {
            const size_t at = (from * image.width + static_cast<size_t>(column) * image.width / kTexelSide) * 4;
            uint32_t texel = 0;
            std::memcpy(&texel, &image.bgra[at], sizeof texel);
            texels[static_cast<size_t>(row) * kTexelSide + column] = texel;
        }
    }
    return true;
}

bool AssetVolumeDef::loadOrBuild(M3DBase& model) {
    const std::string& file = model.getFileName();
    const float scale = model.getFileScale();
    if (loadCache(file, scale)) return true;
    std::vector<uint32_t> texels;
    // The texture is read only when the cache does not serve, so a cached model skips loading it
    // here.
    if (!readModelTexels(model, texels) || !build(model, texels, kDensity)) return false;
    // A cache that cannot be written is made again next time; the sampled volume serves now.
    saveCache(file, scale);
    return true;
}

// Headless run of the model importers: writes a quad cube OBJ, a two-object
// 3DS with a keyframer, a Milkshape model and an FBX written by the Assimp
// exporter into a temporary media folder, loads each twice through the
// resource engine (the second load takes the cooked copy), prints what came
// out, and writes the cube's hull (skin 0.01) as an OBJ that Assimp reads.

#include <d3d9_platform.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"

#include "Asset/ms3d/ConvexHull.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Asset/ms3d/M3DMesh.h"

#include "ModelFixtureWriters.h"
#include "SceneExportFixtures.h"

namespace {

constexpr float kHullSkinWidth = 0.01f;
constexpr uint32_t kHullVertexLimit = 64;
// The work folder is made fresh for each run, so the first load has no cooked copy to find and
// must read the source file.
constexpr int kLoadsPerFile = 2;

// A file that cannot be opened leaves the stream in a failed state, so the write does nothing and
// the result is false. An empty vector gives an empty file and true.
bool writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Very large bounds are cut at 159 characters, since snprintf stays within the buffer and still
// ends the text.
std::string box(const AABB& b) {
    char text[160];
    std::snprintf(text, sizeof(text), "(%.3f %.3f %.3f)..(%.3f %.3f %.3f)", b.GetMin().x, b.GetMin().y, b.GetMin().z,
                  b.GetMax().x, b.GetMax().y, b.GetMax().z);
    return text;
}

// Set while a load writes a cooked copy: the load read the source file.
bool g_cookedCopyWritten = false;

// The log text is the only sign of a cooking load, so this depends on the wording of the message.
// It only ever sets the flag; main clears it before each load.
void watchLog(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int,
              const std::string& text, unsigned int) {
    if (text.find("cooked mesh") != std::string::npos && text.find("written") != std::string::npos) {
        g_cookedCopyWritten = true;
    }
}

// The reader a load used: the source's own when it cooked a copy, else the cooked reader.
std::string readerOf(const std::string& fileName) {
    // Valid only between a load and the next clearing of the flag, because the answer describes
    // the latest load and not the file itself.
    if (!g_cookedCopyWritten) return "cooked";
    // The extension may stand anywhere in the name and must be in lower case; the first match in
    // this order decides.
    if (fileName.find(".ms3d") != std::string::npos) return "milkshape";
    if (fileName.find(".3ds") != std::string::npos) return "3ds";
    if (fileName.find(".fbx") != std::string::npos) return "fbx";
    if (fileName.find(".obj") != std::string::npos) return "obj";
    return "none";
}

void printBase(const std::string& name, int load, const M3DBase& base) {
    // The temporary strings behind the c_str() calls live until the whole printf statement ends. A
    // model without a vertex buffer, index buffer or skeleton prints 0 for that count.
    std::printf(
        "%s load %d: reader %s, meshes %d, vertices %d, indices %d, animations %d, bone animations %d, "
        "bones %d, bounds %s\n",
        name.c_str(), load, readerOf(base.getFileName()).c_str(), base.getNumMeshes(),
        base.getVertexBuffer() ? base.getVertexBuffer()->GetNumVertices() : 0,
        base.getIndexBuffer() ? base.getIndexBuffer()->GetNumIndices() : 0, base.getNumAnimations(),
        base.getNumBoneAnimations(), base.getSkeleton() ? base.getSkeleton()->getNumBones() : 0,
        box(base.getBounds()).c_str());
    for (int i = 0; i < base.getNumMeshes(); ++i) {
        const M3DMesh* mesh = base.getMesh(i);
        std::printf("  mesh %d \"%s\": first index %u, indices %u, bounds %s\n", i, mesh->getName().c_str(),
                    mesh->getFirstIndex(), mesh->getIndexCount(), box(mesh->getLocalBound()).c_str());
    }
}

// Writes the hull as OBJ text (faces counted from 1) and reads it back with Assimp.
bool writeAndReadHull(const ConvexHullResult& hull, const std::filesystem::path& file) {
    std::ofstream out(file);
    for (uint32_t v = 0; v < hull.vertexCount; ++v) {
        out << "v " << hull.vertices[3 * v] << ' ' << hull.vertices[3 * v + 1] << ' ' << hull.vertices[3 * v + 2]
            << '\n';
    }
    // Faces lie back to back in the index list, so the start of each is the sum of the sizes
    // before it. With polygon sizes 4 and 3, the first face takes indices 0 to 3 and the second 4
    // to 6.
    size_t at = 0;
    for (uint32_t f = 0; f < hull.faceCount; ++f) {
        // The size list is read only for polygon hulls; otherwise each face is a triangle.
        const uint32_t n = hull.polygons ? hull.faceSizes[f] : 3;
        out << 'f';
        for (uint32_t k = 0; k < n; ++k) out << ' ' << hull.indices[at + k] + 1;
        out << '\n';
        at += n;
    }
    // Closing flushes the buffered text; without it Assimp could read a file that is cut short.
    out.close();
    Assimp::Importer importer;
    // The OBJ reader makes a vertex for each face corner, and joining merges the equal ones: a
    // cube of 12 triangles comes in as 36 corners and ends with 8 vertices. Triangulation is not
    // asked for, so polygon faces stay whole and can be counted against the hull. The importer
    // owns the scene, so it must outlive every use of it.
    const aiScene* scene = importer.ReadFile(file.string(), aiProcess_JoinIdenticalVertices);
    if (!scene || scene->mNumMeshes != 1) {
        std::printf("hull: Assimp could not read it back: %s\n", importer.GetErrorString());
        return false;
    }
    const aiMesh* mesh = scene->mMeshes[0];
    std::printf("hull read back by Assimp: vertices %u, faces %u\n", mesh->mNumVertices, mesh->mNumFaces);
    // Only the face count decides the result; the vertex count is just printed.
    return mesh->mNumFaces == hull.faceCount;
}

}  // namespace

// Returns 0 when every step worked and 1 otherwise. Setting KEEP_MODEL_DEMO, to whatever value,
// sends the log to the console and keeps the temporary folder.
int main() {
    Log::getInstance().setOutputTargets(std::getenv("KEEP_MODEL_DEMO") ? Log::OUTPUT_CONSOLE : 0);
    Log::getInstance().activateRuntimeOutput(static_cast<int>(Log::ALL));
    Log::getInstance().setExternalLogFunc(watchLog);
    std::error_code error;
    // mkdtemp replaces the X characters in place, so this has to be a writable array; afterwards
    // it holds the real folder name.
    char pattern[] = "/tmp/model_import_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::printf("no temporary folder\n");
        return 1;
    }
    const std::filesystem::path work(pattern);
    std::filesystem::create_directories(work / "media/models");
    std::filesystem::create_directories(work / "pmedia/meshes");

    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
    int status = 0;
    {
        // The renderer outlives the resource engine, the graphics shutdown and the IO engine,
        // because it is declared first in this block and so is destroyed last.
        RendererXBox renderer;
        if (!renderer.initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false,
                                 false)) {
            std::printf("no renderer\n");
            return 1;
        }
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain = new DefaultIOInterface(IOEngine::getInstance(), 3);
        IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", plain, '/'));
        // Both sides end in a slash, so "media:/models/cube.obj" leads to media/models/cube.obj in
        // the work folder.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", (work / "media").string() + "/", plain, '/'));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("pmedia:/", (work / "pmedia").string() + "/", plain, '/'));
        {
            // The loads below go through ResourceEngine::getInstance(), so this object and its
            // loader must be in place first. Its own block destroys it before the graphics and IO
            // engines are shut down.
            ResourceEngine resources;
            resources.addLoader(new M3DFileLoader());

            const std::string cube = fixtures::objQuadCube();
            fixtures::Ms3dModel ms3d = fixtures::ms3dQuad();
            bool written = writeBytes(work / "media/models/cube.obj", std::vector<uint8_t>(cube.begin(), cube.end()));
            // After a failed write the short circuit skips the remaining writeBytes calls, but the
            // FBX export still runs. It reports success as an empty string.
            written = written && writeBytes(work / "media/models/two.3ds", fixtures::max3dsTwoObjects());
            written = written && writeBytes(work / "media/models/quad.ms3d", fixtures::writeMs3d(ms3d));
            const std::string exportError = sceneexport::exportScene(*sceneexport::skinnedScene(), "fbx",
                                                                     (work / "media/models/skinned.fbx").string());
            if (!written || !exportError.empty()) {
                std::printf("could not write the models %s\n", exportError.c_str());
                status = 1;
            }
            for (const char* name : {"cube.obj", "two.3ds", "quad.ms3d", "skinned.fbx"}) {
                // The break below leaves only this inner loop; the test of status keeps the
                // remaining files from loading after a failure.
                for (int load = 1; status == 0 && load <= kLoadsPerFile; ++load) {
                    g_cookedCopyWritten = false;
                    ref_ptr<M3DBase> base =
                        ResourceEngine::getInstance()->loadAs<M3DBase>(std::string("media:/models/") + name, false);
                    if (!base) {
                        std::printf("%s load %d: failed\n", name, load);
                        status = 1;
                        break;
                    }
                    printBase(name, load, *base);
                }
            }
            if (status == 0) {
                ref_ptr<M3DBase> cubeBase =
                    ResourceEngine::getInstance()->loadAs<M3DBase>("media:/models/cube.obj", false);
                std::vector<IndexedTriangle> triangles;
                // If the cube did not load, the list stays empty, the point count becomes 0 and
                // the hull is reported as not built.
                if (cubeBase) cubeBase->getTriangles(0, matrix_t(), triangles);
                std::vector<float> points;
                for (const IndexedTriangle& t : triangles) {
                    for (const Point3D* p : {&t.p0, &t.p1, &t.p2}) points.insert(points.end(), {p->x, p->y, p->z});
                }
                ConvexHullParams params;
                params.flags = HULL_SKIN_WIDTH;
                // Shared corners are not merged: a cube of 12 triangles gives 108 floats, so 36
                // points for 8 distinct corners.
                params.pointCount = static_cast<uint32_t>(points.size() / 3);
                // The parameters only point into the vector, so it must not grow or go away before
                // the hull is built.
                params.points = points.data();
                params.skinWidth = kHullSkinWidth;
                params.vertexLimit = kHullVertexLimit;
                ConvexHullResult hull;
                if (params.pointCount == 0 || buildConvexHull(params, hull) != kConvexHullOk) {
                    std::printf("hull: not built\n");
                    status = 1;
                } else {
                    std::printf("hull of the cube (skin %.2f): vertices %u, faces %u\n", kHullSkinWidth,
                                hull.vertexCount, hull.faceCount);
                    // The hull's arrays are read here, so the release comes after, and it happens
                    // whether or not the check passed.
                    if (!writeAndReadHull(hull, work / "cube_hull.obj")) status = 1;
                    releaseConvexHull(hull);
                }
            }
        }
        gfx::Shutdown();
        IOEngine::deleteInstance();
    }
    platform::d3d9::clearDeviceKind();
    Log::getInstance().setExternalLogFunc(nullptr);
    // With the error code passed in, a failed removal does not throw and leaves the exit status as
    // it was.
    if (!std::getenv("KEEP_MODEL_DEMO")) std::filesystem::remove_all(work, error);
    return status;
}

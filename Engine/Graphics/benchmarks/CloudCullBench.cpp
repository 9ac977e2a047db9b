// The cloud manager's per-camera update over the generated field at height
// 1300 under a little bad weather (puffs moved, culled by the camera's side planes, sorted farthest
// first, sheets and puffs written into the quad buffer) against a plain peer
// of the same work: the same boxes culled over glm vec4 planes, the same
// std::stable_sort by distance and the same quads built and written from flat
// arrays of what each puff is made of.
// Neither is timed unless both write the same vertices.
#include <benchmark/benchmark.h>

#include <win32/win32_crt.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Kernel/ref_ptr.h"
#include "Renderer/Effect.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Cloud.h"
#include "Graphics/environment/CloudEntity.h"
#include "Graphics/environment/CloudManager.h"
#include "Graphics/environment/Environment.h"

namespace {

constexpr float kCloudHeight = 1300.0f;
constexpr float kBadWeather = 0.2f;
constexpr float kAgreement = 1e-3f;

// The field as the yard's sky makes it, seen from the ground looking up over the yard.
struct CloudField {
    Environment environment;
    ref_ptr<CloudEntity> entity;
    ref_ptr<PositionCamera> camera;

    CloudField() {
        CloudEntity::setGeneratorState(5);
        CloudEntity::setPuffCounter(0);
        crt_srand(1);
        entity = new CloudEntity();
        entity->Init("");
        entity->generateClouds(kCloudHeight);
        // A first touch of bad weather, under which most of the great field of puffs shows.
        environment.setBadWeatherFactor(kBadWeather);
        entity->getManager()->updateWeather();
        camera = new PositionCamera(Point3D(0.0f, 0.0f, 0.0f));
        camera->setPerspective(55.0f, 16.0f / 9.0f, 0.5f, 20000.0f);
        camera->LookAt(Point3D(0.0f, 2.0f, 0.0f), Point3D(3000.0f, 1300.0f, -500.0f));
        camera->CalculateFrustumFromProjectionMatrix();
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    CloudManager& manager() const { return *entity->getManager(); }
};

// The same work written plainly: flat arrays of what each cloud's quad is made of.
class PlainCloudCull {
public:
    // A puff's quad is built anew each update from these, as the puffs drift.
    struct Quad {
        glm::vec3 centre, half;
        float size = 0.0f, angle = 0.0f, u = 0.0f, v = 0.0f;
        float params[4] = {};
        bool turned = false;
    };
    // A sheet's four vertices, written as they are.
    struct Sheet {
        float vertices[cloud_vertex::kPerCloud * cloud_vertex::kFloats];
    };

    // Takes the clouds as the manager holds them after an update from this camera.
    PlainCloudCull(const CloudManager& manager, const AbstractCamera& camera) {
        for (int i = AbstractCamera::PLANE_RIGHT; i <= AbstractCamera::PLANE_TOP; ++i) {
            const Point4D& q = camera.getFrustumPlane(i);
            planes_.emplace_back(q.x, q.y, q.z, q.w);
        }
        const Point3D eye = camera.getPosition();
        eye_ = glm::vec3(eye.x, eye.y, eye.z);
        std::vector<const CloudLayer*> sheets(manager.getLayers().begin(), manager.getLayers().end());
        std::stable_sort(sheets.begin(), sheets.end(), [](const CloudLayer* a, const CloudLayer* b) {
            return a->getPosition().y > b->getPosition().y;
        });
        for (const CloudLayer* sheet : sheets) {
            Sheet written;
            sheet->fillVertices(written.vertices, 0);
            sheets_.push_back(written);
        }
        for (const Cloud* cloud : manager.getClouds())
            if (cloud->isVisible()) puffs_.push_back(quadOf(*cloud));
        out_.assign(static_cast<size_t>(CloudManager::kMaxVertices) * cloud_vertex::kFloats, 0.0f);
    }

    // Culls, sorts and writes; answers one past the last vertex written.
    int update() {
        drawn_.clear();
        for (const Quad& q : puffs_)
            if (inside(q)) drawn_.push_back(&q);
        const glm::vec3 eye = eye_;
        const auto distance = [eye](const Quad* q) {
            const glm::vec3 d = q->centre - eye;
            return glm::dot(d, d);
        };
        std::stable_sort(drawn_.begin(), drawn_.end(),
                         [&distance](const Quad* a, const Quad* b) { return distance(a) > distance(b); });
        int at = 0;
        for (const Sheet& sheet : sheets_) {
            if (at + cloud_vertex::kPerCloud > CloudManager::kMaxVertices) break;
            std::copy(std::begin(sheet.vertices), std::end(sheet.vertices),
                      out_.begin() + static_cast<std::ptrdiff_t>(at) * cloud_vertex::kFloats);
            at += cloud_vertex::kPerCloud;
        }
        for (const Quad* q : drawn_) {
            if (at + cloud_vertex::kPerCloud > CloudManager::kMaxVertices) break;
            write(*q, at);
            at += cloud_vertex::kPerCloud;
        }
        return at;
    }
    const std::vector<float>& written() const { return out_; }
    size_t visiblePuffs() const { return puffs_.size(); }

private:
    static Quad quadOf(const Cloud& cloud) {
        Quad q;
        const Point3D c = cloud.getBounds().GetCenter();
        const Point3D h = (cloud.getBounds().GetMax() - cloud.getBounds().GetMin()) * 0.5f;
        q.centre = glm::vec3(c.x, c.y, c.z);
        q.half = glm::vec3(h.x, h.y, h.z);
        const float badWeather = std::clamp(Environment::Instance()->GetBadWeatherFactor(), 0.0f, 1.0f);
        q.size = cloud.getSize() * cloud.getScale() * (1.0f + 2.5f * badWeather);
        q.turned = cloud.getRotation() != 0;
        q.angle = static_cast<float>(cloud.getRotation()) * 0.017453292f;
        q.u = static_cast<float>(cloud.getTile() % 4) * 0.25f;
        q.v = static_cast<float>(cloud.getTile() / 4) * 0.25f;
        const float params[4] = {
            cloud.getShade(), cloud.getSecondParameter(), 0.0f,
            cloud.getOpacity() * Cloud::brightness_ * cloud.getDistanceFade() * cloud.getWeatherVisibility()};
        std::copy(params, params + 4, q.params);
        return q;
    }
    bool inside(const Quad& q) const {
        for (const glm::vec4& p : planes_) {
            const float e = std::fabs(p.x) * q.half.x + std::fabs(p.y) * q.half.y + std::fabs(p.z) * q.half.z;
            if (glm::dot(glm::vec3(p), q.centre) + p.w + e < 0.0f) return false;
        }
        return true;
    }
    void write(const Quad& q, int first) {
        float* v = out_.data() + static_cast<size_t>(first) * cloud_vertex::kFloats;
        const float h = q.size;
        glm::vec2 corners[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        if (q.turned) {
            const float a = std::cos(q.angle) * h, b = std::sin(q.angle) * h;
            corners[0] = {a, b};
            corners[1] = {-b, a};
            corners[2] = {-a, -b};
            corners[3] = {b, -a};
        }
        const glm::vec2 uv[4] = {{q.u + 0.25f, q.v + 0.25f}, {q.u, q.v + 0.25f}, {q.u, q.v}, {q.u + 0.25f, q.v}};
        for (int k = 0; k < cloud_vertex::kPerCloud; ++k, v += cloud_vertex::kFloats) {
            v[0] = q.centre.x;
            v[1] = q.centre.y;
            v[2] = q.centre.z;
            v[3] = corners[k].x;
            v[4] = corners[k].y;
            v[5] = uv[k].x;
            v[6] = uv[k].y;
            for (int p = 0; p < 4; ++p) v[7 + p] = q.params[p];
        }
    }

    std::vector<glm::vec4> planes_;
    glm::vec3 eye_{0.0f};
    std::vector<Sheet> sheets_;
    std::vector<Quad> puffs_;
    std::vector<const Quad*> drawn_;
    std::vector<float> out_;
};

// Both updates made once and compared; an empty text when they write the same vertices.
std::string disagreement(CloudField& field) {
    field.manager().updateFromCamera(field.camera.get());
    PlainCloudCull plain(field.manager(), *field.camera);
    const int end = plain.update();
    const int engineEnd = field.manager().getCloudVertexEnd();
    if (end != engineEnd) {
        return "the plain peer writes " + std::to_string(end) + " vertices, the manager " + std::to_string(engineEnd);
    }
    const std::vector<float>& a = plain.written();
    const std::vector<float>& b = field.manager().getWrittenVertices();
    for (size_t i = 0; i < static_cast<size_t>(end) * cloud_vertex::kFloats; ++i) {
        if (std::fabs(a[i] - b[i]) > kAgreement) return "the vertices differ at float " + std::to_string(i);
    }
    static bool told = false;
    if (!told) {
        std::fprintf(stderr, "clouds: %zu puffs, %zu drawn, %d vertices written by both\n",
                     field.manager().getClouds().size(), field.manager().getDrawList().size(), end);
        told = true;
    }
    return std::string();
}

void BM_CloudManagerUpdateFromCamera(benchmark::State& state) {
    CloudField field;
    if (const std::string why = disagreement(field); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        field.manager().updateFromCamera(field.camera.get());
        benchmark::DoNotOptimize(field.manager().getWrittenVertices().data());
    }
    state.counters["drawn"] = static_cast<double>(field.manager().getDrawList().size());
}
BENCHMARK(BM_CloudManagerUpdateFromCamera)->Unit(benchmark::kMicrosecond);

void BM_CloudCullPlainGlm(benchmark::State& state) {
    CloudField field;
    if (const std::string why = disagreement(field); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    PlainCloudCull plain(field.manager(), *field.camera);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plain.update());
        benchmark::DoNotOptimize(plain.written().data());
    }
    state.counters["visible"] = static_cast<double>(plain.visiblePuffs());
}
BENCHMARK(BM_CloudCullPlainGlm)->Unit(benchmark::kMicrosecond);

}  // namespace

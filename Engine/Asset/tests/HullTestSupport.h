#pragma once

// Point clouds and independent checks shared by the hull tests: Qhull's hull of the same points, plane
// distances of output faces, and the closedness of a face set.

#include <libqhull_r/qhull_ra.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "Asset/ms3d/ConvexHull.h"

namespace hulltest {

using Point = std::array<float, 3>;

// Points on an ellipsoid (a Fibonacci spiral, so the surface points are evenly spread and clearly extreme) and
// random points well inside it.
inline std::vector<Point> ellipsoidCloud(int surface, int inside, Point radii, Point centre, uint32_t seed) {
    std::vector<Point> pts;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < surface; ++i) {
        double y = 1.0 - 2.0 * (i + 0.5) / surface;
        double r = std::sqrt(1.0 - y * y);
        double a = golden * i;
        pts.push_back({static_cast<float>(centre[0] + radii[0] * r * std::cos(a)),
                       static_cast<float>(centre[1] + radii[1] * y),
                       static_cast<float>(centre[2] + radii[2] * r * std::sin(a))});
    }
    while (static_cast<int>(pts.size()) < surface + inside) {
        Point p{u(rng), u(rng), u(rng)};
        if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] > 0.25f) {
            continue;  // keep inner points at most half way out
        }
        pts.push_back({centre[0] + radii[0] * p[0], centre[1] + radii[1] * p[1], centre[2] + radii[2] * p[2]});
    }
    // Interleave so the extreme points are not simply the first ones.
    std::shuffle(pts.begin(), pts.end(), rng);
    return pts;
}

inline std::vector<Point> randomCube(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Point> pts(count);
    for (Point& p : pts) {
        p = {u(rng), u(rng), u(rng)};
    }
    return pts;
}

inline ConvexHullParams paramsFor(const std::vector<Point>& pts, uint32_t flags, float weld, float skin,
                                  uint32_t limit) {
    ConvexHullParams p;
    p.flags = flags;
    p.pointCount = static_cast<uint32_t>(pts.size());
    p.points = pts.empty() ? nullptr : pts[0].data();
    p.stride = sizeof(Point);
    p.weldTolerance = weld;
    p.skinWidth = skin;
    p.vertexLimit = limit;
    return p;
}

inline Point vertexOf(const ConvexHullResult& r, uint32_t i) {
    return {r.vertices[i * 3], r.vertices[i * 3 + 1], r.vertices[i * 3 + 2]};
}

// Indices of the input points that are vertices of Qhull's hull.
inline std::vector<int> qhullVertexIds(const std::vector<Point>& pts) {
    std::vector<coordT> coords;
    for (const Point& p : pts) {
        coords.insert(coords.end(), {p[0], p[1], p[2]});
    }
    qhT qhStorage;
    qhT* qh = &qhStorage;
    qh_zero(qh, stderr);
    char options[] = "qhull Qt";
    std::vector<int> ids;
    if (qh_new_qhull(qh, 3, static_cast<int>(pts.size()), coords.data(), False, options, nullptr, stderr) == 0) {
        vertexT* vertex;
        FORALLvertices { ids.push_back(qh_pointid(qh, vertex->point)); }
    }
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0, totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);
    return ids;
}

// The faces of a result as lists of vertex indices.
inline std::vector<std::vector<uint32_t>> facesOf(const ConvexHullResult& r) {
    std::vector<std::vector<uint32_t>> faces;
    size_t at = 0;
    for (uint32_t f = 0; f < r.faceCount; ++f) {
        size_t k = r.polygons ? r.faceSizes[f] : 3;
        faces.emplace_back(r.indices.begin() + at, r.indices.begin() + at + k);
        at += k;
    }
    return faces;
}

struct FacePlane {
    Point n;
    float d;  // dot(n, x) + d is the signed distance
};

// The plane of a face from Newell's formula, normal by the face's winding.
inline FacePlane planeOf(const ConvexHullResult& r, const std::vector<uint32_t>& f) {
    double n[3] = {0, 0, 0}, c[3] = {0, 0, 0};
    for (size_t i = 0; i < f.size(); ++i) {
        Point a = vertexOf(r, f[i]), b = vertexOf(r, f[(i + 1) % f.size()]);
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
        for (int k = 0; k < 3; ++k) {
            c[k] += a[k] / f.size();
        }
    }
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    FacePlane p;
    for (int k = 0; k < 3; ++k) {
        p.n[k] = static_cast<float>(n[k] / len);
    }
    p.d = static_cast<float>(-(p.n[0] * c[0] + p.n[1] * c[1] + p.n[2] * c[2]));
    return p;
}

inline float distance(const FacePlane& p, const Point& x) {
    return p.n[0] * x[0] + p.n[1] * x[1] + p.n[2] * x[2] + p.d;
}

// The largest signed distance of any of the points above any face: <= 0 when the hull holds them all.
inline float worstOutside(const ConvexHullResult& r, const std::vector<Point>& pts) {
    float worst = -1e30f;
    for (const auto& f : facesOf(r)) {
        FacePlane p = planeOf(r, f);
        for (const Point& x : pts) {
            worst = std::max(worst, distance(p, x));
        }
    }
    return worst;
}

// Every directed edge is used once and its reverse once: the faces close into one surface.
inline bool facesAreClosed(const ConvexHullResult& r) {
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    for (const auto& f : facesOf(r)) {
        for (size_t i = 0; i < f.size(); ++i) {
            ++uses[{f[i], f[(i + 1) % f.size()]}];
        }
    }
    for (const auto& [edge, count] : uses) {
        auto back = uses.find({edge.second, edge.first});
        if (count != 1 || back == uses.end() || back->second != 1) {
            return false;
        }
    }
    return !uses.empty();
}

// Releases the result on every exit path of a test.
struct ScopedHull {
    ConvexHullResult result;
    ~ScopedHull() { releaseConvexHull(result); }
};

}  // namespace hulltest

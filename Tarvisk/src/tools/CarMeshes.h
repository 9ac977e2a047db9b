// The cars' drawn models built from a parametric profile of each class: a
// lower body extruded from its side outline (its corners cut round), with
// wheel arches cut into the outer slabs and wheel wells behind them, the
// slabs' outer edges rounded along the sills, the arches' lips and the
// shoulders; a cabin lofted from its base to its roof with framed, recessed
// windows and an eave that rounds over to the roof; bumpers, lamps, a grille, mirrors
// and an exhaust; a spoiler or a roof rack by class; and a wheel with tyre,
// tread, rim, spokes and hub. The numbers that place the arches are the
// vehicle file's wheel places, radius and width, so the picture fits the
// physics. All in the car's axes (x right, y up, z forward), in metres.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Asset/tools/MilkshapeWriter.h"

namespace car_meshes {

using ms3d_writer::MsGroup;
using ms3d_writer::Vec3;

// A point of an outline seen from the car's right: z forward, y up.
struct SidePoint {
    double z, y;
};

struct WheelPlace {
    double x, y, z;  // the wheel's centre at rest
};

struct Cabin {
    double baseY, roofY;           // the cabin's foot (sunk into the body a little) and its roof
    double baseRearZ, baseFrontZ;  // its foot's extent, windscreen foot in front
    double roofRearZ, roofFrontZ;  // its roof's extent
    double baseHalfWidth, roofHalfWidth;
};

struct CarProfile {
    std::string name;
    double halfWidth;            // the body's sides, the collision hull's
    double halfLength;           // nothing of the body reaches further fore or aft, as with the hull
    double roofLimit;            // nor higher
    double wellHalfWidth;        // the wheel wells' inner walls
    double bottom;               // the underside
    double bottomRearZ;          // where the underside meets the tail
    double bottomFrontZ;         // and the nose
    std::vector<SidePoint> top;  // the body's upper outline from the nose's foot over the bonnet to the tail's
    std::vector<WheelPlace> wheels;
    double wheelRadius, wheelWidth;
    double archGap;  // the arch's clearance over the tyre at rest
    Cabin cabin;
    bool spoiler;
    bool roofRack;
};

constexpr double kMinArchTopMargin = 0.04;  // body left above an arch, so the arch does not cut the bonnet
constexpr double kWellClearance = 0.02;     // between a tyre's inner face and its well's wall
constexpr double kRackHeight = 0.05;        // the roof rack's rails over the roof

bool finite(double v) { return std::isfinite(v); }

// The body's upper outline at z, by straight lines between its points; the highest where the outline turns back.
double topAt(const CarProfile& p, double z) {
    double best = -1e9;
    for (size_t i = 0; i + 1 < p.top.size(); ++i) {
        const SidePoint a = p.top[i], b = p.top[i + 1];
        const double lo = std::min(a.z, b.z), hi = std::max(a.z, b.z);
        if (z < lo || z > hi || hi - lo <= 0.0) continue;
        best = std::max(best, a.y + (b.y - a.y) * (z - a.z) / (b.z - a.z));
    }
    return best;
}

// An empty text when the profile makes a body, else what is wrong with it.
std::string validate(const CarProfile& p) {
    if (p.name.empty()) return "the class has no name";
    const double numbers[] = {
        p.halfWidth,        p.halfLength,          p.roofLimit,          p.wellHalfWidth,    p.bottom,
        p.bottomRearZ,      p.bottomFrontZ,        p.wheelRadius,        p.wheelWidth,       p.archGap,
        p.cabin.baseY,      p.cabin.roofY,         p.cabin.baseRearZ,    p.cabin.baseFrontZ, p.cabin.roofRearZ,
        p.cabin.roofFrontZ, p.cabin.baseHalfWidth, p.cabin.roofHalfWidth};
    for (double v : numbers) {
        if (!finite(v)) return "a number of the profile is not finite";
    }
    if (p.halfWidth <= 0.0 || p.halfLength <= 0.0) return "the body's half width and length must be positive";
    if (p.wellHalfWidth <= 0.0 || p.wellHalfWidth >= p.halfWidth) return "the wheel wells must lie inside the body";
    if (p.bottomFrontZ <= p.bottomRearZ) return "the underside must run forwards from the tail to the nose";
    if (p.top.size() < 3) return "the body's upper outline needs at least three points";
    for (const SidePoint& s : p.top) {
        if (!finite(s.z) || !finite(s.y)) return "a point of the upper outline is not finite";
        if (s.y <= p.bottom) return "the upper outline must lie above the underside";
        if (std::fabs(s.z) > p.halfLength) return "the upper outline runs past the body's length";
    }
    if (p.top.front().z < p.bottomFrontZ || p.top.back().z > p.bottomRearZ)
        return "the upper outline must start at the nose and end at the tail";
    if (p.wheelRadius <= 0.0 || p.wheelWidth <= 0.0) return "the wheels' radius and width must be positive";
    if (p.archGap < 0.0) return "the arches' clearance must not be negative";
    if (p.wheels.empty()) return "the car has no wheels";
    const double archRadius = p.wheelRadius + p.archGap;
    for (const WheelPlace& w : p.wheels) {
        if (!finite(w.x) || !finite(w.y) || !finite(w.z)) return "a wheel's place is not finite";
        if (std::fabs(w.x) - 0.5 * p.wheelWidth < p.wellHalfWidth + kWellClearance)
            return "a wheel reaches into the body past its well";
        if (w.y >= p.bottom || w.y + archRadius <= p.bottom) return "a wheel's arch must cross the underside";
        if (w.z - archRadius <= p.bottomRearZ || w.z + archRadius >= p.bottomFrontZ)
            return "a wheel's arch runs past the end of the underside";
        if (w.y + archRadius > topAt(p, w.z) - kMinArchTopMargin) return "a wheel's arch cuts through the bonnet";
        for (const WheelPlace& o : p.wheels) {
            const bool sameSide = (o.x > 0.0) == (w.x > 0.0);
            if (&o != &w && sameSide && std::fabs(o.z - w.z) < 2.0 * archRadius && std::fabs(o.z - w.z) > 1e-9)
                return "two arches on one side overlap";
        }
    }
    const Cabin& c = p.cabin;
    if (c.roofY <= c.baseY) return "the cabin's roof must lie above its foot";
    if (c.roofY + (p.roofRack ? kRackHeight : 0.0) > p.roofLimit + 1e-9)
        return "the roof stands above the body's height";
    if (c.baseFrontZ <= c.baseRearZ || c.roofFrontZ <= c.roofRearZ) return "the cabin must run forwards";
    if (c.roofRearZ < c.baseRearZ || c.roofFrontZ > c.baseFrontZ) return "the roof must lie over the cabin's foot";
    if (c.baseHalfWidth <= 0.0 || c.roofHalfWidth <= 0.0 || c.baseHalfWidth > p.halfWidth ||
        c.roofHalfWidth > c.baseHalfWidth)
        return "the cabin must narrow upwards inside the body";
    if (c.baseRearZ < p.bottomRearZ || c.baseFrontZ > p.bottomFrontZ) return "the cabin must stand on the body";
    return "";
}

// ---- triangles facing a given way ----

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 lerp(Vec3 a, Vec3 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 v3(double x, double y, double z) { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }

// A triangle wound so its face normal points along `outward`; degenerate ones are left out.
void tri(MsGroup& g, Vec3 a, Vec3 b, Vec3 c, Vec3 outward) {
    Vec3 n = ms3d_writer::cross(b - a, c - a);
    if (dot(n, n) < 1e-14f) return;
    if (dot(n, outward) < 0.0f) {
        std::swap(b, c);
        n = n * -1.0f;
    }
    g.triangles.push_back({{a, b, c}, ms3d_writer::normalised(n), {0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f}});
}

void quad(MsGroup& g, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward) {
    tri(g, a, b, c, outward);
    tri(g, a, c, d, outward);
}

Vec3 faceNormal(Vec3 a, Vec3 b, Vec3 c) { return ms3d_writer::normalised(ms3d_writer::cross(b - a, c - a)); }

// A box between two corners, faces outwards.
void box(MsGroup& g, Vec3 lo, Vec3 hi) {
    const Vec3 centre = lerp(lo, hi, 0.5f);
    const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
    const int faces[6][4] = {{4, 5, 7, 6}, {1, 0, 2, 3}, {5, 1, 3, 7}, {0, 4, 6, 2}, {6, 7, 3, 2}, {0, 1, 5, 4}};
    for (const auto& f : faces) {
        const Vec3 mid = lerp(lerp(c[f[0]], c[f[1]], 0.5f), lerp(c[f[2]], c[f[3]], 0.5f), 0.5f);
        quad(g, c[f[0]], c[f[1]], c[f[2]], c[f[3]], mid - centre);
    }
}

// A tube along `axis` (0 x, 2 z) about (a, b) in the other two axes, from s0 to s1, of `sides` sides; `inward`
// turns its faces to the axis, for the inside of a pipe or a rim.
void tube(MsGroup& g, int axis, double a, double b, double radius, double s0, double s1, int sides, bool inward) {
    const auto at = [&](double angle, double s) {
        const double u = a + radius * std::cos(angle), v = b + radius * std::sin(angle);
        return axis == 0 ? v3(s, u, v) : v3(u, v, s);
    };
    for (int i = 0; i < sides; ++i) {
        const double a0 = 2.0 * ms3d_writer::kPi * i / sides, a1 = 2.0 * ms3d_writer::kPi * (i + 1) / sides;
        const double am = 0.5 * (a0 + a1);
        const Vec3 out = axis == 0 ? v3(0, std::cos(am), std::sin(am)) : v3(std::cos(am), std::sin(am), 0);
        quad(g, at(a0, s0), at(a1, s0), at(a1, s1), at(a0, s1), inward ? out * -1.0f : out);
    }
}

// A flat ring (or disc when inner is 0) across `axis` at s, facing `facing` (+1 or -1 along the axis).
void ring(MsGroup& g, int axis, double a, double b, double inner, double outer, double s, int sides, float facing) {
    const Vec3 n = axis == 0 ? v3(facing, 0, 0) : v3(0, 0, facing);
    for (int i = 0; i < sides; ++i) {
        const double a0 = 2.0 * ms3d_writer::kPi * i / sides, a1 = 2.0 * ms3d_writer::kPi * (i + 1) / sides;
        const auto at = [&](double angle, double r) {
            const double u = a + r * std::cos(angle), v = b + r * std::sin(angle);
            return axis == 0 ? v3(s, u, v) : v3(u, v, s);
        };
        quad(g, at(a0, inner), at(a1, inner), at(a1, outer), at(a0, outer), n);
    }
}

// A panel with a frame: the quad's rim kept as the frame, its middle pushed `depth` in, with the reveal between,
// so a window or a lamp shows as a recess whatever the light.
void framedPanel(MsGroup& g, const Vec3 (&p)[4], float margin, float depth) {
    const Vec3 n = faceNormal(p[0], p[1], p[2]);
    const Vec3 centre = lerp(lerp(p[0], p[1], 0.5f), lerp(p[2], p[3], 0.5f), 0.5f);
    Vec3 inner[4], deep[4];
    for (int i = 0; i < 4; ++i) {
        inner[i] = lerp(p[i], centre, margin);
        deep[i] = inner[i] - n * depth;
    }
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        quad(g, p[i], p[j], inner[j], inner[i], n);
        const Vec3 edgeMid = lerp(inner[i], inner[j], 0.5f);
        quad(g, inner[i], inner[j], deep[j], deep[i], centre - edgeMid);
    }
    quad(g, deep[0], deep[1], deep[2], deep[3], n);
}

// ---- the lower body ----

// The upper outline as the body is drawn: the profile's corners cut `rounds` times (each edge keeps its middle
// half, its ends' quarters go to the corners), so the bonnet, the screen's foot and the tail round over instead
// of breaking at each point; cutting never leaves the outline's hull, so nothing grows past the body's limits.
// The nose's and the tail's feet stay where the profile puts them.
constexpr int kTopRounds = 2;

std::vector<SidePoint> smoothTop(const CarProfile& p, int rounds) {
    std::vector<SidePoint> line = p.top;
    for (int r = 0; r < rounds; ++r) {
        std::vector<SidePoint> cut{line.front()};
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const SidePoint a = line[i], b = line[i + 1];
            if (i > 0) cut.push_back({0.75 * a.z + 0.25 * b.z, 0.75 * a.y + 0.25 * b.y});
            if (i + 2 < line.size()) cut.push_back({0.25 * a.z + 0.75 * b.z, 0.25 * a.y + 0.75 * b.y});
        }
        cut.push_back(line.back());
        line = cut;
    }
    return line;
}

// The side outline, counter-clockwise seen from the right: along the underside from the tail to the nose,
// up over each arch on the way, then back along the upper outline.
std::vector<SidePoint> sideOutline(const CarProfile& p, bool arches, int archSides) {
    std::vector<SidePoint> out;
    out.push_back({p.bottomRearZ, p.bottom});
    if (arches) {
        std::vector<WheelPlace> right;
        for (const WheelPlace& w : p.wheels) {
            if (w.x > 0.0) right.push_back(w);
        }
        std::sort(right.begin(), right.end(), [](const WheelPlace& a, const WheelPlace& b) { return a.z < b.z; });
        const double r = p.wheelRadius + p.archGap;
        for (const WheelPlace& w : right) {
            const double alpha = std::asin((p.bottom - w.y) / r);
            for (int i = 0; i <= archSides; ++i) {
                const double a = (ms3d_writer::kPi - alpha) + (2.0 * alpha - ms3d_writer::kPi) * i / archSides;
                out.push_back({w.z + r * std::cos(a), w.y + r * std::sin(a)});
            }
        }
    }
    out.push_back({p.bottomFrontZ, p.bottom});
    for (const SidePoint& s : smoothTop(p, kTopRounds)) out.push_back(s);
    return out;
}

double cross2(SidePoint o, SidePoint a, SidePoint b) { return (a.z - o.z) * (b.y - o.y) - (a.y - o.y) * (b.z - o.z); }

bool inside(SidePoint p, SidePoint a, SidePoint b, SidePoint c) {
    return cross2(a, b, p) > 0.0 && cross2(b, c, p) > 0.0 && cross2(c, a, p) > 0.0;
}

// Ear clipping of a simple counter-clockwise outline into index triples.
std::vector<int> triangulate(const std::vector<SidePoint>& outline) {
    std::vector<int> left(outline.size()), out;
    for (size_t i = 0; i < left.size(); ++i) left[i] = static_cast<int>(i);
    size_t guard = 0;
    while (left.size() > 3 && guard++ < 4 * outline.size() * outline.size()) {
        bool clipped = false;
        for (size_t i = 0; i < left.size() && !clipped; ++i) {
            const int a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
            if (cross2(outline[a], outline[b], outline[c]) <= 1e-12) continue;
            bool ear = true;
            for (int k : left) {
                if (k != a && k != b && k != c && inside(outline[k], outline[a], outline[b], outline[c])) ear = false;
            }
            if (!ear) continue;
            out.insert(out.end(), {a, b, c});
            left.erase(left.begin() + static_cast<long>(i));
            clipped = true;
        }
        if (clipped) continue;
        // No ear: a point in line with its neighbours (a flat roof's or a straight sill's) bounds no triangle and
        // blocks its neighbours' ears; it leaves the outline without one.
        for (size_t i = 0; i < left.size() && !clipped; ++i) {
            const int a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
            if (std::fabs(cross2(outline[a], outline[b], outline[c])) > 1e-12) continue;
            left.erase(left.begin() + static_cast<long>(i));
            clipped = true;
        }
        if (!clipped) break;
    }
    if (left.size() == 3) out.insert(out.end(), {left[0], left[1], left[2]});
    return out;
}

// The outline extruded from x0 to x1, its side faces at x0 and x1 drawn as asked, its rim always.
void extrude(MsGroup& g, const std::vector<SidePoint>& outline, double x0, double x1, bool faceAtX0, bool faceAtX1) {
    const std::vector<int> triangles = triangulate(outline);
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const SidePoint a = outline[triangles[i]], b = outline[triangles[i + 1]], c = outline[triangles[i + 2]];
        if (faceAtX1) tri(g, v3(x1, a.y, a.z), v3(x1, b.y, b.z), v3(x1, c.y, c.z), v3(1, 0, 0));
        if (faceAtX0) tri(g, v3(x0, a.y, a.z), v3(x0, b.y, b.z), v3(x0, c.y, c.z), v3(-1, 0, 0));
    }
    for (size_t i = 0; i < outline.size(); ++i) {
        const SidePoint a = outline[i], b = outline[(i + 1) % outline.size()];
        // Counter-clockwise, so the outside lies to the right of the way round.
        const Vec3 out = v3(0, -(b.z - a.z), b.y - a.y);
        quad(g, v3(x0, a.y, a.z), v3(x0, b.y, b.z), v3(x1, b.y, b.z), v3(x1, a.y, a.z), out);
    }
}

constexpr int kArchSides = 20;
constexpr double kEdgeRadius = 0.06;  // the body sides' edges round over this far
constexpr int kEdgeSteps = 5;

// The outline moved `d` inwards, each point along the mean of its two edges' inward normals (mitred, at most
// twice `d` at a sharp corner).
std::vector<SidePoint> inset(const std::vector<SidePoint>& outline, double d) {
    const size_t n = outline.size();
    const auto normal = [&](size_t i) {  // the outward normal of the edge from point i to the next
        const SidePoint a = outline[i], b = outline[(i + 1) % n];
        const double nz = b.y - a.y, ny = -(b.z - a.z), len = std::sqrt(nz * nz + ny * ny);
        return len > 0.0 ? SidePoint{nz / len, ny / len} : SidePoint{0.0, 0.0};
    };
    std::vector<SidePoint> out(n);
    for (size_t i = 0; i < n; ++i) {
        const SidePoint n0 = normal((i + n - 1) % n), n1 = normal(i);
        const double cosine = n0.z * n1.z + n0.y * n1.y;
        const double scale = d / std::max(0.5 * (1.0 + cosine), 0.25);
        const SidePoint m{0.5 * (n0.z + n1.z), 0.5 * (n0.y + n1.y)};
        out[i] = {outline[i].z - m.z * scale, outline[i].y - m.y * scale};
    }
    // Round a corner tighter than `d` the moved points cross over one another; an edge that now runs backwards
    // shrinks to its middle, and so its neighbours meet there (the edge's quads come out empty).
    for (size_t pass = 0; pass < n; ++pass) {
        bool folded = false;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const double along = (out[j].z - out[i].z) * (outline[j].z - outline[i].z) +
                                 (out[j].y - out[i].y) * (outline[j].y - outline[i].y);
            if (along >= 0.0) continue;
            out[i] = out[j] = {0.5 * (out[i].z + out[j].z), 0.5 * (out[i].y + out[j].y)};
            folded = true;
        }
        if (!folded) break;
    }
    return out;
}

// The outline extruded from the well's wall (`inner`) to the body's side (`outer`, either sign), the edge
// between the side and the rim rounded over a quarter circle of `radius`: the rim runs out to `radius` short of
// the side, then rings of the outline, each further inset, turn it onto the side's face, which is flat.
void roundedExtrude(MsGroup& g, const std::vector<SidePoint>& outline, double inner, double outer, double radius,
                    int steps) {
    const double s = outer > inner ? 1.0 : -1.0;
    const size_t n = outline.size();
    const auto edgeOut = [&](size_t i) {
        const SidePoint a = outline[i], b = outline[(i + 1) % n];
        return ms3d_writer::normalised(v3(0, -(b.z - a.z), b.y - a.y));
    };
    const double start = outer - s * radius;
    for (size_t i = 0; i < n; ++i) {
        const SidePoint a = outline[i], b = outline[(i + 1) % n];
        quad(g, v3(inner, a.y, a.z), v3(inner, b.y, b.z), v3(start, b.y, b.z), v3(start, a.y, a.z), edgeOut(i));
    }
    std::vector<SidePoint> ring = outline;
    double x = start;
    for (int k = 1; k <= steps; ++k) {
        const double angle = 0.5 * ms3d_writer::kPi * k / steps, mid = 0.5 * ms3d_writer::kPi * (k - 0.5) / steps;
        const std::vector<SidePoint> next = inset(outline, radius * (1.0 - std::cos(angle)));
        const double nextX = start + s * radius * std::sin(angle);
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const Vec3 facing = add(edgeOut(i) * static_cast<float>(std::cos(mid)), v3(s * std::sin(mid), 0, 0));
            quad(g, v3(x, ring[i].y, ring[i].z), v3(x, ring[j].y, ring[j].z), v3(nextX, next[j].y, next[j].z),
                 v3(nextX, next[i].y, next[i].z), facing);
        }
        ring = next;
        x = nextX;
    }
    const std::vector<int> triangles = triangulate(ring);
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const SidePoint a = ring[triangles[i]], b = ring[triangles[i + 1]], c = ring[triangles[i + 2]];
        tri(g, v3(outer, a.y, a.z), v3(outer, b.y, b.z), v3(outer, c.y, c.z), v3(s, 0, 0));
    }
}

void lowerBody(MsGroup& g, const CarProfile& p) {
    // The middle block is whole; the slabs outside the wells have the arches cut out, the block's sides show
    // through them as the wells' walls. The slabs' outer edges, round the arches too, are rounded.
    extrude(g, sideOutline(p, false, 0), -p.wellHalfWidth, p.wellHalfWidth, true, true);
    const std::vector<SidePoint> arched = sideOutline(p, true, kArchSides);
    roundedExtrude(g, arched, p.wellHalfWidth, p.halfWidth, kEdgeRadius, kEdgeSteps);
    roundedExtrude(g, arched, -p.wellHalfWidth, -p.halfWidth, kEdgeRadius, kEdgeSteps);
}

// ---- the cabin ----

struct CabinRing {
    double halfWidth, y, rearZ, frontZ;
    Vec3 corner(int i) const {  // 0 rear left, 1 rear right, 2 front right, 3 front left
        const double x = (i == 1 || i == 2) ? halfWidth : -halfWidth;
        return v3(x, y, (i >= 2) ? frontZ : rearZ);
    }
};

void cabin(MsGroup& g, const CarProfile& p) {
    const Cabin& c = p.cabin;
    const double belt = c.baseY + 0.25 * (c.roofY - c.baseY);
    const double eave = c.roofY - 0.05;
    const auto zAt = [&](double y, bool front) {
        const double t = (y - c.baseY) / (c.roofY - c.baseY);
        return front ? c.baseFrontZ + (c.roofFrontZ - c.baseFrontZ) * t : c.baseRearZ + (c.roofRearZ - c.baseRearZ) * t;
    };
    const auto wAt = [&](double y) {
        return c.baseHalfWidth + (c.roofHalfWidth - c.baseHalfWidth) * (y - c.baseY) / (c.roofY - c.baseY);
    };
    const CabinRing base{c.baseHalfWidth, c.baseY, c.baseRearZ, c.baseFrontZ};
    const CabinRing sill{wAt(belt), belt, zAt(belt, false), zAt(belt, true)};
    const CabinRing top{wAt(eave), eave, zAt(eave, false), zAt(eave, true)};
    const CabinRing roof{c.roofHalfWidth - 0.05, c.roofY, c.roofRearZ + 0.05, c.roofFrontZ - 0.05};
    const Vec3 middle =
        v3(0, 0.5 * (c.baseY + c.roofY), 0.25 * (c.baseRearZ + c.baseFrontZ + c.roofRearZ + c.roofFrontZ));
    // The foot as a plain band; the eave rounds over to the roof in rings along a quarter circle.
    std::vector<std::pair<CabinRing, CabinRing>> bands{{base, sill}};
    constexpr int kEaveSteps = 4;
    CabinRing from = top;
    for (int k = 1; k <= kEaveSteps; ++k) {
        const double angle = 0.5 * ms3d_writer::kPi * k / kEaveSteps, in = 1.0 - std::cos(angle), up = std::sin(angle);
        const CabinRing to{top.halfWidth + (roof.halfWidth - top.halfWidth) * in, top.y + (roof.y - top.y) * up,
                           top.rearZ + (roof.rearZ - top.rearZ) * in, top.frontZ + (roof.frontZ - top.frontZ) * in};
        bands.push_back({from, to});
        from = to;
    }
    for (const auto& band : bands) {
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            const Vec3 a = band.first.corner(i), b = band.first.corner(j);
            quad(g, a, b, band.second.corner(j), band.second.corner(i), lerp(a, b, 0.5f) - middle);
        }
    }
    // The windows between the sill and the eave: the screens whole, each side split by its pillar.
    constexpr float kFrame = 0.12f, kRecess = 0.025f;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        Vec3 panel[4] = {sill.corner(i), sill.corner(j), top.corner(j), top.corner(i)};
        if (dot(faceNormal(panel[0], panel[1], panel[2]), lerp(panel[0], panel[2], 0.5f) - middle) < 0.0f)
            std::swap(panel[1], panel[3]);
        const bool side = i == 1 || i == 3;  // 0 the rear window, 2 the windscreen
        if (!side) {
            framedPanel(g, panel, kFrame, kRecess);
            continue;
        }
        // Split at the pillar, a third from the screen's end.
        const Vec3 lowMid = lerp(panel[0], panel[1], 0.55f), highMid = lerp(panel[3], panel[2], 0.55f);
        const Vec3 first[4] = {panel[0], lowMid, highMid, panel[3]};
        const Vec3 second[4] = {lowMid, panel[1], panel[2], highMid};
        framedPanel(g, first, kFrame, kRecess);
        framedPanel(g, second, kFrame, kRecess);
    }
    quad(g, roof.corner(0), roof.corner(1), roof.corner(2), roof.corner(3), v3(0, 1, 0));
}

// ---- the trim ----

void trim(MsGroup& g, const CarProfile& p) {
    const double w = p.halfWidth, l = p.halfLength;
    const double front =
        std::max_element(p.top.begin(), p.top.end(), [](SidePoint a, SidePoint b) { return a.z < b.z; })->z;
    const double rear =
        std::min_element(p.top.begin(), p.top.end(), [](SidePoint a, SidePoint b) { return a.z < b.z; })->z;
    // Bumpers low across each end, the front one to the body's length, the rear one just short of it so the
    // exhaust shows.
    box(g, v3(-w, p.bottom, l - 0.14), v3(w, p.bottom + 0.14, l));
    box(g, v3(-w, p.bottom, -l + 0.01), v3(w, p.bottom + 0.14, -l + 0.15));
    // Lamps as framed recesses in blocks on each corner of the nose and the tail.
    const double lampY = p.bottom + 0.2;
    for (double side : {-1.0, 1.0}) {
        const double x0 = side * (w - 0.3), x1 = side * (w - 0.05);
        const double lampFront = std::min(front + 0.01, l);
        box(g, v3(std::min(x0, x1), lampY, front - 0.1), v3(std::max(x0, x1), lampY + 0.1, lampFront));
        const Vec3 head[4] = {v3(x0, lampY + 0.01, lampFront), v3(x1, lampY + 0.01, lampFront),
                              v3(x1, lampY + 0.09, lampFront), v3(x0, lampY + 0.09, lampFront)};
        Vec3 headOut[4] = {head[0], head[1], head[2], head[3]};
        if (faceNormal(head[0], head[1], head[2]).z < 0.0f) std::swap(headOut[1], headOut[3]);
        framedPanel(g, headOut, 0.15f, 0.015f);
        const double lampRear = std::max(rear - 0.01, -l);
        box(g, v3(std::min(x0, x1), lampY + 0.04, lampRear), v3(std::max(x0, x1), lampY + 0.14, rear + 0.1));
        const Vec3 tail[4] = {v3(x0, lampY + 0.05, lampRear), v3(x1, lampY + 0.05, lampRear),
                              v3(x1, lampY + 0.13, lampRear), v3(x0, lampY + 0.13, lampRear)};
        Vec3 tailOut[4] = {tail[0], tail[1], tail[2], tail[3]};
        if (faceNormal(tail[0], tail[1], tail[2]).z > 0.0f) std::swap(tailOut[1], tailOut[3]);
        framedPanel(g, tailOut, 0.15f, 0.015f);
        // The mirrors at the windscreen's foot, out to the body's side.
        const double mOut = side * w, mIn = side * (w - 0.12);
        box(g, v3(std::min(mOut, mIn), p.cabin.baseY + 0.12, p.cabin.baseFrontZ - 0.2),
            v3(std::max(mOut, mIn), p.cabin.baseY + 0.22, p.cabin.baseFrontZ - 0.12));
    }
    // The grille: bars between the headlamps.
    for (int bar = 0; bar < 3; ++bar) {
        const double y = lampY + 0.01 + 0.035 * bar;
        box(g, v3(-(w - 0.34), y, front - 0.06), v3(w - 0.34, y + 0.018, std::min(front + 0.015, l)));
    }
    // The exhaust: a hollow pipe out of the tail on the right, its mouth at the body's length.
    const double ex = 0.5 * w, ey = p.bottom + 0.06;
    tube(g, 2, ex, ey, 0.045, -l, rear + 0.3, 12, false);
    tube(g, 2, ex, ey, 0.035, -l, rear + 0.3, 12, true);
    ring(g, 2, ex, ey, 0.035, 0.045, -l, 12, -1.0f);
    ring(g, 2, ex, ey, 0.0, 0.035, -l + 0.08, 12, -1.0f);
    const Cabin& c = p.cabin;
    if (p.spoiler) {
        // Two posts on the boot lid and a wing over them.
        const double deck = topAt(p, rear + 0.25);
        for (double side : {-1.0, 1.0}) {
            box(g, v3(side * 0.55 - 0.03, deck - 0.02, rear + 0.18), v3(side * 0.55 + 0.03, deck + 0.16, rear + 0.3));
        }
        box(g, v3(-w + 0.04, deck + 0.16, rear + 0.06), v3(w - 0.04, deck + 0.2, rear + 0.36));
        for (double side : {-1.0, 1.0}) {
            box(g, v3(side * (w - 0.04) - 0.015, deck + 0.1, rear + 0.04),
                v3(side * (w - 0.04) + 0.015, deck + 0.26, rear + 0.38));
        }
    }
    if (p.roofRack) {
        // Rails along the roof's edges and cross bars, where the gunner's mount is bolted.
        const double y = c.roofY, hw = c.roofHalfWidth - 0.1;
        for (double side : {-1.0, 1.0}) {
            box(g, v3(side * hw - 0.025, y, c.roofRearZ + 0.08),
                v3(side * hw + 0.025, y + kRackHeight, c.roofFrontZ - 0.08));
        }
        for (double z : {c.roofRearZ + 0.12, c.roofFrontZ - 0.12}) {
            box(g, v3(-hw, y + 0.02, z - 0.025), v3(hw, y + kRackHeight - 0.01, z + 0.025));
        }
    }
}

MsGroup body(const CarProfile& p) {
    MsGroup g{"body", {}};
    lowerBody(g, p);
    cabin(g, p);
    trim(g, p);
    return g;
}

// ---- the wheel ----

struct WheelShape {
    double radius, width;
    int treadBlocks;  // the tread's blocks round the tyre, a groove between each two
};

std::string validate(const WheelShape& w) {
    if (!finite(w.radius) || !finite(w.width) || w.radius <= 0.1 || w.width <= 0.08)
        return "the wheel must be more than 0.1 m in radius and 0.08 m wide";
    if (w.width > 2.0 * w.radius) return "the wheel must not be wider than it is tall";
    if (w.treadBlocks < 8 || w.treadBlocks > 96) return "the tread must have 8 to 96 blocks";
    return "";
}

// Along x, centred at the origin, as the vehicle turns it.
// The rim's radius as a share of the wheel's; the tyre lies beyond it.
constexpr double kRimShare = 0.64;

MsGroup wheel(const WheelShape& s) {
    MsGroup g{"wheel", {}};
    const double r = s.radius, hw = 0.5 * s.width;
    const double groove = 0.014, shoulder = 0.02, treadHalf = hw - 0.02;
    const double rimR = kRimShare * r, lipDepth = 0.03, barrelDepth = 0.07;
    const int n = 2 * s.treadBlocks;
    const auto at = [](double angle, double radius, double x) {
        return v3(x, radius * std::cos(angle), radius * std::sin(angle));
    };
    for (int i = 0; i < n; ++i) {
        const double a0 = 2.0 * ms3d_writer::kPi * i / n, a1 = 2.0 * ms3d_writer::kPi * (i + 1) / n;
        const double am = 0.5 * (a0 + a1);
        const Vec3 out = v3(0, std::cos(am), std::sin(am));
        const double tread = (i % 2 == 0) ? r : r - groove;
        // The tread's face and, where a block meets a groove, the block's wall.
        quad(g, at(a0, tread, -treadHalf), at(a1, tread, -treadHalf), at(a1, tread, treadHalf),
             at(a0, tread, treadHalf), out);
        const Vec3 wallFacing = v3(0, -std::sin(a0), std::cos(a0)) * (i % 2 == 0 ? -1.0f : 1.0f);
        quad(g, at(a0, r - groove, -treadHalf), at(a0, r, -treadHalf), at(a0, r, treadHalf),
             at(a0, r - groove, treadHalf), wallFacing);
        for (double side : {-1.0, 1.0}) {
            const Vec3 sideOut = v3(side, 0, 0);
            // The shoulder from the tread's edge down to the sidewall, the block's ends and the sidewall.
            quad(g, at(a0, tread, side * treadHalf), at(a1, tread, side * treadHalf), at(a1, r - shoulder, side * hw),
                 at(a0, r - shoulder, side * hw), add(out, sideOut));
            quad(g, at(a0, r - shoulder, side * hw), at(a1, r - shoulder, side * hw), at(a1, rimR, side * hw),
                 at(a0, rimR, side * hw), sideOut);
        }
    }
    // Ten sides keep the rim round at the chase camera's distance: the wheels are the most of each car's
    // triangles (four to a car), so every side more costs the race frame dearly.
    constexpr int kRimSides = 10;
    for (double side : {-1.0, 1.0}) {
        const float facing = static_cast<float>(side);
        const double face = side * (hw - lipDepth), back = side * (hw - barrelDepth);
        // The rim's lip steps in from the tyre, its barrel runs in to the spokes' plate.
        tube(g, 0, 0, 0, rimR, std::min(side * hw, face), std::max(side * hw, face), kRimSides, true);
        ring(g, 0, 0, 0, rimR - 0.02, rimR, face, kRimSides, facing);
        tube(g, 0, 0, 0, rimR - 0.02, std::min(face, back), std::max(face, back), kRimSides, true);
        ring(g, 0, 0, 0, 0.0, rimR - 0.02, back, kRimSides, facing);
        // Five spokes from the hub to the barrel and a hub cap proud of them.
        for (int k = 0; k < 5; ++k) {
            const double a = 2.0 * ms3d_writer::kPi * k / 5;
            const double half = 0.025, x0 = back, x1 = back + side * 0.035;
            const Vec3 along = v3(0, std::cos(a), std::sin(a)), across = v3(0, -std::sin(a), std::cos(a));
            const Vec3 inner = along * 0.05f, outer = along * static_cast<float>(rimR - 0.02);
            Vec3 c[8];
            for (int q = 0; q < 8; ++q) {
                const Vec3 radial = (q & 1) ? outer : inner;
                const Vec3 sideways = across * static_cast<float>((q & 2) ? half : -half);
                c[q] = add(add(radial, sideways), v3((q & 4) ? x1 : x0, 0, 0));
            }
            const Vec3 mid = add(along * static_cast<float>(0.5 * (0.05 + rimR - 0.02)), v3(0.5 * (x0 + x1), 0, 0));
            // The faces but the one against the plate and the one inside the hub cap, which never show.
            const int faces[4][4] = {{4, 5, 7, 6}, {5, 1, 3, 7}, {6, 7, 3, 2}, {0, 1, 5, 4}};
            for (const auto& f : faces) {
                const Vec3 fm = lerp(lerp(c[f[0]], c[f[1]], 0.5f), lerp(c[f[2]], c[f[3]], 0.5f), 0.5f);
                quad(g, c[f[0]], c[f[1]], c[f[2]], c[f[3]], fm - mid);
            }
        }
        const double capOut = side * (hw - 0.01);
        tube(g, 0, 0, 0, 0.07, std::min(back, capOut), std::max(back, capOut), 8, false);
        ring(g, 0, 0, 0, 0.0, 0.07, capOut, 8, facing);
    }
    return g;
}

// ---- the classes ----

// The wheels the vehicle files place: 0.8 m out, 0.3 m below the origin, 1.35 m fore and aft.
std::vector<WheelPlace> sandboxWheels() {
    return {{-0.8, -0.3, 1.35}, {0.8, -0.3, 1.35}, {-0.8, -0.3, -1.35}, {0.8, -0.3, -1.35}};
}

// The racer: the drivers' car, low, with a long sloping bonnet, a fast screen and a spoiler.
CarProfile racer() {
    CarProfile p;
    p.name = "racer";
    p.halfWidth = 0.9;
    p.halfLength = 2.0;
    p.roofLimit = 0.85;
    p.wellHalfWidth = 0.62;
    p.bottom = -0.25;
    p.bottomRearZ = -1.9;
    p.bottomFrontZ = 1.9;
    p.top = {{1.97, -0.17}, {2.0, -0.04}, {1.99, 0.08}, {1.9, 0.2},   {1.6, 0.27},   {1.0, 0.34},
             {0.55, 0.37},  {-1.3, 0.4},  {-1.8, 0.39}, {-1.95, 0.3}, {-1.97, 0.12}, {-1.93, -0.17}};
    p.wheels = sandboxWheels();
    p.wheelRadius = 0.35;
    p.wheelWidth = 0.25;
    p.archGap = 0.05;
    p.cabin = {0.34, 0.85, -1.35, 0.6, -0.95, -0.15, 0.8, 0.64};
    p.spoiler = true;
    p.roofRack = false;
    return p;
}

// The gunner: an armoured cab, upright, with a flat bonnet under its breakable hood, sill plates and a roof rack
// for its mount.
CarProfile gunner() {
    CarProfile p;
    p.name = "gunner";
    p.halfWidth = 0.9;
    p.halfLength = 2.0;
    p.roofLimit = 0.85;
    p.wellHalfWidth = 0.62;
    p.bottom = -0.25;
    p.bottomRearZ = -1.93;
    p.bottomFrontZ = 1.93;
    p.top = {{1.97, -0.2}, {1.97, 0.3}, {1.93, 0.35}, {0.7, 0.36}, {-1.9, 0.36}, {-1.97, 0.3}, {-1.97, -0.2}};
    p.wheels = sandboxWheels();
    p.wheelRadius = 0.35;
    p.wheelWidth = 0.25;
    p.archGap = 0.05;
    p.cabin = {0.33, 0.8, -1.45, 0.62, -1.3, 0.25, 0.84, 0.74};
    p.spoiler = false;
    p.roofRack = true;
    return p;
}

WheelShape sandboxWheel() { return {0.35, 0.25, 8}; }

}  // namespace car_meshes

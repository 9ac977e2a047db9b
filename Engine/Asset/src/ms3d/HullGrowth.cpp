/*
 * Prepares a point cloud and grows a convex hull in it one vertex at a time. Welding scales the
 * points to a unit box and merges close ones; growth starts from a tetrahedron and keeps adding
 * the point furthest above a triangle, replacing the triangles that see it. Triangles stay in the
 * workspace's list and are only marked absent, so an id remains a valid index and neighbours can
 * be linked by it. The searches share a table of confirmed and excluded points. The point index
 * speeds them up with fewer candidates and holds a pointer to the cloud it was built on.
 */
#include "Asset/ms3d/HullGrowth.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr float kSmallExtent = 1e-6f;       // an axis shorter than this counts as flat
constexpr float kFlatAxisFraction = 0.05f;  // a flat axis gets this share of the shortest real extent
constexpr float kPointBoxHalfSize = 0.01f;  // box size when the cloud has no extent at all
constexpr float kWobble = 0.025f;           // how far the direction is tipped when testing an extreme point
constexpr int kProbeStepDegrees = 45;
constexpr int kRefineStepDegrees = 5;
constexpr int kRefineSpanDegrees = 40;
constexpr float kNoVolume = 1e-20f;
constexpr float kGrowthEpsilonFraction = 0.001f;  // of the box diagonal
constexpr float kAboveFraction = 0.01f;           // of the growth epsilon
constexpr float kThinTriangleFraction = 0.1f;     // of the squared growth epsilon
constexpr uint32_t kUnlimitedBudget = 999999996u;
constexpr int kMaxWeldGrid = 128;
constexpr double kWeldReachSlack = 1e-6;  // widens the searched cells past the tolerance against rounding
constexpr size_t kIndexMinPoints = 64;    // below this a plain scan is as quick
constexpr double kWitnessSlack = 4e-6;    // of the coordinates' reach: rounding allowed on the hull's own vertices
constexpr double kSlackToMargin = 10.0;   // a point skipped lies well past what rounding can move a face
constexpr double kInsideMargin = 1e-4;    // of the cloud's diagonal: how far inside a point must be to be skipped

// stride counts bytes, not floats.
HullVec hullReadPoint(const float* points, uint32_t stride, uint32_t i) {
    // Byte copies: the stride need not keep floats aligned.
    const unsigned char* base = reinterpret_cast<const unsigned char*>(points) + static_cast<size_t>(i) * stride;
    float xyz[3];
    std::memcpy(xyz, base, sizeof(xyz));
    return {xyz[0], xyz[1], xyz[2]};
}

float component(const HullVec& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

float squaredDistance(const HullVec& a, const HullVec& b) {
    HullVec d = a - b;
    return dot(d, d);
}

// The 8 corners centre +- extent in the order (-,-,-), (+,-,-), (+,+,-), (-,+,-), then the same with +z.
// An extent counts towards the flat-axis size when it is greater than the small bound (strict), or at least it.
void boxCorners(const HullVec& c, HullVec e, bool strict, std::vector<HullVec>& out) {
    float len = FLT_MAX;
    for (float x : {e.x, e.y, e.z}) {
        bool counts = strict ? x > kSmallExtent : x >= kSmallExtent;
        if (counts && x < len) {
            len = x;
        }
    }
    float* axes[3] = {&e.x, &e.y, &e.z};
    for (float* a : axes) {
        if (len == FLT_MAX) {
            *a = kPointBoxHalfSize;
        } else if (*a < kSmallExtent) {
            *a = len * kFlatAxisFraction;
        }
    }
    float x1 = c.x - e.x, x2 = c.x + e.x, y1 = c.y - e.y, y2 = c.y + e.y, z1 = c.z - e.z, z2 = c.z + e.z;
    out = {{x1, y1, z1}, {x2, y1, z1}, {x2, y2, z1}, {x1, y2, z1},
           {x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2}};
}

// A cloud that is flat along an axis, or has fewer than three points, cannot give a hull with
// volume and is replaced by a box.
bool isDegenerate(const HullVec& e, size_t count) {
    return e.x < kSmallExtent || e.y < kSmallExtent || e.z < kSmallExtent || count < 3;
}

// Grid over the unit box that finds, for a new point, the first kept point within the tolerance on every axis.
class WeldGrid {
public:
    // Aims at about one cell per point, but no cell narrower than the tolerance. For 100 points
    // and a small tolerance g is 4, cells are 0.25 wide and dim_ is 6, so there are 216 lists.
    WeldGrid(const HullVec& origin, float tolerance, uint32_t count) : origin_(origin) {
        int g = std::clamp(static_cast<int>(std::cbrt(static_cast<double>(count))), 1, kMaxWeldGrid);
        cell_ = std::max(static_cast<double>(tolerance), 1.0 / g);
        dim_ = static_cast<int>(std::floor(1.0 / cell_)) + 2;
        dim_ = std::clamp(dim_, 1, kMaxWeldGrid + 2);
        head_.assign(static_cast<size_t>(dim_) * dim_ * dim_, -1);
    }

    // Lists hold their newest entry first, so the lowest matching index is searched for
    // explicitly. The answer is then the one a scan of kept from the start would give, whatever
    // the cell layout. Returns -1 without a match.
    int match(const std::vector<HullVec>& kept, const HullVec& p, float tolerance) const {
        // Cells are at least the tolerance wide: the candidates lie in at most two cells per axis.
        int lo[3], hi[3];
        const double reach = static_cast<double>(tolerance) * (1.0 + kWeldReachSlack);
        cellOf(p, -reach, lo);
        cellOf(p, reach, hi);
        int best = -1;
        for (int z = lo[2]; z <= hi[2]; ++z) {
            for (int y = lo[1]; y <= hi[1]; ++y) {
                for (int x = lo[0]; x <= hi[0]; ++x) {
                    for (int k = head_[index(x, y, z)]; k >= 0; k = next_[k]) {
                        const HullVec& v = kept[k];
                        if (std::fabs(v.x - p.x) < tolerance && std::fabs(v.y - p.y) < tolerance &&
                            std::fabs(v.z - p.z) < tolerance && (best < 0 || k < best)) {
                            best = k;
                        }
                    }
                }
            }
        }
        return best;
    }

    // Pushes k onto the front of its cell's list. next_ and home_ are indexed by the kept point's
    // number and grow with it.
    void insert(int k, const HullVec& p) {
        int c[3];
        cellOf(p, 0.0, c);
        int i = index(c[0], c[1], c[2]);
        if (static_cast<size_t>(k) >= next_.size()) {
            next_.resize(k + 1, -1);
            home_.resize(k + 1, -1);
        }
        next_[k] = head_[i];
        head_[i] = k;
        home_[k] = i;
    }

    // Has to follow a change of kept[k]; otherwise later searches would look for the point in a
    // cell it has left.
    void move(int k, const HullVec& p) {
        int c[3];
        cellOf(p, 0.0, c);
        if (index(c[0], c[1], c[2]) == home_[k]) {
            return;
        }
        // Walks the links themselves instead of the entries, so unhooking the head of the list
        // needs no special case.
        for (int* link = &head_[home_[k]]; *link >= 0; link = &next_[*link]) {
            if (*link == k) {
                *link = next_[k];
                break;
            }
        }
        insert(k, p);
    }

private:
    void cellOf(const HullVec& p, double shift, int c[3]) const {
        for (int a = 0; a < 3; ++a) {
            // Worked out in double, so that rounding does not put a point into a cell outside the
            // searched range.
            double t = (static_cast<double>(component(p, a)) + shift - component(origin_, a)) / cell_;
            // Clamping keeps cells of neighbours adjacent, so the search stays exact at the edges.
            c[a] = !(t >= 0.0) ? 0 : (t >= dim_ - 1 ? dim_ - 1 : static_cast<int>(t));
        }
    }
    int index(int x, int y, int z) const { return (z * dim_ + y) * dim_ + x; }

    HullVec origin_;
    double cell_ = 1.0;
    int dim_ = 1;
    std::vector<int> head_;
    std::vector<int> next_;
    std::vector<int> home_;
};

void boxOf(const std::vector<HullVec>& p, HullVec& lo, HullVec& hi) {
    lo = {FLT_MAX, FLT_MAX, FLT_MAX};
    hi = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const HullVec& v : p) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
}

// The reference lasts until the next triangle is added, since the list may then be reallocated.
// The id equals the index, which holds because growth erases no entry.
HullTriangle& newTriangle(HullWorkspace& ws, int32_t a, int32_t b, int32_t c) {
    HullTriangle t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    t.id = static_cast<int32_t>(ws.triangles.size());
    ws.triangles.push_back(t);
    return ws.triangles.back();
}

// Null stands for an id out of range or a triangle already removed, so callers can treat both as a
// broken link.
HullTriangle* triangleAt(HullWorkspace& ws, int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= ws.triangles.size() || !ws.triangles[id].present) {
        return nullptr;
    }
    return &ws.triangles[id];
}

// The neighbour slot of t across the edge (a, b) in either order; null when t has no such edge.
int32_t* neighbourAcross(HullTriangle& t, int32_t a, int32_t b) {
    for (int k = 0; k < 3; ++k) {
        int32_t x = t.v[(k + 1) % 3], y = t.v[(k + 2) % 3];
        if ((x == a && y == b) || (x == b && y == a)) {
            return &t.n[k];
        }
    }
    return nullptr;
}

// Relinks the neighbours of two triangles lying back to back, so both can be removed.
void removeBackToBack(HullWorkspace& ws, int32_t sId, int32_t tId) {
    for (int i = 0; i < 3; ++i) {
        HullTriangle* s = triangleAt(ws, sId);
        HullTriangle* t = triangleAt(ws, tId);
        if (s == nullptr || t == nullptr) {
            ws.broken = true;
            return;
        }
        int32_t a = s->v[(i + 1) % 3], b = s->v[(i + 2) % 3];
        int32_t* sa = neighbourAcross(*s, a, b);
        int32_t* tb = neighbourAcross(*t, b, a);
        if (sa == nullptr || tb == nullptr) {
            ws.broken = true;
            return;
        }
        int32_t sNeighbour = *sa, tNeighbour = *tb;
        HullTriangle* x = triangleAt(ws, sNeighbour);
        HullTriangle* y = triangleAt(ws, tNeighbour);
        int32_t* xs = x != nullptr ? neighbourAcross(*x, b, a) : nullptr;
        int32_t* yt = y != nullptr ? neighbourAcross(*y, a, b) : nullptr;
        if (xs == nullptr || yt == nullptr) {
            ws.broken = true;
            return;
        }
        *xs = tNeighbour;
        *yt = sNeighbour;
    }
    ws.triangles[sId].present = false;
    ws.triangles[tId].present = false;
}

// Replaces a triangle by three that join its edges to v, numbered s, s + 1 and s + 2. When a
// neighbour was extruded to the same v before, the triangles on the shared edge cancel out, so
// after a whole step just the fan around the rim of the visible region is left.
void extrude(HullWorkspace& ws, int32_t tId, int32_t v) {
    // A copy, because adding triangles may move the list.
    HullTriangle t = ws.triangles[tId];
    int32_t s = static_cast<int32_t>(ws.triangles.size());
    int32_t t0 = t.v[0], t1 = t.v[1], t2 = t.v[2];
    HullTriangle& a = newTriangle(ws, v, t1, t2);
    // Each new triangle is filled in before the next one is added, which would invalidate the
    // reference. n[0] is the old neighbour across the edge opposite v; the other two slots are its
    // siblings in the fan.
    a.n[0] = t.n[0], a.n[1] = s + 1, a.n[2] = s + 2;
    HullTriangle& b = newTriangle(ws, v, t2, t0);
    b.n[0] = t.n[1], b.n[1] = s + 2, b.n[2] = s;
    HullTriangle& c = newTriangle(ws, v, t0, t1);
    c.n[0] = t.n[2], c.n[1] = s, c.n[2] = s + 1;
    const int32_t edges[3][2] = {{t1, t2}, {t2, t0}, {t0, t1}};
    // The three outer neighbours are relinked before a pair is removed, because the removal
    // follows those links in both directions.
    for (int k = 0; k < 3; ++k) {
        HullTriangle* outer = triangleAt(ws, t.n[k]);
        int32_t* slot = outer != nullptr ? neighbourAcross(*outer, edges[k][0], edges[k][1]) : nullptr;
        if (slot == nullptr) {
            ws.broken = true;
            return;
        }
        *slot = s + k;
    }
    for (int k = 0; k < 3; ++k) {
        HullTriangle* made = triangleAt(ws, s + k);
        if (made == nullptr) {
            continue;  // already removed with an earlier back-to-back pair
        }
        HullTriangle* outer = triangleAt(ws, made->n[0]);
        // An outer neighbour that already contains v shares this triangle's three vertices, so the
        // two lie back to back.
        if (outer != nullptr && outer->hasVertex(v)) {
            removeBackToBack(ws, s + k, made->n[0]);
            if (ws.broken) {
                return;
            }
        }
    }
    ws.triangles[tId].present = false;
}

// Height of q along the triangle's normal against eps; a point exactly at eps is not above.
bool above(const std::vector<HullVec>& p, const HullTriangle& t, const HullVec& q, float eps) {
    HullVec n = hullTriangleNormal(p[t.v[0]], p[t.v[1]], p[t.v[2]]);
    return dot(n, q - p[t.v[0]]) > eps;
}

void measureRise(HullWorkspace& ws, const std::vector<HullVec>& p, HullTriangle& t) {
    HullVec n = ws.normalOf(t, p);
    // Reads and updates ws.allowed, so a point excluded for one triangle stays excluded for later
    // ones.
    t.furthest = sturdyExtremePoint(p, n, ws.allowed, ws.index.empty() ? nullptr : &ws.index);
    // The furthest point is already a hull vertex, so this triangle has nothing to gain; -1 keeps
    // growHull from extending from it.
    if (t.furthest >= 0 && ws.extreme[t.furthest]) {
        t.furthest = -1;
    } else if (t.furthest >= 0) {
        // The height of that point over the triangle's plane, by which growHull chooses where to
        // grow next.
        t.rise = dot(n, p[t.furthest] - p[t.v[0]]);
    }
}

}  // namespace

// The kept points are divided by the cloud's extent per axis, and scale is what the caller must
// multiply by to get back. The tolerance therefore works relative to each axis: for extents (4, 2,
// 1), a value of 0.01 merges points closer than 0.04, 0.02 and 0.01. A cloud that is flat from the
// start gives an unscaled box and a scale of 1.
bool weldHullPoints(uint32_t count, const float* points, uint32_t stride, std::vector<HullVec>& kept, float tolerance,
                    HullVec& scale) {
    kept.clear();
    scale = {1.0f, 1.0f, 1.0f};
    if (count == 0 || points == nullptr) {
        return false;
    }
    HullVec lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (uint32_t i = 0; i < count; ++i) {
        HullVec v = hullReadPoint(points, stride, i);
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    HullVec extent = hi - lo;
    HullVec centre = lo + extent * 0.5f;
    if (isDegenerate(extent, count)) {
        boxCorners(centre, extent, true, kept);
        return true;
    }
    scale = extent;
    centre = {centre.x / scale.x, centre.y / scale.y, centre.z / scale.z};
    // The lower corner in scaled units, so that grid coordinates run from 0 to 1.
    HullVec origin{lo.x / scale.x, lo.y / scale.y, lo.z / scale.z};
    WeldGrid grid(origin, tolerance, count);
    // A tolerance that can merge nothing skips the search.
    const bool canMerge = tolerance > 0.0f;
    kept.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        HullVec v = hullReadPoint(points, stride, i);
        HullVec q{v.x / scale.x, v.y / scale.y, v.z / scale.z};
        int m = canMerge ? grid.match(kept, q, tolerance) : -1;
        if (m >= 0) {
            // Of two merged points the one further from the centre stays, so that merging does not
            // pull the hull inward. It takes over the slot, and kept must be written before the
            // grid is told.
            if (squaredDistance(q, centre) > squaredDistance(kept[m], centre)) {
                kept[m] = q;
                grid.move(m, q);
            }
            continue;
        }
        kept.push_back(q);
        if (canMerge) {
            grid.insert(static_cast<int>(kept.size() - 1), q);
        }
    }
    // Merging may have left too little to span a volume.
    boxOf(kept, lo, hi);
    extent = hi - lo;
    if (isDegenerate(extent, kept.size())) {
        HullVec c = lo + extent * 0.5f;
        // These corners are in scaled units, so scale stays as it is, unlike in the flat case
        // above.
        boxCorners(c, extent, false, kept);
    }
    return true;
}

// On a tie the first point wins. A cloud of fewer than two points gives 0, without looking at the
// direction.
int32_t extremePoint(const std::vector<HullVec>& p, const HullVec& dir) {
    if (p.size() < 2) {
        return 0;
    }
    int32_t m = 0;
    float best = dot(p[0], dir);
    for (size_t i = 1; i < p.size(); ++i) {
        float d = dot(p[i], dir);
        if (d > best) {
            best = d;
            m = static_cast<int32_t>(i);
        }
    }
    return m;
}

// Returns -1 when every point is excluded. Testing m instead of a sentinel in best lets negative
// heights win as well.
int32_t extremePointAllowed(const std::vector<HullVec>& p, const HullVec& dir, const std::vector<uint8_t>& allowed) {
    int32_t m = -1;
    float best = 0.0f;
    for (size_t i = 0; i < p.size(); ++i) {
        if (allowed[i] == kHullPointExcluded) {
            continue;
        }
        float d = dot(p[i], dir);
        if (m < 0 || d > best) {
            best = d;
            m = static_cast<int32_t>(i);
        }
    }
    return m;
}

// Accepts an extreme point only if it stays the extreme while the direction is tipped slightly,
// which weeds out points that barely stick out of a face or an edge. A rejected point is excluded
// in allowed and the search starts again, so each round removes one point and the loop ends.
// Returns -1 when none is left.
int32_t sturdyExtremePoint(const std::vector<HullVec>& p, const HullVec& dir, std::vector<uint8_t>& allowed,
                           const HullPointIndex* index) {
    auto search = [&](const HullVec& d) {
        return index != nullptr ? index->extreme(d, &allowed) : extremePointAllowed(p, d, allowed);
    };
    for (;;) {
        int32_t m = search(dir);
        if (m < 0) {
            return -1;
        }
        // Passing the test once is enough; the answer is remembered for all later directions.
        if (allowed[m] == kHullPointConfirmed) {
            return m;
        }
        HullVec a = cross(dir, {0.0f, 0.0f, 1.0f});
        HullVec b = cross(dir, {0.0f, 1.0f, 0.0f});
        // One of the two products vanishes when dir runs along z or y, so the longer one is taken.
        // u and w then span the plane across dir.
        HullVec u = normalizeHullVec(magnitude(a) > magnitude(b) ? a : b);
        HullVec w = cross(u, dir);
        auto probe = [&](int degrees) {
            float r = static_cast<float>(degrees) * kHullDegreesToRadians;
            // For a unit direction the tip is atan(0.025), about 1.4 degrees, and the angle
            // chooses which way it leans.
            return search(dir + (u * std::sin(r) + w * std::cos(r)) * kWobble);
        };
        int32_t prev = -1;
        for (int x = 0; x <= 360; x += kProbeStepDegrees) {
            int32_t mb = probe(x);
            // The point holds between two directions 45 degrees apart around the circle, which
            // counts as proof. prev is -1 in the first turn, so at least two probes are made.
            if (prev == m && mb == m) {
                allowed[m] = kHullPointConfirmed;
                return m;
            }
            if (prev != -1 && prev != mb) {
                int32_t c = prev;
                // The two coarse probes disagree, so the gap is searched in steps of 5 degrees.
                // For x = 45, y runs from 5 to 45, and c starts with the result at 0, so the whole
                // interval is covered.
                for (int y = x - kRefineSpanDegrees; y <= x; y += kRefineStepDegrees) {
                    int32_t q = probe(y);
                    if (c == m && q == m) {
                        allowed[m] = kHullPointConfirmed;
                        return m;
                    }
                    c = q;
                }
            }
            prev = mb;
        }
        allowed[m] = kHullPointExcluded;
    }
}

// Collects two opposite extremes, a third point off their line and a fourth off their plane;
// whenever a direction gives nothing new, the opposite one is tried. A result with unset points
// means that the cloud spans no usable tetrahedron.
HullSimplex findHullSimplex(const std::vector<HullVec>& p, std::vector<uint8_t>& allowed, const HullPointIndex* index) {
    HullSimplex fail;
    // Slightly slanted, so that points in an axis-aligned layer do not tie.
    HullVec d0{0.01f, 0.02f, 1.0f};
    int32_t p0 = sturdyExtremePoint(p, d0, allowed, index);
    int32_t p1 = sturdyExtremePoint(p, -d0, allowed, index);
    if (p0 < 0 || p1 < 0) {
        return fail;
    }
    HullVec b0 = p[p0] - p[p1];
    if (p0 == p1 || isZero(b0)) {
        return fail;
    }
    // Two directions across the line p0-p1; the longer product is the better conditioned one.
    HullVec c1 = cross({1.0f, 0.02f, 0.0f}, b0);
    HullVec c2 = cross({-0.02f, 1.0f, 0.0f}, b0);
    HullVec b1 = normalizeHullVec(magnitude(c1) > magnitude(c2) ? c1 : c2);
    int32_t p2 = sturdyExtremePoint(p, b1, allowed, index);
    if (p2 == p0 || p2 == p1) {
        p2 = sturdyExtremePoint(p, -b1, allowed, index);
    }
    if (p2 < 0 || p2 == p0 || p2 == p1) {
        return fail;
    }
    b1 = p[p2] - p[p0];
    // The normal of the plane through the first three points.
    HullVec b2 = normalizeHullVec(cross(b1, b0));
    int32_t p3 = sturdyExtremePoint(p, b2, allowed, index);
    auto noVolume = [&](int32_t q) {
        HullVec c = cross(p[p1] - p[p0], p[p2] - p[p0]);
        if (magnitude(c) < kNoVolume) {
            return true;
        }
        float h = dot(normalizeHullVec(c), p[q] - p[p0]);
        return h > -kNoVolume && h < kNoVolume;
    };
    // The tests for a missing or repeated point come first, since noVolume uses its argument as an
    // index.
    if (p3 < 0 || p3 == p0 || p3 == p1 || p3 == p2 || noVolume(p3)) {
        p3 = sturdyExtremePoint(p, -b2, allowed, index);
    }
    if (p3 < 0 || p3 == p0 || p3 == p1 || p3 == p2) {
        return fail;
    }
    // Puts the points in an order with positive volume, on which the winding of growHull's start
    // table depends. Exchanging two points mirrors the tetrahedron.
    if (dot(p[p3] - p[p0], cross(p[p1] - p[p0], p[p2] - p[p0])) < 0.0f) {
        std::swap(p2, p3);
    }
    HullSimplex s;
    s.p[0] = p0;
    s.p[1] = p1;
    s.p[2] = p2;
    s.p[3] = p3;
    return s;
}

// On true, the triangles marked present form the hull and the others are leftovers to be skipped.
// On failure the triangle list is empty. p must stay unchanged while the workspace's index is in
// use, because the index refers to it.
bool growHull(HullWorkspace& ws, const std::vector<HullVec>& p, uint32_t vertexLimit) {
    ws.clearTriangles();
    if (p.size() < 4) {
        return false;
    }
    ws.allowed.assign(p.size(), kHullPointAllowed);
    ws.extreme.assign(p.size(), 0);
    HullVec lo, hi;
    boxOf(p, lo, hi);
    // For a diagonal of 2 this is 0.002: a point has to rise more than that to be added, and a
    // triangle sees it from 0.00002 up.
    const float eps = magnitude(hi - lo) * kGrowthEpsilonFraction;

    // Has to come before the first search; for a small cloud it leaves the index empty and the
    // plain scans are used.
    ws.index.build(p);
    HullSimplex s = findHullSimplex(p, ws.allowed, ws.index.empty() ? nullptr : &ws.index);
    if (!s.valid()) {
        return false;
    }
    const int32_t p0 = s.p[0], p1 = s.p[1], p2 = s.p[2], p3 = s.p[3];
    HullVec centre = (p[p0] + p[p1] + p[p2] + p[p3]) * 0.25f;
    // Triangle i leaves out p[i], so the neighbour opposite vertex p[k] is triangle k and the last
    // three numbers repeat the subscripts of the first three. The first row, for example, has p2
    // as its first vertex, and triangle 2 lies across from it.
    const int32_t start[4][6] = {
        {p2, p3, p1, 2, 3, 1}, {p3, p2, p0, 3, 2, 0}, {p0, p1, p3, 0, 1, 3}, {p1, p0, p2, 1, 0, 2}};
    for (const auto& row : start) {
        HullTriangle& t = newTriangle(ws, row[0], row[1], row[2]);
        t.n[0] = row[3], t.n[1] = row[4], t.n[2] = row[5];
    }
    for (int32_t q : s.p) {
        ws.extreme[q] = 1;
    }
    for (HullTriangle& t : ws.triangles) {
        measureRise(ws, p, t);
    }

    // Four vertices are already used up by the tetrahedron: a limit of 32 leaves 28 steps, and a
    // limit of 1 to 4 leaves none. 0 means no limit.
    uint32_t budget = vertexLimit == 0 ? kUnlimitedBudget : (vertexLimit > 4 ? vertexLimit - 4 : 0);
    uint32_t hullVertices = 4;
    uint32_t nextRestrict = 4;
    while (budget > 0) {
        // Points inside the hull so far can be left out of later searches; redone each time it doubles.
        if (hullVertices >= nextRestrict) {
            ws.index.restrict(ws.triangles);
            nextRestrict = 2 * hullVertices;
        }
        // The triangle that something lies furthest above.
        HullTriangle* pick = nullptr;
        for (HullTriangle& t : ws.triangles) {
            if (t.present && (pick == nullptr || t.rise > pick->rise)) {
                pick = &t;
            }
        }
        // Growth ends when the best rise is within eps, so the points left outside are at most
        // about that far from the hull.
        if (pick == nullptr || !(pick->rise > eps) || pick->furthest < 0) {
            break;
        }
        const int32_t v = pick->furthest;
        ws.extreme[v] = 1;
        ++hullVertices;

        // Every triangle that sees the new vertex is replaced by three that reach it.
        for (int32_t j = static_cast<int32_t>(ws.triangles.size()) - 1; j >= 0; --j) {
            if (ws.triangles[j].present && above(p, ws.triangles[j], p[v], kAboveFraction * eps)) {
                extrude(ws, j, v);
                if (ws.broken) {
                    ws.clearTriangles();
                    return false;
                }
            }
        }

        // New triangles that face the wrong way or have no area are folded into their outer neighbour.
        for (int32_t j = static_cast<int32_t>(ws.triangles.size()) - 1; j >= 0; --j) {
            const HullTriangle& t = ws.triangles[j];
            if (!t.present) {
                continue;
            }
            // The triangles of this step stand at the end of the list and contain v, so the first
            // present one without it ends the search.
            if (!t.hasVertex(v)) {
                break;
            }
            const HullVec& a = p[t.v[0]];
            const HullVec& b = p[t.v[1]];
            const HullVec& c = p[t.v[2]];
            // The start tetrahedron's centre lies inside the hull, so a triangle that sees it
            // faces inward.
            if (above(p, t, centre, kAboveFraction * eps) ||
                magnitude(cross(b - a, c - b)) < eps * eps * kThinTriangleFraction) {
                HullTriangle* nb = triangleAt(ws, t.n[0]);
                if (nb == nullptr || nb->hasVertex(v)) {
                    ws.clearTriangles();
                    return false;
                }
                // Extruding the outer neighbour to v as well creates a partner for the bad
                // triangle, which cancels it; the rim of the fan moves out by one triangle.
                extrude(ws, nb->id, v);
                if (ws.broken) {
                    ws.clearTriangles();
                    return false;
                }
                // Starts over from the end of the list, since the triangles just added need the
                // same test.
                j = static_cast<int32_t>(ws.triangles.size());
            }
        }

        // Furthest points of the triangles made in this step.
        for (int32_t j = static_cast<int32_t>(ws.triangles.size()) - 1; j >= 0; --j) {
            HullTriangle& t = ws.triangles[j];
            if (!t.present) {
                continue;
            }
            // New triangles have no furthest point yet, so the first present one that has one ends
            // the pass. Older triangles marked -1 that come before it are measured again.
            if (t.furthest >= 0) {
                break;
            }
            measureRise(ws, p, t);
        }
        --budget;
    }
    return true;
}

// Keeps a pointer to p, not a copy. Below the minimum size points_ stays null and the index counts
// as empty.
void HullPointIndex::build(const std::vector<HullVec>& p) {
    points_ = nullptr;
    candidates_.clear();
    witnesses_.clear();
    if (p.size() < kIndexMinPoints) {
        return;
    }
    points_ = &p;
    candidates_.resize(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        candidates_[i] = static_cast<int32_t>(i);
    }
    copyCandidates();
}

// Keeps the coordinates in three flat arrays so that the scan in extreme() reads memory in order.
// Needed after each change of candidates_.
void HullPointIndex::copyCandidates() {
    const std::vector<HullVec>& p = *points_;
    x_.resize(candidates_.size());
    y_.resize(candidates_.size());
    z_.resize(candidates_.size());
    for (size_t k = 0; k < candidates_.size(); ++k) {
        const HullVec& v = p[candidates_[k]];
        x_[k] = v.x;
        y_[k] = v.y;
        z_[k] = v.z;
    }
}

// Drops points well inside the present triangles. Such a point cannot be the furthest in a
// direction as long as the hull's vertices take part in the search. If a check fails, the
// candidates stay as they were, which costs speed but not correctness.
void HullPointIndex::restrict(const std::vector<HullTriangle>& triangles) {
    if (points_ == nullptr) {
        return;
    }
    const std::vector<HullVec>& p = *points_;
    std::vector<HullPlane> planes;
    std::vector<int32_t> vertices;
    for (const HullTriangle& t : triangles) {
        if (t.present) {
            HullVec n = hullTriangleNormal(p[t.v[0]], p[t.v[1]], p[t.v[2]]);
            planes.push_back({n, -dot(n, p[t.v[0]])});
            vertices.insert(vertices.end(), t.v, t.v + 3);
        }
    }
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    if (planes.size() < 4) {
        return;
    }
    HullVec lo, hi;
    boxOf(p, lo, hi);
    const double size = magnitude(hi - lo);
    // Float distances err by a few units of the coordinates' magnitude, not of the cloud's size.
    const double reach = size + std::max(magnitude(lo), magnitude(hi));
    const double slack = kWitnessSlack * reach;
    // Only a convex surface facing out bounds a region inside its vertices' hull: every vertex behind every face.
    for (const HullPlane& q : planes) {
        for (int32_t v : vertices) {
            // Also gives up on a NaN distance, since the comparison is negated.
            if (!(q.distance(p[v]) <= slack)) {
                return;
            }
        }
    }
    // The larger of two limits. For a unit cube at the origin the size term gives about 0.00017
    // and wins; the same cube moved to (100, 100, 100) has a slack of about 0.0007, and the margin
    // becomes about 0.007.
    const float margin = static_cast<float>(std::max(kInsideMargin * size, kSlackToMargin * slack));
    std::vector<int32_t> kept;
    // Order is preserved, so the candidates remain ascending and ties still go to the lowest
    // index, as in the plain scan.
    for (int32_t i : candidates_) {
        bool inside = true;
        for (const HullPlane& q : planes) {
            if (!(q.distance(p[i]) < -margin)) {
                inside = false;
                break;
            }
        }
        if (!inside) {
            kept.push_back(i);
        }
    }
    candidates_ = std::move(kept);
    copyCandidates();
    // Vertices are added to the earlier ones rather than replacing them, because points dropped in
    // earlier rounds were judged against those.
    witnesses_.insert(witnesses_.end(), vertices.begin(), vertices.end());
    std::sort(witnesses_.begin(), witnesses_.end());
    witnesses_.erase(std::unique(witnesses_.begin(), witnesses_.end()), witnesses_.end());
}

// Gives the same answer as the plain scan over all points, from the candidates alone. Needs a
// built index, so callers test empty() first; allowed may be null when no point is excluded.
int32_t HullPointIndex::extreme(const HullVec& dir, const std::vector<uint8_t>* allowed) const {
    const std::vector<HullVec>& p = *points_;
    // Hull vertices are never excluded; should one be, the shortcut no longer holds.
    bool witnessLost = false;
    if (allowed != nullptr) {
        for (int32_t k : witnesses_) {
            witnessLost = witnessLost || (*allowed)[k] == kHullPointExcluded;
        }
    }
    // In no direction at all every point ties, and the first allowed one wins.
    const bool shortcut = !witnessLost && !isZero(dir);
    if (!shortcut) {
        // Goes back to the whole cloud, including points dropped by restrict(), as one of them may
        // now be the furthest.
        return allowed != nullptr ? extremePointAllowed(p, dir, *allowed) : extremePoint(p, dir);
    }
    int32_t m = -1;
    float best = 0.0f;
    const size_t n = candidates_.size();
    for (size_t k = 0; k < n; ++k) {
        // Same arithmetic as dot(), so the values compare exactly as in the plain scan.
        const float d = x_[k] * dir.x + y_[k] * dir.y + z_[k] * dir.z;
        // The height is tested first, so allowed is read just for points that would take the lead.
        // An excluded point leaves best untouched.
        if ((m < 0 || d > best) && (allowed == nullptr || (*allowed)[candidates_[k]] != kHullPointExcluded)) {
            best = d;
            m = candidates_[k];
        }
    }
    return m;
}

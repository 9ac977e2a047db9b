/*
 * Encloses a point cloud in a convex polyhedron with a limited number of faces. Planes taken from
 * a grown hull's triangles, plus bevels at its sharp edges, move out by the skin; a box is then
 * sliced by the plane that protrudes furthest for its spread, until none is worth a cut, the limit
 * is reached or a slice fails. A slice builds a new polyhedron and leaves its input alone, so the
 * crop can stop at the last good one. The negative side of a plane is the side kept. The workspace
 * carries triangles and point index into the plane step and the tolerance through the crop.
 */
#include "Asset/ms3d/HullCrop.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace {

constexpr float kSkinBoxFactor = 2.5f;        // the starting box reaches this many skin widths past the points
constexpr float kToleranceFraction = 0.001f;  // of the starting box's diagonal
constexpr float kCropThreshold = 0.01f;       // a plane must protrude by this share of its spread to be used

// Side bits of a vertex against the cutting plane.
constexpr uint8_t kOn = 0;
// kOn adds no bit, so OR-ing the sides of a facet's vertices tells whether it reaches under the
// plane, over it or both.
constexpr uint8_t kUnder = 1;
constexpr uint8_t kOver = 2;

// A vertex within the tolerance counts as on the plane and is kept where it is, which avoids a
// sliver edge between it and a new crossing point. With a tolerance of 0.01, distances of 0.02,
// 0.005 and -0.02 give over, on and under.
uint8_t sideOf(const HullPlane& q, const HullVec& v, float tolerance) {
    float d = q.distance(v);
    if (d > tolerance) {
        return kOver;
    }
    if (d < -tolerance) {
        return kUnder;
    }
    return kOn;
}

// One side of the future cap. from and to give the direction of the cap's half-edge, the reverse
// of the way halfEdge itself runs in its kept facet.
struct CutEdge {
    int32_t halfEdge = -1;
    int32_t from = -1;
    int32_t to = -1;
};

// The fixed tables one slice works in. Every insert is checked against its table, so a result too large for
// the byte-wide indices fails the slice instead of writing past the end.
struct SliceTables {
    // The output number of an input vertex, or -1 when it is cut away.
    std::array<int16_t, kSliceMaxVertices> keptNumber;
    std::array<uint8_t, kSliceMaxVertices> side;
    // The output index of what is left of an input half-edge, or -1. The second facet at an edge
    // finds its twin and the shared new vertex through this table.
    std::array<int16_t, kSliceMaxHalfEdges> image;
    std::array<PolyHalfEdge, kSliceMaxHalfEdges> edges;
    std::array<CutEdge, kSliceMaxHalfEdges> cuts;
    std::array<HullPlane, kSliceMaxFacets> facets;
    uint32_t edgeCount = 0;
    uint32_t cutCount = 0;
    uint32_t facetCount = 0;

    // Half-edges have to be emitted in loop order, since each one ends where the next of its facet
    // starts. The facet count is not raised here: the caller passes the number the facet will get
    // if it is kept. twin stays -1 until link() pairs the two.
    int32_t emit(int32_t vertex, uint32_t facet) {
        if (edgeCount >= edges.size() || vertex < 0 || vertex >= static_cast<int32_t>(kSliceMaxVertices) ||
            facet >= kSliceMaxFacets) {
            return -1;
        }
        PolyHalfEdge& e = edges[edgeCount];
        e.twin = -1;
        e.vertex = static_cast<uint8_t>(vertex);
        e.facet = static_cast<uint8_t>(facet);
        return static_cast<int32_t>(edgeCount++);
    }
    void link(int32_t a, int32_t b) {
        edges[a].twin = static_cast<int16_t>(b);
        edges[b].twin = static_cast<int16_t>(a);
    }
};

// The slice uses these numbers as table indices without further checks. A twin of -1 is refused
// too, because the slice looks across every edge.
bool inputFits(const ConvexPolyhedron& c) {
    if (c.vertices.size() > kSliceMaxVertices || c.edges.size() > kSliceMaxHalfEdges ||
        c.facets.size() > kSliceMaxVertices) {
        return false;
    }
    for (const PolyHalfEdge& e : c.edges) {
        if (e.vertex >= c.vertices.size() || e.facet >= c.facets.size() || e.twin < 0 ||
            static_cast<size_t>(e.twin) >= c.edges.size()) {
            return false;
        }
    }
    return true;
}

// End of the loop of half-edges of the facet that starts at index first.
size_t facetEnd(const std::vector<PolyHalfEdge>& edges, size_t first) {
    size_t end = first;
    while (end < edges.size() && edges[end].facet == edges[first].facet) {
        ++end;
    }
    return end;
}

}  // namespace

// The bits of a corner's index choose its coordinates: 4 for x, 2 for y, 1 for z, so corner 5 is
// (hi.x, lo.y, hi.z). The loops wind outward only while lo is below hi on each axis.
std::unique_ptr<ConvexPolyhedron> boxPolyhedron(const HullVec& lo, const HullVec& hi) {
    auto c = std::make_unique<ConvexPolyhedron>();
    for (int i = 0; i < 8; ++i) {
        c->vertices.push_back({i >= 4 ? hi.x : lo.x, (i & 2) != 0 ? hi.y : lo.y, (i & 1) != 0 ? hi.z : lo.z});
    }
    // The face at hi.x evaluates to x - hi.x: zero on the face, negative inside the box.
    c->facets = {{{-1, 0, 0}, lo.x}, {{1, 0, 0}, -hi.x}, {{0, -1, 0}, lo.y},
                 {{0, 1, 0}, -hi.y}, {{0, 0, -1}, lo.z}, {{0, 0, 1}, -hi.z}};
    const uint8_t loops[6][4] = {{0, 1, 3, 2}, {6, 7, 5, 4}, {0, 4, 5, 1}, {3, 7, 6, 2}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (uint8_t f = 0; f < 6; ++f) {
        for (uint8_t v : loops[f]) {
            PolyHalfEdge e;
            e.vertex = v;
            e.facet = f;
            c->edges.push_back(e);
        }
    }
    // Half-edge 4 * f + k starts at loops[f][k]. In the pair {5, 21}, 5 runs from corner 7 to 5 on
    // face 1 and 21 from corner 5 to 7 on face 5. The table depends on the order of the loops, so
    // the two must change together.
    const int16_t twins[12][2] = {{0, 11}, {1, 23}, {2, 15}, {3, 16},  {4, 13},  {5, 21},
                                  {6, 9},  {7, 18}, {8, 19}, {10, 20}, {12, 22}, {14, 17}};
    for (const auto& t : twins) {
        c->edges[t[0]].twin = t[1];
        c->edges[t[1]].twin = t[0];
    }
    return c;
}

bool intersectThreePlanes(const HullPlane& a, const HullPlane& b, const HullPlane& c, HullVec& point) {
    // Cramer's rule through the cofactors of the matrix whose columns are the normals.
    HullVec bc = cross(b.normal, c.normal);
    HullVec ca = cross(c.normal, a.normal);
    HullVec ab = cross(a.normal, b.normal);
    float det = dot(a.normal, bc);
    if (det == 0.0f || !std::isfinite(det)) {
        return false;
    }
    // Solves dot(normal, x) = -offset for the three planes. For x = 1, y = 2, z = 3 the offsets
    // are -1, -2, -3 and the determinant is 1, so the sum (-1, -2, -3) is negated to (1, 2, 3).
    point = (bc * a.offset + ca * b.offset + ab * c.offset) * (-1.0f / det);
    // A tiny determinant passes the test above but can still push the point out of float range.
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// Walks each facet's loop once and sorts its edges by the sides of their two ends: kept edges are
// copied, crossing edges are shortened to a new vertex, and a facet that is cut gets one extra
// half-edge along the plane. Those extra half-edges are then chained into the cap. With no vertex
// over the plane the result equals the input in shape and no cap is added.
std::unique_ptr<ConvexPolyhedron> slicePolyhedron(const ConvexPolyhedron& c, const HullPlane& q, float tolerance) {
    if (!inputFits(c)) {
        return nullptr;
    }
    SliceTables tables;
    SliceTables* t = &tables;
    const size_t vertexCount = c.vertices.size();
    int32_t keptCount = 0;
    for (size_t i = 0; i < vertexCount; ++i) {
        t->side[i] = sideOf(q, c.vertices[i], tolerance);
        // Kept vertices are renumbered without gaps in input order; the copy at the end walks them
        // in the same order, so the numbers match.
        t->keptNumber[i] = t->side[i] == kOver ? int16_t(-1) : static_cast<int16_t>(keptCount++);
    }
    std::vector<HullVec> created;
    // The crossing point comes from the two facets' planes and the cutting plane rather than from
    // the edge's end points, so rounding in earlier vertices is not carried on. New vertices are
    // numbered after the kept ones.
    auto createVertex = [&](const PolyHalfEdge& h, const PolyHalfEdge& g) -> int32_t {
        HullVec x;
        if (keptCount + created.size() >= kSliceMaxVertices ||
            !intersectThreePlanes(c.facets[h.facet], c.facets[g.facet], q, x)) {
            return -1;
        }
        created.push_back(x);
        return keptCount + static_cast<int32_t>(created.size()) - 1;
    };
    t->image.fill(-1);

    for (size_t first = 0; first < c.edges.size();) {
        const size_t end = facetEnd(c.edges, first);
        // The number this facet gets if it is kept. A facet without a vertex under the plane emits
        // nothing, so the next one can reuse the number.
        const uint32_t newFacet = t->facetCount;
        uint8_t mask = 0;
        // vout is where the loop leaves the kept part, vin where it comes back, and cut the
        // half-edge that bridges them from vout to vin.
        int32_t vin = -1, vout = -1, cut = -1;
        for (size_t e = first; e < end; ++e) {
            const PolyHalfEdge& h = c.edges[e];
            const size_t next = e + 1 < end ? e + 1 : first;
            const size_t g = static_cast<size_t>(h.twin);
            const uint8_t sa = t->side[h.vertex];
            const uint8_t sb = t->side[c.edges[next].vertex];
            const int32_t ka = t->keptNumber[h.vertex];
            const int32_t kb = t->keptNumber[c.edges[next].vertex];
            mask |= sa;
            if (sa == kOver && sb == kOver) {
                continue;
            }
            if ((sa == kUnder && sb != kOver) || (sb == kUnder && sa == kOn)) {
                // Both ends kept, at least one strictly under: the edge survives as it is.
                int32_t img = t->emit(ka, newFacet);
                if (img < 0) {
                    return nullptr;
                }
                t->image[e] = static_cast<int16_t>(img);
                // Of two twins, the one with the higher index does the linking, because by then
                // both images exist. A missing image means that the two facets disagree about the
                // edge.
                if (g < e) {
                    if (t->image[g] < 0) {
                        return nullptr;
                    }
                    t->link(img, t->image[g]);
                }
            } else if (sa == kOn && sb == kOn) {
                // An edge lying in the cutting plane bounds the cap only when the facet goes on under it.
                const size_t after = next + 1 < end ? next + 1 : first;
                // Looks at the vertex after the edge: if it is under, this facet continues into
                // the kept part and the edge becomes its border with the cap.
                if (t->side[c.edges[after].vertex] == kUnder) {
                    cut = t->emit(ka, newFacet);
                    if (cut < 0) {
                        return nullptr;
                    }
                    vout = ka;
                    vin = kb;
                }
            } else if (sa == kUnder && sb == kOver) {
                int32_t img = t->emit(ka, newFacet);
                if (img < 0) {
                    return nullptr;
                }
                t->image[e] = static_cast<int16_t>(img);
                if (g < e) {
                    if (t->image[g] < 0) {
                        return nullptr;
                    }
                    t->link(img, t->image[g]);
                    // The twin came in from over to under, so its image starts at the vertex
                    // created on this edge. Reusing it keeps one vertex per crossing.
                    vout = t->edges[t->image[g]].vertex;
                } else {
                    vout = createVertex(h, c.edges[g]);
                    if (vout < 0) {
                        return nullptr;
                    }
                }
                // Must directly follow the shortened edge: the twin's facet later reads the
                // crossing vertex as the start of the half-edge after the image.
                cut = t->emit(vout, newFacet);
                if (cut < 0) {
                    return nullptr;
                }
            } else if (sa == kOn && sb == kOver) {
                vout = ka;
                // The vertices under the plane may come later in the loop, so the mask is
                // completed by looking ahead. A facet that merely touches the plane with this
                // vertex gets no cut edge and is dropped.
                for (size_t k = first; (mask & kUnder) == 0 && k < end; ++k) {
                    mask |= t->side[c.edges[k].vertex];
                }
                if ((mask & kUnder) != 0) {
                    cut = t->emit(vout, newFacet);
                    if (cut < 0) {
                        return nullptr;
                    }
                }
            } else if (sa == kOver && sb == kUnder) {
                if (vin != -1) {
                    return nullptr;  // a second entry into the kept part within one facet
                }
                // The lower-numbered twin creates the crossing vertex and the other one looks it
                // up.
                if (e < g) {
                    vin = createVertex(h, c.edges[g]);
                    if (vin < 0) {
                        return nullptr;
                    }
                } else {
                    const int32_t m = t->image[g];
                    // The image ends at the crossing vertex, which is where the half-edge after it
                    // starts. That holds only inside one facet, hence the comparison of facet
                    // numbers.
                    if (m < 0 || static_cast<uint32_t>(m) + 1 >= t->edgeCount ||
                        t->edges[m].facet != t->edges[m + 1].facet) {
                        return nullptr;
                    }
                    vin = t->edges[m + 1].vertex;
                }
                int32_t img = t->emit(vin, newFacet);
                if (img < 0) {
                    return nullptr;
                }
                t->image[e] = static_cast<int16_t>(img);
                if (g < e) {
                    t->link(img, t->image[g]);
                }
            } else if (sa == kOver && sb == kOn) {
                // Nothing is emitted here: the half-edge that starts at this kept vertex is
                // handled in the next turn.
                vin = kb;
            }
        }
        if ((mask & kUnder) != 0) {
            if (t->facetCount >= kSliceMaxFacets - 1) {
                return nullptr;  // no room left for the cap
            }
            t->facets[t->facetCount++] = c.facets[c.edges[first].facet];
            // vout stays -1 for a facet that lies wholly on the kept side. Once it is set, the way
            // back and the bridging half-edge must exist too, or the cap could not be closed.
            if (vout >= 0) {
                if (vin < 0 || cut < 0 || t->cutCount >= t->cuts.size()) {
                    return nullptr;
                }
                t->cuts[t->cutCount++] = {cut, vin, vout};
            }
        }
        first = end;
    }

    // The cap: the cut edges chained into one loop.
    if (t->cutCount > 0) {
        // The test in the facet loop stops at 127 kept facets, so slot 127 is still free here.
        // Being last, the cap also keeps the facets in ascending order.
        t->facets[t->facetCount++] = q;
        // Sorts the cuts so that each starts where the one before ends. From 0-1, 2-3, 1-2, 3-0,
        // the first ends at 1, so the third is swapped into second place, giving 0-1, 1-2, 2-3,
        // 3-0; the last one ends at 0 and closes the loop.
        for (uint32_t i = 0; i + 1 < t->cutCount; ++i) {
            if (t->cuts[i].to == t->cuts[i + 1].from) {
                continue;
            }
            uint32_t j = i + 2;
            while (j < t->cutCount && t->cuts[j].from != t->cuts[i].to) {
                ++j;
            }
            if (j >= t->cutCount) {
                return nullptr;
            }
            std::swap(t->cuts[i + 1], t->cuts[j]);
        }
        if (t->cuts[t->cutCount - 1].to != t->cuts[0].from) {
            return nullptr;
        }
        const uint32_t capFacet = t->facetCount - 1;
        for (uint32_t i = 0; i < t->cutCount; ++i) {
            int32_t e = t->emit(t->cuts[i].from, capFacet);
            if (e < 0) {
                return nullptr;
            }
            // The cap's half-edge runs from vin to vout and its partner from vout to vin, as twins
            // must.
            t->link(e, t->cuts[i].halfEdge);
        }
    }

    auto out = std::make_unique<ConvexPolyhedron>();
    out->vertices.reserve(keptCount + created.size());
    for (size_t i = 0; i < vertexCount; ++i) {
        if (t->keptNumber[i] >= 0) {
            out->vertices.push_back(c.vertices[i]);
        }
    }
    out->vertices.insert(out->vertices.end(), created.begin(), created.end());
    out->edges.assign(t->edges.begin(), t->edges.begin() + t->edgeCount);
    out->facets.assign(t->facets.begin(), t->facets.begin() + t->facetCount);
    return out;
}

// Checks index ranges, then that the vertices of each facet lie on its plane within the tolerance,
// and that each three successive vertices turn the way the plane's normal points. A flipped or
// folded facet fails the last test.
bool polyhedronIsSound(const ConvexPolyhedron& c, float tolerance) {
    const size_t n = c.edges.size();
    for (const PolyHalfEdge& e : c.edges) {
        // Only -1 means unknown: with more than 256 half-edges every twin index up to 511 is a real one.
        if (e.twin < 0 || static_cast<size_t>(e.twin) >= n || e.vertex >= c.vertices.size() ||
            e.facet >= c.facets.size()) {
            return false;
        }
    }
    for (size_t first = 0; first < n;) {
        const size_t end = facetEnd(c.edges, first);
        const size_t len = end - first;
        for (size_t i = first; i < end; ++i) {
            const HullPlane& plane = c.facets[c.edges[i].facet];
            const HullVec& v0 = c.vertices[c.edges[i].vertex];
            float d = plane.distance(v0);
            if (d > tolerance || d < -tolerance || !std::isfinite(d)) {
                return false;
            }
            const size_t i1 = first + (i - first + 1) % len;
            const size_t i2 = first + (i - first + 2) % len;
            // Loops of one or two half-edges have no corner to test.
            if (i2 == i) {
                continue;
            }
            HullVec tn = hullTriangleNormal(v0, c.vertices[c.edges[i1].vertex], c.vertices[c.edges[i2].vertex]);
            // Written as a negation so that a NaN normal fails as well.
            if (!(dot(tn, plane.normal) > 0.0f)) {
                return false;
            }
        }
        first = end;
    }
    return true;
}

// Scores a plane by the part of the polyhedron's spread that sticks out over it. Vertices from -3
// to 1 give 1 / 4 = 0.25. Returns the index of the best plane, or -1 when its score does not
// exceed the threshold.
int32_t pickCropPlane(const std::vector<HullPlane>& planes, const ConvexPolyhedron& c, float threshold,
                      float tolerance) {
    const float parallel = hullNearlyParallelCosine();
    int32_t best = -1;
    float bestScore = 0.0f;
    for (size_t i = 0; i < planes.size(); ++i) {
        const HullPlane& q = planes[i];
        float dmax = 0.0f, dmin = 0.0f;
        for (const HullVec& v : c.vertices) {
            float d = q.distance(v);
            dmax = std::max(dmax, d);
            dmin = std::min(dmin, d);
        }
        float dr = dmax - dmin;
        // Avoids dividing by a spread near zero; the score is then dmax itself, which is below the
        // tolerance.
        if (dr < tolerance) {
            dr = 1.0f;
        }
        float score = dmax / dr;
        // The facet scan below costs more, so only a plane that would take the lead gets that far.
        // On a tie the earlier plane stays.
        if (!(score > bestScore)) {
            continue;
        }
        // A plane already used, or one that would shave a facet it nearly matches, is not worth a cut.
        for (size_t first = 0; first < c.edges.size() && score > 0.0f;) {
            const size_t end = facetEnd(c.edges, first);
            const HullPlane& f = c.facets[c.edges[first].facet];
            // A slice stores its plane unchanged as the cap's facet, so exact equality recognises
            // a plane used before.
            if (f == q) {
                score = 0.0f;
            } else if (dot(f.normal, q.normal) > parallel) {
                for (size_t k = first; k < end; ++k) {
                    if (q.distance(c.vertices[c.edges[k].vertex]) < 0.0f) {
                        score = 0.0f;
                        break;
                    }
                }
            }
            first = end;
        }
        if (score > bestScore) {
            best = static_cast<int32_t>(i);
            bestScore = score;
        }
    }
    return bestScore > threshold ? best : -1;
}

bool hullPlanesWithBevels(HullWorkspace& ws, const std::vector<HullVec>& p, uint32_t vertexLimit,
                          std::vector<HullPlane>& planes, float bevelAngleDegrees) {
    planes.clear();
    if (!growHull(ws, p, vertexLimit)) {
        ws.clearTriangles();
        return false;
    }
    const float bevelCos = std::cos(bevelAngleDegrees * kHullDegreesToRadians);
    const float parallel = hullNearlyParallelCosine();
    auto& tris = ws.triangles;

    // Bevels at edges sharper than the bevel angle, each edge once.
    std::vector<HullPlane> bevels;
    for (const HullTriangle& t : tris) {
        if (!t.present) {
            continue;
        }
        const HullVec nt = ws.normalOf(t, p);
        for (int k = 0; k < 3; ++k) {
            const int32_t sId = t.n[k];
            if (sId < 0 || static_cast<size_t>(sId) >= tris.size() || !tris[sId].present) {
                ws.clearTriangles();
                return false;
            }
            // Both triangles at an edge would find it; the one with the lower id handles it.
            if (sId < t.id) {
                continue;
            }
            const HullVec ns = ws.normalOf(tris[sId], p);
            // A smaller cosine means a larger angle between the normals. At 120 degrees the limit
            // is -0.5, so a bevel appears where the faces meet at less than 60 degrees inside the
            // hull.
            if (dot(ns, nt) >= bevelCos) {
                continue;
            }
            const HullVec e = p[t.v[(k + 2) % 3]] - p[t.v[(k + 1) % 3]];
            // The two products point out of the two triangles across their shared edge, so the sum
            // works even for a flat sheet. With normals +z and -z and an edge along +x both
            // products are -y, whereas the sum of the normals would vanish.
            HullVec n = isZero(e) ? ns + nt : cross(ns, e) + cross(e, nt);
            if (isZero(n)) {
                ws.clearTriangles();
                return false;
            }
            n = normalizeHullVec(n);
            // The plane goes through the cloud's furthest point along n, so the bevel cuts off no
            // point.
            const int32_t top = ws.index.empty() ? extremePoint(p, n) : ws.index.extreme(n, nullptr);
            bevels.push_back({n, -dot(n, p[top])});
        }
    }

    // Of nearly parallel triangles only the larger one gives a plane.
    auto area2 = [&](const HullTriangle& t) {
        HullVec cp = cross(p[t.v[1]] - p[t.v[0]], p[t.v[2]] - p[t.v[1]]);
        return dot(cp, cp);
    };
    // Must come after the bevels: they follow neighbour links and fail on a triangle marked
    // absent, which is what this pass does to the smaller ones.
    for (size_t i = 0; i < tris.size(); ++i) {
        if (!tris[i].present) {
            continue;
        }
        const HullVec ni = ws.normalOf(tris[i], p);
        for (size_t j = i + 1; j < tris.size() && tris[i].present; ++j) {
            if (!tris[j].present || !(dot(ni, ws.normalOf(tris[j], p)) > parallel)) {
                continue;
            }
            if (area2(tris[j]) > area2(tris[i])) {
                tris[i].present = false;
            } else {
                tris[j].present = false;
            }
        }
    }
    for (const HullTriangle& t : tris) {
        if (t.present) {
            const HullVec nt = ws.normalOf(t, p);
            planes.push_back({nt, -dot(nt, p[t.v[0]])});
        }
    }
    for (const HullPlane& b : bevels) {
        // planes grows during this loop, so a bevel is compared with the bevels accepted before it
        // too.
        bool taken = std::any_of(planes.begin(), planes.end(),
                                 [&](const HullPlane& q) { return dot(q.normal, b.normal) > parallel; });
        if (!taken) {
            planes.push_back(b);
        }
    }
    ws.clearTriangles();
    return true;
}

bool cropBoxByPlanes(HullWorkspace& ws, std::vector<HullPlane> planes, const std::vector<HullVec>& p,
                     uint32_t maxPlanes, float skin, HullCropOutput& out) {
    if (p.size() < 4) {
        return false;
    }
    // Each pass makes at most one cut, so the result has at most six faces more than this.
    const size_t cuts = std::min<size_t>(maxPlanes, planes.size());
    HullVec lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const HullVec& v : p) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    const float diagonal = magnitude(hi - lo);
    const HullVec grow{kSkinBoxFactor * skin, kSkinBoxFactor * skin, kSkinBoxFactor * skin};
    lo = lo - grow;
    hi = hi + grow;
    for (HullPlane& q : planes) {
        // Moves the plane outward by the skin; planes is a copy, so the caller's offsets stay as
        // they were.
        q.offset -= skin;
    }
    ws.planeTolerance = magnitude(hi - lo) * kToleranceFraction;

    // A side that a plane will cut anyway starts further out, so the cut makes a clean facet.
    const float parallel = hullNearlyParallelCosine();
    const HullVec dirs[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    float* sides[6] = {&lo.x, &hi.x, &lo.y, &hi.y, &lo.z, &hi.z};
    for (int s = 0; s < 6; ++s) {
        // Without the extra distance, a slightly tilted plane could have corners of that side
        // under it, and pickCropPlane would refuse it. For a unit cube and a skin of 0.1, hi.x
        // goes from 1.25 to about 2.12 while the plane stands at 1.1.
        bool matched = std::any_of(planes.begin(), planes.end(),
                                   [&](const HullPlane& q) { return dot(q.normal, dirs[s]) > parallel; });
        if (matched) {
            *sides[s] += (s % 2 == 0 ? -0.5f : 0.5f) * diagonal;
        }
    }

    std::unique_ptr<ConvexPolyhedron> c = boxPolyhedron(lo, hi);
    for (size_t i = 0; i < cuts; ++i) {
        int32_t k = pickCropPlane(planes, *c, kCropThreshold, ws.planeTolerance);
        if (k < 0) {
            break;
        }
        std::unique_ptr<ConvexPolyhedron> next = slicePolyhedron(*c, planes[k], ws.planeTolerance);
        // A failed or unsound slice ends the cropping with the polyhedron as it was before that
        // cut, and the call still succeeds.
        if (next == nullptr || !polyhedronIsSound(*next, ws.planeTolerance)) {
            break;
        }
        c = std::move(next);
    }

    out.faces.clear();
    // One total, one count per face and one index per half-edge; an uncut box gives 1 + 6 + 24 =
    // 31 entries and starts 6, 4, 0, 1, 3, 2.
    out.faces.reserve(1 + c->facets.size() + c->edges.size());
    out.faces.push_back(0);
    for (size_t first = 0; first < c->edges.size();) {
        const size_t end = facetEnd(c->edges, first);
        out.faces.push_back(static_cast<int32_t>(end - first));
        for (size_t k = first; k < end; ++k) {
            out.faces.push_back(c->edges[k].vertex);
        }
        ++out.faces[0];
        first = end;
    }
    out.vertices = std::move(c->vertices);
    return true;
}

bool cropHull(HullWorkspace& ws, const std::vector<HullVec>& p, uint32_t maxPlanes, float bevelAngleDegrees, float skin,
              uint32_t vertexLimit, HullCropOutput& out) {
    if (p.empty()) {
        return false;
    }
    std::vector<HullPlane> planes;
    if (!hullPlanesWithBevels(ws, p, vertexLimit, planes, bevelAngleDegrees)) {
        return false;
    }
    return cropBoxByPlanes(ws, std::move(planes), p, maxPlanes, skin, out);
}

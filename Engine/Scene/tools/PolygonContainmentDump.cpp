// Prints polygon triggers and the trigger's answer for random points, for a
// check against another implementation: a line "poly x z x z ..." per
// polygon, then "pt x z inside" per point (inside 1 or 0).
//
// usage: PolygonContainmentDump <points per polygon>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Scene/TriggerPoly.h"

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::mt19937 random(20261231u);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    // A convex square, a concave arrow, a star with vertices on shared rows, and a random simple polygon (a
    // star-shaped one: points sorted by angle about the origin).
    std::vector<std::vector<Point3D>> polygons = {
        {{-8, 0, -8}, {8, 0, -8}, {8, 0, 8}, {-8, 0, 8}},
        {{-10, 0, -4}, {0, 0, -4}, {0, 0, -10}, {10, 0, 0}, {0, 0, 10}, {0, 0, 4}, {-10, 0, 4}},
        {{0, 0, -12},
         {3, 0, -3},
         {12, 0, -3},
         {5, 0, 2},
         {8, 0, 11},
         {0, 0, 5},
         {-8, 0, 11},
         {-5, 0, 2},
         {-12, 0, -3},
         {-3, 0, -3}},
    };
    std::vector<Point3D> star;
    std::uniform_real_distribution<float> radius(4.0f, 18.0f);
    for (int i = 0; i < 17; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 17.0f;
        const float r = radius(random);
        star.push_back(Point3D(r * std::cos(a), 0.0f, r * std::sin(a)));
    }
    polygons.push_back(star);
    for (const std::vector<Point3D>& points : polygons) {
        TriggerPoly trigger(points);
        std::printf("poly");
        for (const Point3D& p : points) std::printf(" %.9g %.9g", p.x, p.z);
        std::printf("\n");
        for (int i = 0; i < count; ++i) {
            const Point3D at(coordinate(random), 0.0f, coordinate(random));
            std::printf("pt %.9g %.9g %d\n", at.x, at.z, trigger.crossingsTest(at) ? 1 : 0);
        }
    }
    return 0;
}

// Bounding-volume tree over triangles, for ray casts against meshes, instances
// and scenes and for the static-lighting baker's occlusion queries. Leaves keep
// each triangle in a form the ray test needs no set-up for. Every walk is
// iterative: a tree grown one triangle at a time may be as deep as it is long.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Intersection.h"
#include "Kernel/Point3D.h"

class AbstractPrimitives;

struct IndexedTriangle {
    Point3D p0;
    Point3D p1;
    Point3D p2;
    int32_t index = 0;
};

struct RayTriangle {
    Point3D origin;
    Point3D edge1;
    Point3D edge2;
    // edge1 x edge2, unnormalised.
    Point3D normal;
    int32_t index = 0;

    static RayTriangle fromIndexed(const IndexedTriangle& t);
    IndexedTriangle toIndexed() const;
    // Both windings count; edges, corners and a triangle through the origin hit.
    bool hitsTriangle(const Ray& ray) const;
    bool intersectTriangle(const Ray& ray, Point3D& hit) const;
};

class M3DBoundNodeTriangleClass {
public:
    explicit M3DBoundNodeTriangleClass(M3DBoundNodeTriangleClass* parent);
    ~M3DBoundNodeTriangleClass();
    M3DBoundNodeTriangleClass(const M3DBoundNodeTriangleClass&) = delete;
    M3DBoundNodeTriangleClass& operator=(const M3DBoundNodeTriangleClass&) = delete;

    // Bulk build on an empty node. With two or more triangles the container
    // is emptied and its storage released; with fewer it is left as it was.
    void addContentContainer(std::vector<IndexedTriangle>& triangles);
    void addContent(const IndexedTriangle& triangle);
    void getContent(std::vector<IndexedTriangle>& out) const;

    bool raycast(const Ray& ray) const;
    bool raycast(const Ray& ray, Point3D& hit, Point3D& normal) const;
    bool raycast(const Ray& ray, Point3D& hit, Point3D& normal, int32_t& index) const;
    bool raycastNoBackFace(const Ray& ray) const;
    bool raycastReverse(const Ray& ray, const M3DBoundNodeTriangleClass* from) const;
    bool raycastReverse(const Ray& ray, Point3D& hit, Point3D& normal, const M3DBoundNodeTriangleClass* from) const;

    // Squared distance to the nearest leaf triangle's box; FLT_MAX with the
    // index untouched on an empty tree.
    float getNearestTriangle(const Point3D& point, int32_t& index) const;
    const M3DBoundNodeTriangleClass* getLeaf(const Point3D& point, int& depth) const;

    void addEpsilon(float amount);
    float getVolumeSum() const;
    int getDepth() const;
    bool isEmpty() const { return triangle_ == nullptr && left_ == nullptr; }
    const AABB& getBound() const { return bound_; }
    const M3DBoundNodeTriangleClass* getLeft() const { return left_; }
    const M3DBoundNodeTriangleClass* getRight() const { return right_; }
    const M3DBoundNodeTriangleClass* getParent() const { return parent_; }
    const RayTriangle* getTriangle() const { return triangle_; }

    void debugDraw(AbstractPrimitives* primitives, int levels) const;

private:
    bool isLeaf() const { return triangle_ != nullptr; }
    bool hasChildren() const { return left_ != nullptr; }
    bool closestHit(const Ray& ray, Point3D& hit, Point3D& normal, int32_t& index) const;
    void makeLeaf(const IndexedTriangle& triangle);

    RayTriangle* triangle_ = nullptr;
    M3DBoundNodeTriangleClass* left_ = nullptr;
    M3DBoundNodeTriangleClass* right_ = nullptr;
    AABB bound_;
    M3DBoundNodeTriangleClass* parent_ = nullptr;
};

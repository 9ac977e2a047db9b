// Points are kept as float lists of 2, 3 or 4 elements in component order.
#include "FileIO/Settings.h"
#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"

namespace {

// The first n floats of a list holding at least n.
bool firstFloats(const Settings& s, const std::string& key, size_t n, float* out) {
    auto it = s.getFloatContainerMap().find(key);
    // A longer list passes and its extra elements are ignored: (1,2,3) read with n = 2 gives 1 and
    // 2. A missing key or a shorter list returns false before out is written.
    if (it == s.getFloatContainerMap().end() || it->second.size() < n) return false;
    for (size_t i = 0; i < n; ++i) out[i] = it->second[i];
    return true;
}

}  // namespace

void Settings::set(const std::string& key, const Point4D& value) {
    floatContainers_[key] = std::vector<float>{value.x, value.y, value.z, value.w};
}

void Settings::set(const std::string& key, const Point3D& value) {
    // The whole list is replaced, so a Point3D stored over a Point4D leaves three floats, and a
    // Point4D read of that key then fails.
    floatContainers_[key] = std::vector<float>{value.x, value.y, value.z};
}

bool Settings::get(const std::string& key, Point4D& out) const {
    float v[4];
    if (!firstFloats(*this, key, 4, v)) return false;
    out = Point4D(v[0], v[1], v[2], v[3]);
    return true;
}

bool Settings::get(const std::string& key, Point3D& out) const {
    float v[3];
    if (!firstFloats(*this, key, 3, v)) return false;
    out = Point3D(v[0], v[1], v[2]);
    return true;
}

bool Settings::get(const std::string& key, Point2D& out) const {
    float v[2];
    if (!firstFloats(*this, key, 2, v)) return false;
    out = Point2D(v[0], v[1]);
    return true;
}

Point4D Settings::getPoint4D(const std::string& key, const Point4D& defaultValue) const {
    // The get below writes v only on success, so its result can be ignored and a missing or short
    // list yields the default.
    Point4D v = defaultValue;
    get(key, v);
    return v;
}

Point3D Settings::getPoint3D(const std::string& key, const Point3D& defaultValue) const {
    Point3D v = defaultValue;
    get(key, v);
    return v;
}

Point2D Settings::getPoint2D(const std::string& key, const Point2D& defaultValue) const {
    Point2D v = defaultValue;
    get(key, v);
    return v;
}

bool Settings::getIndexedPoint4D(const std::string& name, int i, Point4D& out) const {
    // False when the list under the indexed key is missing or has fewer than four floats; out then
    // keeps its value.
    return get(indexedKey(name, i), out);
}

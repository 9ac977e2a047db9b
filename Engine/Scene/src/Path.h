// A named path of control points through the world, each with a time and a
// string id, with optional user bytes per point and for the whole path. Once
// baked for a path type it answers arc-length questions: the position and
// direction at a way (distance along the path), the way nearest to a world
// position, and positions at the times the control points carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"

class AbstractPrimitives;

class Path : public Referenced {
public:
    enum PathType : int32_t {
        PATH_TYPE_LINEAR = 0,  // straight segments between control points
        PATH_TYPE_SPLINE = 1,  // uniform Catmull-Rom spline through the control points
    };

    Path();
    Path(const Path& other);
    Path& operator=(const Path&) = delete;
    ~Path() override;

    // Control points; indices are the caller's to keep inside the path.
    void addControlPoint(const Point3D& point, const float& time, std::string stringId);
    void setControlPoint3D(int index, const Point3D& point);
    void setControlTime(int index, float time);
    const Point3D& getControlPoint(int index) const { return control_points_[static_cast<size_t>(index)]; }
    float getControlTime(int index) const { return control_times_[static_cast<size_t>(index)]; }
    const std::string& getStringId(int index) const { return string_ids_[static_cast<size_t>(index)]; }
    int getNumControlPoints() const { return static_cast<int>(control_points_.size()); }
    float getOverallTime() const { return control_times_.empty() ? 0.0f : control_times_.back(); }
    // Frees the user data and empties every list; type and name stay.
    void clear();
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    bool isDirty() const { return dirty_; }
    PathType getType() const { return type_; }

    // User data. The path owns the buffers it holds (array new); a buffer that
    // is replaced is freed, so none is lost.
    void addUserData(char* buffer);
    char* getUserData() const { return user_data_; }
    void setUserDataSize(int size) { user_data_size_ = size; }
    int getUserDataSize() const { return user_data_size_; }
    void addPointUserData(int index, char* buffer);
    char* getPointUserData(int index) const;
    void setPointUserDataSize(int size) { point_user_data_size_ = size; }
    int getPointUserDataSize() const { return point_user_data_size_; }
    void clearAllUserData(bool free);

    // Baking and lengths.
    void bake(PathType type);
    float calculateLengthOfSegement(int index) const;
    static int getNumSubSegmentsFromType(PathType type);
    float getLength() const { return length_; }
    float getFullPathLength() const { return length_; }
    float getLengthOfSegment(int index) const { return segment_lengths_[static_cast<size_t>(index)]; }

    // Evaluation. On a path without control points the way and time queries
    // answer the origin (or way 0), so no caller reads past an empty list.
    Point3D getPositionInSegment(int index, float t) const;
    Point3D getPositionFromWayInSegment(int index, float way) const;
    Point3D getPositionFromWayPercentageInSegment(int index, float percentage) const;
    bool getWayAndIndexOfSegmentAtAbsoluteWay(float way, float& wayInSegment, unsigned& segment) const;
    Point3D getPositionAtAbsoluteWay(float way) const;
    Point3D getPathDirectionAtAbsoluteWay(float way) const;
    float getAbsoluteWayFromIndexAndSegmentPercentage(unsigned index, float percentage) const;
    int getNearestSegmentIndex(const Point3D& p, int from, int to) const;
    Point3D getClosestPointOnSegment(int index, const Point3D& p, Point3D& direction) const;
    float getWayToNearestPointOnSegmentToPoint(int index, const Point3D& p) const;
    Point3D getClosestPointOnSpline(Point3D p, float wayHint, Point3D& direction) const;
    float getAbsoluteWayFromPoint3D(Point3D p, float wayHint, float unused) const;
    Point3D getPointAtTime(float u) const;
    Point3D getPointAtAbsoluteTime(float time) const;
    Point3D getPointAtAbsoluteTimeFadeVelocity(float time) const;
    float getWayFromAbsoluteTime(float time) const;
    // At or past the last control time the last segment is answered, so the
    // caller always interpolates inside the path.
    int getFirstIndexFromAbsoluteTime(float time, float& wayBefore) const;

    // Spheres on the control points, a fixed tick on each but the first, and
    // the curve in 7,000 steps.
    void drawDebug(AbstractPrimitives* primitives) const;

private:
    Point3D sample(int index, int step, float h) const { return getPositionInSegment(index, float(step) * h); }
    int nearestControlPoint(const Point3D& p) const;
    float sumOfSegments(int count) const;

    bool dirty_ = false;
    PathType type_ = PATH_TYPE_SPLINE;
    std::vector<Point3D> control_points_;
    std::vector<float> control_times_;
    std::vector<std::string> string_ids_;
    int32_t user_data_size_ = 0;
    char* user_data_ = nullptr;
    int32_t point_user_data_size_ = 0;
    std::vector<char*> point_user_data_;
    std::vector<float> segment_lengths_;
    float length_ = 0.0f;
    std::string name_;
};

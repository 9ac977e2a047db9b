// One camera flight: the named node list the spline-follow camera plays (eye,
// look-at target, speed, roll, field of view and whether each segment of the
// eye and of the target bends), with a speed factor, a play order and the HUD
// movie shown while it plays. Stored as a "CAM_FOLLOW" record, big-endian.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"

class ByteReader;
class ByteWriter;

class CamSplineFollowData : public Referenced {
public:
    static constexpr const char* kTypeName = "CAM_FOLLOW";
    static constexpr int kVersion = 2;
    // A node takes at least this many bytes (two points, three floats, two
    // flags): counts the remaining bytes cannot hold are refused.
    static constexpr unsigned kNodeBytes = 2 * 12 + 3 * 4 + 2;
    // More nodes than any flight needs: such a count is damage, not data.
    static constexpr int kMaxNodes = 65536;

    CamSplineFollowData() = default;
    // A copy goes through the record, as a flight read from a file would.
    CamSplineFollowData(const CamSplineFollowData& other);
    CamSplineFollowData& operator=(const CamSplineFollowData& other) = default;

    bool serialize(ByteWriter& writer) const;
    // False, logged, for another type, a bad byte-order word, a negative
    // version, a count the bytes cannot hold or a value cut off; the flight
    // is then left as it was.
    bool deserialize(ByteReader& reader);

    int nodeCount() const { return static_cast<int>(positions_.size()); }
    // The HUD movie's path below "media:/"; empty, logged, for a name that
    // would leave that storage.
    std::string getHudMoviePath() const;

    std::string name_ = "UNDEFINED";
    int order_ = 0;
    std::string hud_movie_;
    std::string hud_call_;
    float speed_factor_ = 1.0f;
    std::vector<Point3D> positions_;
    std::vector<Point3D> targets_;
    std::vector<float> velocities_;
    std::vector<float> rolls_;
    std::vector<float> fovs_;
    std::vector<bool> position_curve_flags_;
    std::vector<bool> target_curve_flags_;

private:
    bool onDeserializeV0(ByteReader& reader);
    bool onDeserializeVX(ByteReader& reader, int version);
};

/*
 * Converts one path entry between memory, XML and a binary record. Both readers replace the
 * control points instead of adding to them. The binary reader checks the header, gathers the whole
 * body in locals and only then changes the element, while the XML reader works on the members
 * directly and tolerates missing parts.
 */
#include "Asset/AssetDefinitionFileElementPath3D.h"

#include <tinyxml.h>

#include <vector>

#include "Asset/AssetDefinitionBinary.h"
#include "Asset/AssetDefinitionXML.h"
#include "Kernel/ByteWriter.h"

namespace {
const char* const kHeader = "AP3";
constexpr uint32_t kMinPointBytes = 4 * 4 + 1;  // position, time, empty id

// Holds a point until the whole body has been read, so that a short record cannot leave the path
// half filled.
struct StoredPoint {
    Point3D position = Point3D(0.0f, 0.0f, 0.0f);
    float time = 0.0f;
    std::string id;
};
}  // namespace

// Each constructor allocates a path, and the other methods dereference path_ without a check, so
// it must never be null.
AssetDefinitionFileElementPath3D::AssetDefinitionFileElementPath3D() : path_(new Path()) {}

AssetDefinitionFileElementPath3D::AssetDefinitionFileElementPath3D(const AssetDefinitionFileElementPath3D& other)
    : path_(new Path(*other.path_)), local_pose_(other.local_pose_), pivot_mesh_(other.pivot_mesh_) {}

AssetDefinitionFileElementPath3D& AssetDefinitionFileElementPath3D::operator=(
    const AssetDefinitionFileElementPath3D& other) {
    if (this != &other) {
        // Assignment installs a new Path instead of changing the old one. Anyone still holding the
        // earlier getPath() keeps the old points.
        path_ = new Path(*other.path_);
        local_pose_ = other.local_pose_;
        pivot_mesh_ = other.pivot_mesh_;
    }
    return *this;
}

// A missing pivot mesh or pose leaves the current value in place, whereas name and points are
// always replaced. A null element therefore yields an empty path.
void AssetDefinitionFileElementPath3D::readXML(const TiXmlElement* element) {
    const std::string name = assetxml::text(element, "name");
    if (element) {
        if (const TiXmlElement* pivot = element->FirstChildElement("PIVOT_MESH"); assetxml::has(pivot, "name"))
            pivot_mesh_ = assetxml::text(pivot, "name");
        if (const TiXmlElement* pose = element->FirstChildElement("LOCAL_POSE"); assetxml::has(pose, "matrix"))
            local_pose_.fromString(assetxml::text(pose, "matrix"));
    }
    path_->clear();
    path_->setName(name);
    if (!element) return;
    for (const TiXmlElement* point = element->FirstChildElement("POINT3D"); point;
         point = point->NextSiblingElement("POINT3D")) {
        // A point without coordinates is dropped rather than placed at the origin.
        if (!assetxml::has(point, "coords")) continue;
        Point3D p(0.0f, 0.0f, 0.0f);
        Point3D::stringToPoint3D(assetxml::text(point, "coords"), p);
        const float time = assetxml::toFloat(assetxml::text(point, "timestamp"));
        path_->addControlPoint(p, time, assetxml::text(point, "userstring"));
    }
}

void AssetDefinitionFileElementPath3D::writeXML(std::ostringstream& out) const {
    out << "<PATH3D";
    assetxml::attribute(out, "name", path_->getName());
    out << ">\n  <PIVOT_MESH";
    assetxml::attribute(out, "name", pivot_mesh_);
    out << "/>\n  <LOCAL_POSE";
    assetxml::attribute(out, "matrix", local_pose_.toString());
    out << "/>\n";
    for (int i = 0; i < path_->getNumControlPoints(); ++i) {
        std::ostringstream time = assetxml::classicStream();
        time << path_->getControlTime(i);
        out << "  <POINT3D";
        assetxml::attribute(out, "coords", Point3D::stringFromPoint3D(path_->getControlPoint(i)));
        assetxml::attribute(out, "timestamp", time.str());
        assetxml::attribute(out, "userstring", path_->getStringId(i));
        out << " />\n";
    }
    out << "</PATH3D>\n";
}

// A point takes at least 17 bytes, 16 for position and time and one for an empty id;
// kMinPointBytes must follow any change here.
void AssetDefinitionFileElementPath3D::writeBinary(ByteWriter& writer) const {
    writer.writeBufferValidate(kHeader, kBinaryVersion);
    writer.writeString(path_->getName());
    writer.writeString(pivot_mesh_);
    writer.writeMatrix(local_pose_);
    const int n = path_->getNumControlPoints();
    writer.writeInt(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) {
        writer.writePoint3D(path_->getControlPoint(i));
        writer.writeFloat(path_->getControlTime(i));
        writer.writeString(path_->getStringId(i));
    }
}

bool AssetDefinitionFileElementPath3D::readBinary(ByteReader& reader) {
    if (reader.validateBuffer(kHeader, kBinaryVersion) != HEADER_VALID) return false;
    return readBinaryV1(reader);
}

// Expects the reader to stand just behind the header, which readBinary has consumed.
bool AssetDefinitionFileElementPath3D::readBinaryV1(ByteReader& reader) {
    std::string name, pivot;
    matrix_t pose;
    uint32_t count = 0;
    if (!assetbin::readString(reader, name) || !assetbin::readString(reader, pivot) || !reader.readMatrix(pose) ||
        !assetbin::readCount(reader, kMinPointBytes, count))
        return false;
    std::vector<StoredPoint> points(count);
    for (StoredPoint& p : points)
        if (!reader.readPoint3D(p.position) || !reader.readFloat(p.time) || !assetbin::readString(reader, p.id))
            return false;
    // Nothing below reads from the record any more, so the members change only once the body is
    // complete.
    pivot_mesh_ = std::move(pivot);
    local_pose_ = pose;
    // The existing Path is refilled in place, so holders of getPath() see the new points, unlike
    // after an assignment.
    path_->clear();
    path_->setName(name);
    for (StoredPoint& p : points) path_->addControlPoint(p.position, p.time, std::move(p.id));
    return true;
}

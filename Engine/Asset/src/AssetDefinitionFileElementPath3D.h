// One "PATH3D" entry of an asset definition: a path of control points, the
// mesh node that carries it and its pose relative to that node.
#pragma once

#include <sstream>
#include <string>

#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Scene/Path.h"

class ByteReader;
class ByteWriter;
class TiXmlElement;

class AssetDefinitionFileElementPath3D {
public:
    static constexpr int32_t kBinaryVersion = 1;

    AssetDefinitionFileElementPath3D();
    // Copies own a path of their own: editing one element's path never
    // changes another definition's.
    AssetDefinitionFileElementPath3D(const AssetDefinitionFileElementPath3D& other);
    AssetDefinitionFileElementPath3D& operator=(const AssetDefinitionFileElementPath3D& other);

    const ref_ptr<Path>& getPath() const { return path_; }
    const matrix_t& getLocalPose() const { return local_pose_; }
    void setLocalPose(const matrix_t& pose) { local_pose_ = pose; }
    const std::string& getPivotMesh() const { return pivot_mesh_; }
    void setPivotMesh(const std::string& name) { pivot_mesh_ = name; }

    void readXML(const TiXmlElement* element);
    void writeXML(std::ostringstream& out) const;
    void writeBinary(ByteWriter& writer) const;
    // False, with the element unchanged, when the "AP3" header does not
    // validate or the body is cut short or claims more points than it holds.
    bool readBinary(ByteReader& reader);
    bool readBinaryV1(ByteReader& reader);

private:
    ref_ptr<Path> path_;
    matrix_t local_pose_;
    std::string pivot_mesh_;
};

/*
 * Reads line-based text meshes into groups of vertices, texture coordinates, normals and faces.
 * load fetches a file under a size limit and hands its text to loadText, which lets a
 * TextMeshParser apply it line by line. The parser fills one current group at a time and turns the
 * file-wide, one-based indices of faces into zero-based ones within that group. Its groups and
 * counts move into the model only after the last line is accepted, so a refused file adds nothing.
 */
#include "Asset/TextMeshModel.h"

#include <charconv>
#include <memory>
#include <string_view>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

// A group owns its faces through raw pointers, which is why copying is deleted in the header: two
// copies would free the same faces twice.
TextMeshGroup::~TextMeshGroup() {
    for (TextMeshFace* face : faces) delete face;
}

TextMeshModel::~TextMeshModel() {
    for (TextMeshGroup* group : groups_) delete group;
}

namespace {

// Runs of separators give no empty pieces: "a  b" split at spaces yields "a" and "b", and an empty
// text yields nothing. The pieces are views, so the text must outlive them.
std::vector<std::string_view> splitPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find(separator, pos), text.size());
        if (end > pos) pieces.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return pieces;
}

// The leading decimal number of the piece, 0 when it does not start with one;
// always in the "C" locale.
float readFloat(std::string_view piece) {
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is dropped first.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    float value = 0.0f;
    const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    return result.ec == std::errc() ? value : 0.0f;
}

// Text that is no number, or one too large for 64 bits, gives 0. Since file indices start at 1,
// relativeIndex then computes a negative index and refuses the face.
int64_t readInteger(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    int64_t value = 0;
    const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    return result.ec == std::errc() ? value : 0;
}

// Three numbers, or (0, 0, 0) for any other count.
bool readTriple(const std::vector<std::string_view>& rest, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (rest.size() != 3) return false;
    for (int i = 0; i < 3; ++i) out[i] = readFloat(rest[i]);
    return true;
}

// The statements of one file applied in order; what it builds joins the
// model only when the whole file reads.
class TextMeshParser {
public:
    TextMeshParser(const std::string& name, float scale) : name_(name), scale_(scale) {
        current_ = std::make_unique<TextMeshGroup>();
    }

    // Stops at the first refused line. The last line needs no newline, and a carriage return
    // before the newline is cut so that it does not stick to the last piece.
    bool parse(std::string_view text) {
        size_t lineStart = 0;
        uint32_t lineNumber = 0;
        while (lineStart < text.size()) {
            size_t lineEnd = text.find('\n', lineStart);
            if (lineEnd == std::string_view::npos) lineEnd = text.size();
            std::string_view line = text.substr(lineStart, lineEnd - lineStart);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lineStart = lineEnd + 1;
            ++lineNumber;
            if (!applyLine(line)) {
                LOG_ERROR(Log::LOADING,
                          "text mesh " + name_ + " refused at line " + std::to_string(lineNumber) + ": " + error_);
                return false;
            }
        }
        // No further statement will close a group that was named and is still open at the end of
        // the text, so it is closed here.
        if (name_pending_) completeGroup();
        return true;
    }

    // Finished groups in file order. They are held by unique_ptr so that they are freed with the
    // parser when a later line is refused.
    std::vector<std::unique_ptr<TextMeshGroup>> groups;
    AABB bound;
    uint32_t vertices = 0;
    uint32_t indices = 0;

private:
    // Blank lines and unknown keywords are skipped without an error; of the known statements, only
    // a face can fail.
    bool applyLine(std::string_view line) {
        const std::vector<std::string_view> pieces = splitPieces(line, ' ');
        if (pieces.empty()) return true;
        const std::string_view keyword = pieces.front();
        const std::vector<std::string_view> rest(pieces.begin() + 1, pieces.end());
        float v[3];
        if (keyword == "v") {
            // A vertex after faces starts the next group, so the current one is closed before the
            // vertex is stored. Otherwise it would land in the old group's list and sum.
            if (!current_->faces.empty()) {
                completeGroup();
                name_pending_ = false;
            }
            // The result is ignored on purpose of counting: a line without exactly three numbers
            // still adds a vertex, at the origin, so the indices of later vertices do not shift.
            readTriple(rest, v);
            // With scale 2, "v 1 2 3" becomes (-2, 3, -1) * 2 = (-4, 6, -2).
            const Point3D p = Point3D(-v[1], v[2], -v[0]) * scale_;
            bound.ExpandBy(p);
            current_->vertices.push_back(p);
            ++vertices;
            sum_ += p;
        } else if (keyword == "vt") {
            readTriple(rest, v);
            current_->texture_coordinates.emplace_back(-v[1], v[2], -v[0]);
        } else if (keyword == "vn") {
            readTriple(rest, v);
            current_->normals.emplace_back(-v[2], -v[0], v[1]);
        } else if (keyword == "g") {
            if (!rest.empty()) {
                std::string joined;
                for (const std::string_view piece : rest) {
                    if (!joined.empty()) joined += ' ';
                    joined.append(piece);
                }
                // Naming does not close the group; it labels the one being filled. The pieces are
                // rejoined with single spaces, so a name may hold several words.
                current_->name = joined;
                name_pending_ = true;
            } else {
                completeGroup();
                name_pending_ = false;
            }
        } else if (keyword == "f") {
            return addFace(rest);
        }
        return true;
    }

    // A corner's index, made relative to the group, checked against the
    // length of the list it names.
    bool relativeIndex(std::string_view piece, int64_t offset, size_t listSize, const char* what, float& out) {
        // Indices in the file count from 1 across all groups. If earlier groups hold 4 vertices,
        // vertex 5 becomes 5 - 1 - 4 = 0, the first of this group, while vertex 4 becomes -1 and
        // is refused.
        const int64_t index = readInteger(piece) - 1 - offset;
        if (index < 0 || index >= static_cast<int64_t>(listSize)) {
            error_ = std::string("a face names ") + what + " " + std::string(piece) + ", outside its group";
            return false;
        }
        out = static_cast<float>(index);
        return true;
    }

    // Corners are checked against what the group holds so far, so the vertices, texture
    // coordinates and normals a face names must stand before it in the file.
    bool addFace(const std::vector<std::string_view>& rest) {
        if (rest.size() < 3) {
            error_ = "a face has " + std::to_string(rest.size()) + " corners, fewer than three";
            return false;
        }
        // The unique_ptr frees the half-built face when a corner is refused.
        auto face = std::make_unique<TextMeshFace>();
        for (const std::string_view corner : rest) {
            const std::vector<std::string_view> parts = splitPieces(corner, '/');
            // Parts the corner does not give stay 0. A corner with more than three parts keeps 0
            // throughout and so names the group's first vertex, which is why the branch below
            // demands that one exists.
            Point3D c;
            if (parts.size() >= 1 && parts.size() <= 3) {
                if (!relativeIndex(parts[0], vertex_offset_, current_->vertices.size(), "vertex", c.x)) return false;
                if (parts.size() >= 2 && !relativeIndex(parts[1], texture_offset_, current_->texture_coordinates.size(),
                                                        "texture coordinate", c.y)) {
                    return false;
                }
                if (parts.size() == 3 &&
                    !relativeIndex(parts[2], normal_offset_, current_->normals.size(), "normal", c.z)) {
                    return false;
                }
            } else if (current_->vertices.empty()) {
                error_ = "a face stands in a group without vertices";
                return false;
            }
            face->corners.push_back(c);
        }
        const std::vector<Point3D>& vs = current_->vertices;
        const Point3D& a = vs[static_cast<size_t>(face->corners[0].x)];
        const Point3D& b = vs[static_cast<size_t>(face->corners[1].x)];
        const Point3D& c = vs[static_cast<size_t>(face->corners[2].x)];
        // Only the first three corners decide the normal. For (0,0,0), (1,0,0), (1,1,0) it is
        // (0,1,0) x (-1,0,0) = (0,0,1), so counter-clockwise corners face the viewer.
        face->normal = (c - b).cross(a - b);
        face->normal.normalize();
        indices += 3;
        // From here the group owns the face and deletes it.
        current_->faces.push_back(face.release());
        return true;
    }

    // Closes the current group and opens an empty one. The offsets must grow by this group's list
    // lengths before it is moved away, since current_ is null after the move.
    void completeGroup() {
        // A group without vertices keeps the quotient of zero sums, as it always has.
        current_->centre = sum_ * (1.0f / static_cast<float>(current_->vertices.size()));
        vertex_offset_ += static_cast<int64_t>(current_->vertices.size());
        texture_offset_ += static_cast<int64_t>(current_->texture_coordinates.size());
        normal_offset_ += static_cast<int64_t>(current_->normals.size());
        sum_ = Point3D();
        groups.push_back(std::move(current_));
        current_ = std::make_unique<TextMeshGroup>();
    }

    std::string name_;
    float scale_;
    // Set from the constructor on and replaced in completeGroup, so statements may use it without
    // a null check.
    std::unique_ptr<TextMeshGroup> current_;
    // True from a named "g" line until its group is closed.
    bool name_pending_ = false;
    // Combined list lengths of the closed groups, subtracted from file indices in relativeIndex.
    int64_t vertex_offset_ = 0;
    int64_t texture_offset_ = 0;
    int64_t normal_offset_ = 0;
    // Sum of the scaled positions in the current group, from which completeGroup takes the mean.
    Point3D sum_;
    std::string error_;
};

// The bound of the vertices around their centre, its middle at the centre.
void computeBound(TextMeshGroup& group) {
    for (const Point3D& v : group.vertices) group.bound.ExpandBy(v - group.centre);
    const Point3D move = group.centre - group.bound.GetCenter();
    group.bound.Set(group.bound.GetMin() + move, group.bound.GetMax() + move);
}

}  // namespace

bool TextMeshModel::load(const std::string& path, float scale, bool computeGroupBounds) {
    bound_.Reset();
    IOEngine* io = IOEngine::getInstance();
    // The size is asked for before reading, so that an oversized file is not pulled into memory.
    // Without an engine it counts as 0 and the read check below reports the failure.
    const uint64_t size = io != nullptr ? io->getFileSize(path) : 0;
    if (size > kMaxFileBytes) {
        LOG_ERROR(Log::LOADING, "text mesh " + path + " refused: " + std::to_string(size) + " bytes is more than " +
                                    std::to_string(kMaxFileBytes));
        return false;
    }
    std::string text;
    if (io == nullptr || io->readEntireFileBlocking(path, text) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "text mesh " + path + " could not be read");
        return false;
    }
    return loadText(text, path, scale, computeGroupBounds);
}

bool TextMeshModel::loadText(const std::string& text, const std::string& name, float scale, bool computeGroupBounds) {
    bound_.Reset();
    // Checked again because text can come straight from a caller without passing through load.
    if (text.size() > kMaxFileBytes) {
        LOG_ERROR(Log::LOADING,
                  "text mesh " + name + " refused: it is larger than " + std::to_string(kMaxFileBytes) + " bytes");
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        LOG_ERROR(Log::LOADING, "text mesh " + name + " refused: it holds a NUL byte and is not text");
        return false;
    }
    TextMeshParser parser(name, scale);
    if (!parser.parse(text)) return false;
    // The bound covers this text alone, while the counts and groups add up over repeated loads.
    bound_ = parser.bound;
    vertex_count_ += parser.vertices;
    index_count_ += parser.indices;
    for (std::unique_ptr<TextMeshGroup>& group : parser.groups) {
        // Without this step a group's bound stays as it was constructed.
        if (computeGroupBounds) computeBound(*group);
        // Ownership passes from the parser to the model, whose destructor deletes the groups.
        groups_.push_back(group.release());
    }
    return true;
}

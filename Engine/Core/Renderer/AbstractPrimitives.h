// The renderer's immediate drawing service for debug and overlay graphics.
// Any thread may queue lines, shapes, sprites and texts during a frame; the
// recording batch becomes the drawing batch at the end of the frame and is
// drawn once by drawPrimitives, so what is queued in frame N shows in N+1.
// The back end creates the device resources and the internal shaders.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/CriticalSection.h"
#include "Kernel/Frustum.h"
#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/RGBA_float.h"
#include "Renderer/Shader.h"
#include "Renderer/TextRenderEngine.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"

class AbstractRenderer;

// What 3-D text needs of a camera: the point in screen fractions (x, y in
// 0..1 from the top left) and its projected depth in z.
class ScreenProjector {
public:
    // Being virtual, it lets a projector be deleted through a base pointer and still run the
    // derived destructor.
    virtual ~ScreenProjector() = default;
    virtual Point3D projectToScreen(const Point3D& point) const = 0;
};

// Queuing calls append to recording_, the flush reads drawing_, and a derived back end supplies
// the pure virtual calls that draw. Shapes, texts and images are stored as small records, so the
// caller's arguments need not outlive the call. The built-in meshes, shaders and fonts are held by
// reference here, while the renderer and text engine are plain pointers that the owner sets.
class AbstractPrimitives {
public:
    // Elements per frame; at the limit further elements are dropped.
    static constexpr size_t kMaxLines = 30001;
    static constexpr size_t kMaxLines2D = 30001;
    static constexpr size_t kMaxLinesAA = 10001;
    static constexpr size_t kMaxPermanentLines = 3000;
    static constexpr unsigned kSphereDetail = 16;
    static constexpr unsigned kConeSegments = 64;
    static constexpr unsigned kHighResConeSegments = 128;
    static constexpr unsigned kDefaultFontSize = 10;
    // Only declared here, unlike the constexpr limits above it, so exactly one source file has to
    // define it. Both the pointer and the characters are const.
    static const char* const kDefaultFont;

    // The member order is colour, from, to, width, whereas drawLine takes from, to, colour, width;
    // keep this in mind when filling one with braces. LineInfo3D{c, p, q} leaves the width at 1.
    struct LineInfo3D {
        RGBA_float colour;
        Point3D from;
        Point3D to;
        float width = 1.0f;
    };
    struct LineInfo2D {
        RGBA_float colour;
        Point2D from;
        Point2D to;
        float width = 1.0f;
    };
    // Holds no end points and no thickness, though drawLine2DAA receives both: they have to be
    // folded into the transform before the record is queued.
    struct LineInfo2DAA {
        matrix_t transform;
        RGBA_float colour;
        float z = 0.0f;
        float feather = 1.0f;
    };
    struct SphereInfo {
        matrix_t transform;
        bool flag = false;
        RGBA_float colour;
    };
    struct SolidBoxInfo3D {
        matrix_t transform;
        RGBA_float colour;
        Point3D size;
    };
    // Owns a copy of the string and a reference to the font, so a queued text stays valid until it
    // is drawn even if the caller's string has gone or the font has left the cache.
    struct TextInfo {
        RGBA_float colour;
        float x = 0.0f;
        float y = 0.0f;
        float depth = 0.0f;
        std::string text;
        ref_ptr<FontRenderer> font;
    };
    // Carries no blend mode. Whether it is drawn alpha blended or additive depends on which of the
    // batch's two sprite vectors holds it, so the choice has to be made when it is queued.
    struct Sprite2DInfo {
        ref_ptr<Texture2> texture;
        matrix_t transform;
        RGBA_float colour;
    };
    struct ImageInfo {
        ref_ptr<Texture2> texture;
        Point4D colourAdd;
        int a = 0, b = 0, c = 0, d = 0;
        float z = 0.0f;
    };
    // Both references keep the mesh and its texture alive while the batch holds them, so the
    // caller may drop its own straight after queuing.
    struct ChunkInfo {
        ref_ptr<GeoChunk> chunk;
        ref_ptr<Texture2> texture;
    };
    // Everything queued for one frame, with one container per kind so that each kind can be drawn
    // with its own shader and state. A new kind needs its own container here, and clear() has to
    // empty it too, or its elements would pile up from frame to frame.
    struct PrimitiveBatch {
        // Sits among the per-frame containers although its lines are meant to outlast a frame, so
        // it needs separate care when batches rotate: emptying it with the rest would lose them.
        std::list<LineInfo3D> permanentLines_;
        std::vector<SphereInfo> solidSpheres_;
        std::vector<TextInfo> texts_;
        std::vector<LineInfo3D> lines_;
        // Same record type as lines_, but kept apart because these lines go through a different
        // shader, colour variable and vertex buffer.
        std::vector<LineInfo3D> linesZInverted_;
        std::vector<LineInfo2D> lines2D_;
        std::vector<LineInfo2DAA> linesAA_;
        std::vector<ImageInfo> images_;
        std::vector<Sprite2DInfo> spritesAlpha_;
        std::vector<Sprite2DInfo> spritesAdditive_;
        std::vector<ChunkInfo> chunks_;
        std::vector<SolidBoxInfo3D> solidBoxes_;
        void clear();
    };

    AbstractPrimitives();
    // The derived back end is already destroyed when this body runs, so none of the pure virtual
    // drawing calls may be made from it.
    virtual ~AbstractPrimitives();
    // A copy would duplicate the plain shader variable and texture stage pointers and share the
    // meshes while having a lock of its own. Declaring these also leaves the class without move
    // operations.
    AbstractPrimitives(const AbstractPrimitives&) = delete;
    AbstractPrimitives& operator=(const AbstractPrimitives&) = delete;

    virtual void drawRawRect() = 0;
    virtual bool begin2D(bool start) = 0;
    virtual void end2D() = 0;
    virtual void drawRectangle2D(int a, int b, int c, int d, float z, bool place) = 0;
    // Forwards with depth 0 and place false, so a back end need only implement the six-argument
    // form. A derived class that overrides just one overload hides the others of that name from
    // calls made on the derived type, unless it adds a using declaration; the same holds for
    // drawLine, drawSprite2D and blitRectangleSize.
    virtual void drawRectangle2D(int a, int b, int c, int d) { drawRectangle2D(a, b, c, d, 0.0f, false); }
    virtual void drawScreenRect(int x, int y, int w, int h, int n) = 0;
    virtual void drawScreenRect(int x, int y, int w, int h) = 0;
    virtual void drawSprite2D(const Sprite2DInfo& sprite);
    virtual void drawSprite2D(const Point2D& position, const Point2D& size, float unused, float rotation,
                              const RGBA_float& colour, ref_ptr<Texture2> texture, bool additive);
    virtual void drawLine2DAA(const Point2D& from, const Point2D& to, float z, float thickness,
                              const RGBA_float& colour, float feather) = 0;
    // A 2-D line quad of a thickness in pixels, queued like drawLine2DAA (whose limit it shares).
    void drawThickLine2D(const Point2D& from, const Point2D& to, float z, float thickness, const RGBA_float& colour,
                         float feather) {
        // The wrapper is not virtual but this call is, so a back end's override of drawLine2DAA
        // serves both names.
        drawLine2DAA(from, to, z, thickness, colour, feather);
    }
    virtual void drawLine(const LineInfo2DAA& line) = 0;
    // Draws one queued image during the flush.
    virtual void blitRectangleSize(const ImageInfo& image) = 0;
    // Full-screen quads of a texture, drawn at once inside the caller's render pass.
    virtual void drawTexturedFullScreenQuad(ref_ptr<Texture2> texture, bool linear, bool masked) = 0;
    virtual void drawDepthTexturedFullScreenQuad(ref_ptr<Texture2> texture) = 0;
    virtual void drawDepthTexturedFullScreenQuad(ref_ptr<Texture2> texture, const Point4D& region) = 0;
    // Queues an image over the pixel rectangle a..b, d..c.
    void blitRectangleSize(ref_ptr<Texture2> texture, int a, int b, int c, int d, float z);

    // Set-up and frame.
    void setRenderer(AbstractRenderer* renderer) { renderer_ = renderer; }
    // Null until setRenderer has been called.
    AbstractRenderer* getRenderer() const { return renderer_; }
    void setTextRenderEngine(AbstractTextRenderEngine* engine);
    AbstractTextRenderEngine* getTextRenderEngine() const { return text_engine_; }
    void drawPrimitives();
    void onFrameEnd();
    void clearPrimitives();
    void release();
    void releaseResources();
    void enablePrimitivesRendering() { enabled_ = true; }
    // Changes only the flag. Queued elements and device resources are left alone, so enabling
    // again needs no rebuilding.
    void disablePrimitivesRendering() { enabled_ = false; }
    bool isEnabled() const { return enabled_; }

    // These getters return a reference to the member itself, so the result changes if the mesh is
    // rebuilt or released. Copy the ref_ptr to keep the object alive for longer. It is empty until
    // the mesh has been created.
    const ref_ptr<GeoChunk>& getConeChunk() const { return cone_chunk_; }
    const ref_ptr<GeoChunk>& getCylinderChunk() const { return cylinder_chunk_; }
    const ref_ptr<GeoChunk>& getPlaneChunk() const { return plane_chunk_; }
    const ref_ptr<GeoChunk>& getSphereChunk() const { return sphere_chunk_; }
    const ref_ptr<GeoChunk>& getUnitBoxChunk() const { return unit_box_chunk_; }
    const ref_ptr<VertexBuffer>& getRectangleVertexbuffer() const { return rectangle_vb_; }

    // 3-D lines and wire shapes.
    void drawLine(const Point3D& from, const Point3D& to, const RGBA_float& colour, float width, bool alsoZInverted);
    void drawLineWithShadow(const Point3D& from, const Point3D& to, const RGBA_float& colour,
                            const RGBA_float& shadowColour, float width);
    void drawLinePermanent(const Point3D& from, const Point3D& to, const RGBA_float& colour, float width);
    void clearPermanentLines();
    void drawAABB(const AABB& box, const RGBA_float& colour, bool alsoZInverted);
    void drawBox(const matrix_t& pose, Point3D size, const RGBA_float& colour);
    void drawBox(const Point3D& corner, const Point3D& e0, const Point3D& e1, const Point3D& e2,
                 const RGBA_float& colour);
    void drawVector(const Point3D& origin, const Point3D& vector, const RGBA_float& colour, float width);
    void drawPose(const matrix_t& pose, float length, bool unused);
    void drawCircle(const matrix_t& pose, float radius, const RGBA_float& colour, int segments);
    void drawSphere(const Point3D& centre, float radius, const RGBA_float& colour, int segments);
    void drawHemisphere(const Point3D& centre, const Point3D& axis, const Point3D& u, const Point3D& v, float radius,
                        const RGBA_float& colour, int segments);
    void drawGrid(const Point3D& centre, float spacing, int count);
    void drawCoordinateSystem(const Point3D& centre, float spacing, int count);
    // A bare pointer carries no count, so the caller must make sure that the array holds every
    // corner.
    void drawFrustum(const Point3D* corners, const RGBA_float& colour);
    void drawFrustum(const Point3D* nearCorners, const Point3D* farCorners, const RGBA_float& colour);
    void drawFrustum(const Frustum& frustum, const RGBA_float& colour);

    // 2-D lines, in pixels from the top left.
    void drawLine2D(const Point2D& from, const Point2D& to, const RGBA_float& colour, float width);
    void drawLine2DWithShadow(const Point2D& from, const Point2D& to, const RGBA_float& colour, float width);

    // Solid shapes.
    void drawAABBSolid(const AABB& box, const RGBA_float& colour, bool unused);
    void drawBoxSolid(const matrix_t& pose, Point3D size, const RGBA_float& colour);
    // No centre is passed, so any placement can come only from state this object holds. The same
    // goes for drawConeSolid, drawPhyramid and drawFrustumSolid.
    void drawSphere(float radius, bool flag);
    void drawSphereSolid(const Point3D& unusedCentre, float unusedRadius);
    void drawConeSolid(bool highRes);
    void drawPhyramid();
    void drawFrustumSolid();
    void drawPrismSolid(const std::vector<Point3D>& points, const RGBA_float& colour, bool unused);
    void drawTexturedChunk(ref_ptr<GeoChunk> chunk, ref_ptr<Texture2> texture);

    // Text and progress bars.
    ref_ptr<FontRenderer> loadFont(int size, std::string& path);
    void drawText2D(float x, float y, unsigned size, const RGBA_float& colour, const std::string& text,
                    const std::string& fontName);
    float getTextWidth2D(unsigned size, const std::string& text);
    // The line height of the font drawText2D draws with at that size; 0 until that font is loaded (drawText2D
    // loads it).
    float getLineHeight2D(unsigned size, const std::string& fontName);
    // A TextInfo stores only x, y and depth, not the world point or the camera, so the projection
    // has to happen at queuing time. The camera therefore need not outlive the call, and a later
    // camera move does not shift a text already queued.
    void drawText3D(const Point3D& position, const ScreenProjector* camera, unsigned size, const RGBA_float& colour,
                    const std::string& text, float offsetX, float offsetY);
    void drawText3DShadowed(const Point3D& position, const ScreenProjector* camera, unsigned size,
                            const RGBA_float& colour, const RGBA_float& shadowColour, const std::string& text,
                            float offsetX, float offsetY);
    // Takes a non-const reference, so a temporary cannot be passed and the caller's record may be
    // altered.
    void drawText3D(TextInfo& text);
    void drawProgressBar(float x, float y, float width, float height, int percent, int marker, const std::string& label,
                         const RGBA_float& labelColour, const RGBA_float& barColour);

    // Meshes.
    void createRenderPrimitives();
    void createDebugSphereData(unsigned n);
    void createStandardConeChunk(unsigned segments);
    void createHighResConeChunk();
    void createPyramidChunk();
    void createSolidFrustumChunk();
    void createCylinderChunk();
    void createUnitPlaneChunk();
    // The buffers arrive by value: their contents can be rewritten, but the caller's references
    // cannot be pointed at new buffers. Pass buffers that already exist and are large enough for
    // the segment count.
    void updateConeChunk(float height, float radius, int segments, ref_ptr<GeoChunk> chunk,
                         ref_ptr<VertexBuffer> vertices, ref_ptr<IndexBuffer> indices);
    // Unlike updateConeChunk, this takes the buffer references by reference, so it can hand newly
    // created buffers back to the caller along with the chunk.
    ref_ptr<GeoChunk> createResolutionIncreasingGrid(int resolution, int halfSize, ref_ptr<VertexBuffer>& vertices,
                                                     ref_ptr<IndexBuffer>& indices);
    ref_ptr<VertexBuffer> createDebugVertexBuffer();
    ref_ptr<IndexBuffer> createDebugIndexBuffer();
    // Each line has two end points, so a full list of 30001 lines means 60002 of them for the
    // buffer to hold. The buffer is a plain pointer and stays the caller's.
    void copyLinesToVertexBuffer(const std::vector<LineInfo3D>& lines, VertexBuffer* buffer);
    void copyLines2DToVertexBuffer(const std::vector<LineInfo2D>& lines, VertexBuffer* buffer);

    // Layouts of the built-in meshes.
    static const VertexDescription* positionTexcoordLayout();
    static const VertexDescription* positionColourLayout();
    // Position and a four-float colour: the layout of vertices filled on the CPU with unpacked colours.
    static const VertexDescription* positionColour4fLayout();
    static const VertexDescription* lineVertexLayout();
    static const VertexDescription* cornerFlagLayout();
    static const VertexDescription* meshVertexLayout();
    static const VertexDescription* positionOnlyLayout();
    // The colour element's bytes: blue, green, red, alpha.
    static uint32_t packColour(const RGBA_float& colour);

    // For inspection by tests and tools.
    const PrimitiveBatch& recordingBatch() const { return recording_; }
    // Like recordingBatch, returns the live batch without taking batch_lock_, so read it only
    // while no other thread queues, flushes or rotates.
    const PrimitiveBatch& drawingBatch() const { return drawing_; }
    const matrix_t& getCurrentTransform() const { return current_transform_; }
    const matrix_t& get2DProjection() const { return projection_2d_; }
    size_t getLoadedFontCount() const;
    bool isReady2D() const { return ready_2d_; }
    ref_ptr<GeoChunk> getHighResConeChunk() const { return cone_high_chunk_; }
    ref_ptr<GeoChunk> getPyramidChunk() const { return pyramid_chunk_; }
    ref_ptr<GeoChunk> getSolidFrustumChunk() const { return frustum_chunk_; }
    const ref_ptr<VertexBuffer>& getFullscreenQuadBuffer() const { return fullscreen_vb_; }
    const ref_ptr<VertexBuffer>& getSphereVertexBuffer() const { return sphere_vb_; }

protected:
    // The values index shaders_ and mvp_, so SH_COUNT must stay last: with 13 roles numbered 0 to
    // 12 it is 13, and a role added before it enlarges both arrays.
    enum ShaderRole {
        SH_PLAIN_TEXTURED,
        SH_WIRE,
        SH_WIRE_Z_INVERTED,
        SH_SOLID,
        SH_WIRE_2D,
        SH_SPRITE,
        SH_COL_AA,
        SH_SCALED_BOX,
        // The four blit variants are consecutive: linear adds 1 and masked adds 2, so linear and
        // masked together give 8 + 1 + 2 = 11, which is SH_BLIT_LIN_MASKED. Their offsets from
        // SH_BLIT run from 0 to 3, the range of blit_stage_. Reordering them would break that
        // match.
        SH_BLIT,
        SH_BLIT_LIN,
        SH_BLIT_MASKED,
        SH_BLIT_LIN_MASKED,
        SH_BLIT_DEPTH,
        SH_COUNT
    };

    // Appends a 3-D line under the batch lock, at most kMaxLines a frame.
    void queueLine(const LineInfo3D& line, bool alsoZInverted);
    // The colour variable is passed in because the normal and the z-inverted wire shader each have
    // their own; it must belong to the shader given.
    void drawLineList(Shader* shader, ShaderVariable<Point4D>* colour, const std::vector<LineInfo3D>& lines,
                      VertexBuffer* buffer);
    void drawLineList2D(Shader* shader, const std::vector<LineInfo2D>& lines, VertexBuffer* buffer);
    // The shader if it exists and set itself up.
    Shader* usable(ShaderRole role) const;
    // Set current_transform_ before this call: the matrix is written at the commit, so a later
    // change reaches the shader only with the next one.
    void commitCurrent(Shader* shader);
    ref_ptr<VertexBuffer> makeVertexBuffer(VertexBuffer::EUsage usage, const char* name, bool doubleBuffered,
                                           const VertexDescription* layout, unsigned primitive, unsigned count);
    // Indices are 16 bits wide, so a mesh can address vertices 0 to 65535 only. A grid of 256 by
    // 256 points has 65536 and just fits; 257 by 257 has 66049 and does not.
    ref_ptr<IndexBuffer> makeIndexBuffer(const char* name, unsigned count, const uint16_t* indices);
    ref_ptr<GeoChunk> makeChunk(VertexBuffer* vertices, IndexBuffer* indices);
    ref_ptr<FontRenderer> findFont(const std::string& name, unsigned size);

    bool enabled_ = true;
    // Each mesh keeps its chunk and its buffers as separate references, so dropping the chunk
    // alone does not free the buffers.
    ref_ptr<GeoChunk> sphere_chunk_;
    ref_ptr<VertexBuffer> sphere_vb_;
    ref_ptr<IndexBuffer> sphere_ib_;
    // Each kind of line has its own buffer, so filling one during the flush does not overwrite the
    // vertices of another.
    ref_ptr<VertexBuffer> lines_vb_;
    ref_ptr<VertexBuffer> lines_z_inverted_vb_;
    ref_ptr<VertexBuffer> lines_2d_vb_;
    ref_ptr<GeoChunk> unit_box_chunk_;
    ref_ptr<VertexBuffer> unit_box_vb_;
    ref_ptr<IndexBuffer> unit_box_ib_;
    ref_ptr<GeoChunk> cone_high_chunk_;
    ref_ptr<VertexBuffer> cone_high_vb_;
    ref_ptr<IndexBuffer> cone_high_ib_;
    ref_ptr<GeoChunk> pyramid_chunk_;
    ref_ptr<VertexBuffer> pyramid_vb_;
    ref_ptr<IndexBuffer> pyramid_ib_;
    ref_ptr<GeoChunk> frustum_chunk_;
    ref_ptr<VertexBuffer> frustum_vb_;
    ref_ptr<IndexBuffer> frustum_ib_;
    ref_ptr<GeoChunk> cylinder_chunk_;
    ref_ptr<VertexBuffer> cylinder_vb_;
    ref_ptr<IndexBuffer> cylinder_ib_;
    ref_ptr<GeoChunk> plane_chunk_;
    ref_ptr<VertexBuffer> plane_vb_;
    ref_ptr<IndexBuffer> plane_ib_;
    ref_ptr<VertexBuffer> fullscreen_vb_;
    ref_ptr<VertexBuffer> rectangle_vb_;

    ref_ptr<Shader> shaders_[SH_COUNT];
    // "ModelViewProjectionMatrix" of each shader, written from the current transform at each commit.
    ShaderVariable<matrix_t>* mvp_[SH_COUNT] = {};
    // These plain pointers hold no reference and start as null, so they must be checked until the
    // shader they belong to has been set up.
    ShaderVariable<Point4D>* sprite_colour_variable_ = nullptr;
    ShaderTextureStage* plain_tex0_ = nullptr;
    ShaderTextureStage* sprite_tex0_ = nullptr;
    ShaderTextureStage* aa_tex0_ = nullptr;
    ShaderTextureStage* blit_stage_[4] = {nullptr, nullptr, nullptr, nullptr};
    ShaderTextureStage* depth_stage_ = nullptr;

    // Serialises every queuing operation, the flush and the batch rotation.
    mutable CriticalSection batch_lock_;
    // Not owned: whoever sets the engine must keep it alive while texts can still be drawn.
    AbstractTextRenderEngine* text_engine_ = nullptr;
    // Filled from any thread that draws text; guarded by font_lock_.
    mutable CriticalSection font_lock_;
    // Keyed by font name and then by size, so one font at sizes 10 and 20 takes two inner entries
    // under one name. Indexing with [] inserts an empty entry for a missing key; use find for a
    // pure lookup.
    std::map<std::string, std::map<unsigned, ref_ptr<FontRenderer>>> font_cache_;
    // Holds references of its own, so a font that is also in font_cache_ is freed only after both
    // containers have let go of it.
    std::vector<ref_ptr<FontRenderer>> loaded_fonts_;

    matrix_t current_transform_;
    // Ones are the neutral factor: a colour component of 0.5 stays 0.5 until this is changed.
    Point4D sprite_colour_mul_{1.0f, 1.0f, 1.0f, 1.0f};
    ShaderVariable<Point4D>* wire_colour_ = nullptr;
    ShaderVariable<Point4D>* wire_z_inverted_colour_ = nullptr;
    ShaderVariable<Point3D>* bound_min_ = nullptr;
    ShaderVariable<Point3D>* bound_max_ = nullptr;
    ShaderVariable<Point4D>* box_colour_ = nullptr;
    ShaderVariable<Point4D>* aa_colour_mul_ = nullptr;
    ShaderVariable<Point4D>* aa_colour_add_ = nullptr;
    ShaderVariable<float>* aa_z_ = nullptr;
    ShaderVariable<matrix_t>* aa_tex_trans_ = nullptr;
    ShaderVariable<Point3D>* plane_centre_ = nullptr;
    ShaderVariable<Point3D>* plane_size_ = nullptr;
    ShaderVariable<Point4D>* blit_viewport_ = nullptr;
    ShaderVariable<Point4D>* depth_viewport_ = nullptr;
    bool ready_2d_ = false;
    AbstractRenderer* renderer_ = nullptr;
    // A separate batch from drawing_, so elements queued after the rotation cannot change what is
    // about to be drawn. Access to both is guarded by batch_lock_.
    PrimitiveBatch recording_;
    PrimitiveBatch drawing_;
    ref_ptr<GeoChunk> cone_chunk_;
    ref_ptr<VertexBuffer> cone_vb_;
    ref_ptr<IndexBuffer> cone_ib_;
    matrix_t projection_2d_;
};

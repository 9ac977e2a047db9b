#include "Renderer/AbstractRenderer.h"

#include "Renderer/AbstractPrimitives.h"

#include <cmath>

#include "Kernel/Log.h"
#include "Renderer/RendererTextureFactory.h"

AbstractRenderer* AbstractRenderer::current_renderer_ = nullptr;
std::atomic<unsigned> AbstractRenderer::frame_number_{0};
RendererMemoryStats AbstractRenderer::mem_stats_;
void (*AbstractRenderer::quit_handler_)() = nullptr;

void addRendererStat(volatile int32_t& counter, int32_t delta) { InterlockedExchangeAdd(&counter, delta); }

namespace {
const char* const kNoOwner = "noone";
}

AbstractRenderer::AbstractRenderer() : viewport_{0.f, 0.f, 1.f, 1.f, 0.f, 1.f} {
    for (auto& label : context_labels_) label = kNoOwner;
    context_owner_ = GetCurrentThreadId();
    current_renderer_ = this;
    RendererTextureFactory::install();
}

AbstractRenderer::~AbstractRenderer() {
    if (current_renderer_ == this) current_renderer_ = nullptr;
    upload_queue_.clear();
    // Whatever is still queued was released by its owners; nothing else deletes it.
    const Referenced* object = nullptr;
    while (release_queue_.pop(object)) {
        if (object) object->referencedDelete();
    }
}

void AbstractRenderer::addDeferredResourceDelete(const Referenced* object) {
    if (current_renderer_ && object) current_renderer_->release_queue_.push(object);
}

void AbstractRenderer::enterContext(const char* label) {
    const int32_t top = context_top_ + 1 > kOwnerLabels - 1 ? kOwnerLabels - 1 : context_top_ + 1;
    context_top_ = top;
    context_labels_[top] = label ? label : "";
    const DWORD self = GetCurrentThreadId();
    if (context_owner_ != self || context_count_ == 0) context_owner_ = self;
    context_count_ = context_count_ + 1;
    if (context_count_ == 1) renderContextTaken();
}

void AbstractRenderer::getRenderContext(const char* label) {
    while (!context_mutex_.lock(1000)) {
        printRenderContextOwner();
    }
    enterContext(label);
}

bool AbstractRenderer::tryGetRenderContext(const char* label) {
    if (!context_mutex_.lock(0)) return false;
    enterContext(label);
    return true;
}

void AbstractRenderer::releaseRenderContext() {
    const DWORD self = GetCurrentThreadId();
    if (context_count_ <= 0 || context_owner_ != self) {
        LOG_ERROR(Log::GFX, std::string("render context released by thread ") + std::to_string(self) +
                                " that does not hold it (owner " + std::to_string(context_owner_.load()) + ", depth " +
                                std::to_string(context_count_.load()) + ")");
        return;
    }
    if (context_count_ == 1) renderContextGiven();
    context_count_ = context_count_ - 1;
    if (context_top_ > 0) context_top_ = context_top_ - 1;
    context_mutex_.unlock();
}

bool AbstractRenderer::hasRenderContext() const { return context_owner_ == GetCurrentThreadId() && context_count_ > 0; }

const char* AbstractRenderer::getRenderContextLabel(int index) const {
    if (index < 0 || index >= kOwnerLabels) return nullptr;
    return context_labels_[index].load();
}

void AbstractRenderer::printRenderContextOwner() const {
    std::string text = "render context held by thread " + std::to_string(context_owner_.load()) + ", depth " +
                       std::to_string(context_count_.load()) + ":";
    for (int i = context_top_; i >= 0; --i) {
        text += std::string("\n  ") + std::to_string(i) + ": " +
                (context_labels_[i].load() ? context_labels_[i].load() : "");
    }
    LOG_WARNING(Log::GFX, text);
}

void AbstractRenderer::uploadVertexBufferOnBegin(ref_ptr<VertexBuffer> buffer) {
    if (buffer) upload_queue_.push(buffer);
}

void AbstractRenderer::uploadQueuedBuffers() {
    ref_ptr<VertexBuffer> buffer;
    while (upload_queue_.pop(buffer)) {
        if (buffer) buffer->Upload(false);
        buffer = nullptr;
    }
}

void AbstractRenderer::deleteReleasedObjects() {
    const Referenced* object = nullptr;
    while (release_queue_.pop(object)) {
        if (!object) break;
        object->referencedDelete();
        object = nullptr;
    }
}

void AbstractRenderer::requestQuit() {
    if (quit_handler_) quit_handler_();
}

float AbstractRenderer::getScreenSpaceZValue(Point3D p) {
    const matrix_t* wvp = getWorldViewProjectionMatrix();
    matrix_t zero;
    for (float& v : zero.m) v = 0.f;
    const matrix_t& m = wvp ? *wvp : zero;
    const float z = p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2);
    const float w = p.x * m(0, 3) + p.y * m(1, 3) + p.z * m(2, 3) + m(3, 3);
    if (std::fabs(w) < 1e-20f) return 0.f;
    return z / w;
}

RenderContextLock::RenderContextLock(AbstractRenderer* renderer, const char* label) : renderer_(renderer) {
    if (renderer_) renderer_->getRenderContext(label);
}

void RenderContextLock::releaseRenderContextGuard() {
    if (renderer_) {
        renderer_->releaseRenderContext();
        renderer_ = nullptr;
    }
}

void AbstractRenderer::addQuery(Query* query) {
    if (!query) return;
    CriticalSectionLock lock(query_lock_);
    queries_.push_back(query);
}

bool AbstractRenderer::removeQuery(Query* query) {
    CriticalSectionLock lock(query_lock_);
    for (auto it = queries_.begin(); it != queries_.end(); ++it) {
        if (*it == query) {
            queries_.erase(it);
            return true;
        }
    }
    return false;
}

void AbstractRenderer::resetQueries() {
    CriticalSectionLock lock(query_lock_);
    for (Query* q : queries_) q->reset();
}

size_t AbstractRenderer::getQueryCount() const {
    CriticalSectionLock lock(query_lock_);
    return queries_.size();
}

void AbstractRenderer::drawLine(const Point3D& from, const Point3D& to, const RGBA_float& colour, float width,
                                bool alsoZInverted) {
    if (primitives_) primitives_->drawLine(from, to, colour, width, alsoZInverted);
}

void AbstractRenderer::drawLine2D(const Point2D& from, const Point2D& to, const RGBA_float& colour, float width) {
    if (primitives_) primitives_->drawLine2D(from, to, colour, width);
}

void AbstractRenderer::drawLinePermanent(const Point3D& from, const Point3D& to, const RGBA_float& colour,
                                         float width) {
    if (primitives_) primitives_->drawLinePermanent(from, to, colour, width);
}

void AbstractRenderer::drawText2D(float x, float y, unsigned size, const RGBA_float& colour, const std::string& text,
                                  const std::string& font) {
    if (primitives_) primitives_->drawText2D(x, y, size, colour, text, font);
}

ref_ptr<FontRenderer> AbstractRenderer::loadFont(int size, std::string& path) {
    return primitives_ ? primitives_->loadFont(size, path) : ref_ptr<FontRenderer>();
}

void AbstractRenderer::drawTexturedFullScreenQuad(Texture2* texture, bool linear, bool masked) {
    if (primitives_) primitives_->drawTexturedFullScreenQuad(ref_ptr<Texture2>(texture), linear, masked);
}

void AbstractRenderer::drawDepthTexturedFullScreenQuad(Texture2* texture) {
    if (primitives_) primitives_->drawDepthTexturedFullScreenQuad(ref_ptr<Texture2>(texture));
}

void AbstractRenderer::drawDepthTexturedFullScreenQuad(Texture2* texture, const Point4D& region) {
    if (primitives_) primitives_->drawDepthTexturedFullScreenQuad(ref_ptr<Texture2>(texture), region);
}

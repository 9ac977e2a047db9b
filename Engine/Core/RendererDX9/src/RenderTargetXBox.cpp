/*
 * Creates the colour and depth surfaces of a Direct3D 9 render target, binds them to the device's
 * slots and copies multisampled contents into plain textures. create fills parallel lists of
 * textures, surfaces and flags; bind goes through bindSlot, which saves what the device had in the
 * slot, and unbind puts it back through unbindSlot. The slot records and the saved depth surface
 * are shared between targets, so a binding has to be undone before another target can take the
 * same slot. Clears act on what is bound at that moment, and releaseBuffers unbinds before it lets
 * the surfaces go.
 */
#include "RendererDX9/RenderTargetXBox.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Kernel/Log.h"
#include "Renderer/RenderCheck.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/Texture2XBox.h"

namespace {
// What each render-target slot holds for the target bound there: the
// buffer to put back on unbind, held with a reference.
struct SlotRecord {
    RenderTargetXBox* target = nullptr;
    IDirect3DSurface9* saved = nullptr;
    const char* name = nullptr;
};
// Slots belong to the device, not to a target, so the records are shared. A record with a null
// target is free, which is what bindSlot and bind test before they take it.
SlotRecord g_slots[AbstractRenderTarget::kSlots];
// One variable is enough because the device has a single depth binding. It owns the reference that
// GetDepthStencilSurface adds, until unbindSlot has restored the surface.
IDirect3DSurface9* g_saved_depth = nullptr;
ref_ptr<AbstractRenderTarget> g_shared_target;

// Scales each channel by 255, cuts off the fraction and keeps the low eight bits: 0.5 gives 127
// and 1.0 gives 255. Nothing is clamped, so 2.0 becomes 510 and ends as 254; callers pass values
// from 0 to 1.
D3DCOLOR packColor(float r, float g, float b, float a) {
    auto channel = [](float v) { return static_cast<DWORD>(static_cast<int>(v * 255.f)) & 0xFFu; };
    return D3DCOLOR_ARGB(channel(a), channel(r), channel(g), channel(b));
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
void releaseSurface(IDirect3DSurface9*& surface) {
    if (surface) surface->Release();
    surface = nullptr;
}
}  // namespace

RenderTargetXBox::RenderTargetXBox(RendererXBox* renderer) : AbstractRenderTarget(renderer) {
    // -1 marks a slot this target does not occupy; a value from 0 up is the index of the colour
    // buffer bound there.
    for (int& slot : slots_) slot = -1;
    if (renderer) device_ = renderer->getDevice();
}

RenderTargetXBox::~RenderTargetXBox() {
    // Leave the list of the renderer that made this target, whether or not it
    // is the current one, so its destructor never walks a freed target.
    if (renderer_) renderer_->removeRenderTarget(this);
    // Runs before renderer_ is cleared because it takes the render context through that pointer.
    // After detach device_ is null and the call returns at once.
    releaseBuffers();
    renderer_ = nullptr;
    color_buffers_.clear();
    resolved_.clear();
}

ref_ptr<AbstractRenderTarget> RenderTargetXBox::getSharedRenderTarget() { return g_shared_target; }

// The renderer's destructor calls this before it detaches the remaining targets, so a shared
// target that nothing else holds is destroyed while the device still exists.
void RenderTargetXBox::releaseSharedRenderTarget() { g_shared_target = nullptr; }

RenderTargetXBox* RenderTargetXBox::getBoundTarget(int slot) {
    return slot >= 0 && slot < kSlots ? g_slots[slot].target : nullptr;
}

// releaseBuffers needs device_ to restore the slots and renderer_ for its lock, so both are
// cleared after it. From then on create returns false, and the destructor no longer calls into a
// renderer that is gone.
void RenderTargetXBox::detach() {
    releaseBuffers();
    renderer_ = nullptr;
    device_ = nullptr;
}

bool RenderTargetXBox::create(const RenderTargetDesc& desc) {
    RenderContextLock lock(renderer_, "RenderTargetXBox::create");
    // A target made again drops what it had first.
    if (created_ || !color_buffers_.empty() || depth_buffer_) releaseBuffers();
    desc_ = desc;
    // The shared target has the screen's size, not this target's, and is made once: later
    // descriptions that ask for it find g_shared_target set. A failure here does not stop the
    // creation of this target.
    if (desc_.shared && !g_shared_target && renderer_) {
        ref_ptr<AbstractRenderTarget> shared = renderer_->createRenderTarget();
        RenderTargetDesc sharedDesc("shared_render_target_");
        sharedDesc.width = static_cast<uint32_t>(renderer_->getScreenWidth());
        sharedDesc.height = static_cast<uint32_t>(renderer_->getScreenHeight());
        sharedDesc.resolve = true;
        if (shared && shared->create(sharedDesc)) g_shared_target = shared;
    }
    // 0 means that the textures are drawn into directly, 2 or more that separate multisampled
    // surfaces are made. A description with a count of 1 also gives 0.
    const int m = multisampleCount();
    // desc_ keeps the corrected number, since the loops in bind, unbind and endMRT read it again.
    if (desc_.num_textures <= 0) desc_.num_textures = 1;
    if (!device_) return false;
    const std::string fileName = std::string("RenderTargetXBox ") + (desc_.name ? desc_.name : "");
    for (int i = 0; i < desc_.num_textures; ++i) {
        ref_ptr<Texture2XBox> texture(
            new Texture2XBox(desc_.width, desc_.height, desc_.color_format, 1, desc_.name, desc_.target));
        texture->setFileName(fileName);
        if (!texture->isValid()) return false;
        textures_.push_back(ref_ptr<Texture2>(texture.get()));
        // textures_, resolved_ and color_buffers_ grow together, so one index names the same
        // buffer in all three. The flag starts true because nothing has been drawn yet that the
        // texture lacks.
        resolved_.push_back(true);
        IDirect3DSurface9* buffer = nullptr;
        if (m == 0) {
            // The surface is the texture's own top level, so drawing fills the texture and
            // resolveSlot has nothing to copy. The reference is kept in color_buffers_ until
            // releaseBuffers gives it back.
            buffer = texture->getSurfaceLevel(0);
        } else {
            // The samples are kept in the texture's own format, so a resolve copies like for like.
            HR(device_->CreateRenderTarget(desc_.width, desc_.height, Texture2XBox::getD3DFormat(desc_.color_format),
                                           static_cast<D3DMULTISAMPLE_TYPE>(m), 0, FALSE, &buffer, nullptr));
        }
        color_buffers_.push_back(buffer);
    }
    if (desc_.has_depth) {
        if (m == 0) {
            depth_texture_ = new Texture2XBox(desc_.width, desc_.height, desc_.depth_format, 1, desc_.name,
                                              Texture::TARGET_RENDER_DEPTH);
            depth_buffer_ = static_cast<Texture2XBox*>(depth_texture_.get())->getSurfaceLevel(0);
        } else {
            // The TRUE argument lets the device discard the depth values once another depth
            // surface is set, so they can be relied on only while this one stays bound.
            HR(device_->CreateDepthStencilSurface(desc_.width, desc_.height, D3DFMT_D24FS8,
                                                  static_cast<D3DMULTISAMPLE_TYPE>(m), 0, TRUE, &depth_buffer_,
                                                  nullptr));
            depth_texture_ = nullptr;
        }
        if (desc_.drop_extra_texture) extra_texture_ = nullptr;
    }
    created_ = true;
    // Has to follow the assignment of desc_, because the relative viewport is scaled by the
    // target's size.
    setViewport(ViewportDesc{0.f, 0.f, 1.f, 1.f, 0.f, 1.f});
    // Indexed by texture, not by slot: texture 2 bound to slot 0 sets flag 2.
    bound_flags_.assign(static_cast<size_t>(desc_.num_textures), false);
    return true;
}

void RenderTargetXBox::releaseBuffers() {
    if (!device_) return;
    for (int slot = 0; slot < kSlots; ++slot) {
        // Nothing is resolved here, because the textures that would receive the copy are released
        // a few steps later.
        if (slots_[slot] >= 0 && isTextureBound(slots_[slot])) unbindSlot(slot, false, true);
    }
    std::fill(resolved_.begin(), resolved_.end(), false);
    RenderContextLock lock(renderer_, "RenderTargetXBox::releaseBuffers");
    releaseSurface(depth_buffer_);
    for (IDirect3DSurface9*& buffer : color_buffers_) releaseSurface(buffer);
    color_buffers_.clear();
    resolved_.clear();
    textures_.clear();
    depth_texture_ = nullptr;
    extra_texture_ = nullptr;
    bound_flags_.clear();
    created_ = false;
    bound_ = false;
    depth_bound_ = false;
}

void RenderTargetXBox::applyViewport() {
    if (device_) HR(device_->SetViewport(&device_viewport_));
}

// The rectangle is given in fractions of the target: at 1280 x 720, x = 0.5 and width = 0.5 give X
// = 640 and Width = 640, with any fraction of a pixel cut off. The depth range is fixed at 0 to 1
// whatever the description holds. While the target is unbound the result is only stored, and
// bindSlot sends it later.
void RenderTargetXBox::setViewport(const ViewportDesc& viewport) {
    relative_viewport_ = viewport;
    device_viewport_.X = static_cast<DWORD>(viewport.x * desc_.width);
    device_viewport_.Y = static_cast<DWORD>(viewport.y * desc_.height);
    device_viewport_.Width = static_cast<DWORD>(viewport.width * desc_.width);
    device_viewport_.Height = static_cast<DWORD>(viewport.height * desc_.height);
    device_viewport_.MinZ = 0.f;
    device_viewport_.MaxZ = 1.f;
    if (bound_) applyViewport();
}

// Binds the colour buffer chosen by current_texture_. A bad slot, a target not yet created or a
// buffer already bound returns silently, so a second bind cannot replace the saved surface with
// the target's own.
void RenderTargetXBox::bindSlot(int slot, bool useDepth, bool saveDepth) {
    if (slot < 0 || slot >= kSlots || !created_ || !device_) return;
    const int index = current_texture_;
    if (index < 0 || index >= static_cast<int>(color_buffers_.size()) || isTextureBound(index)) return;
    SlotRecord& record = g_slots[slot];
    // Binding over another binding would lose the buffer saved for it.
    if (record.target) {
        LOG_ERROR(Log::GFX, std::string("render target \"") + (desc_.name ? desc_.name : "") + "\" not bound to slot " +
                                std::to_string(slot) + ": \"" + (record.name ? record.name : "") +
                                "\" is bound there and must be unbound first");
        return;
    }
    record.name = desc_.name;
    slots_[slot] = index;
    releaseSurface(record.saved);
    // The call adds a reference, which record.saved owns until the slot is unbound. A slot with
    // nothing in it gives an error and leaves saved null.
    device_->GetRenderTarget(static_cast<DWORD>(slot), &record.saved);
    if (saveDepth) {
        releaseSurface(g_saved_depth);
        device_->GetDepthStencilSurface(&g_saved_depth);
    }
    HR(device_->SetRenderTarget(static_cast<DWORD>(slot), color_buffers_[static_cast<size_t>(index)]));
    depth_bound_ = false;
    if (desc_.has_depth && useDepth) {
        if (FAILED(device_->SetDepthStencilSurface(depth_buffer_))) {
            // Put the slot back as it was, so nothing saved is left behind.
            LOG_ERROR(Log::GFX, std::string("render target \"") + (desc_.name ? desc_.name : "") +
                                    "\": the device refused its depth buffer");
            // Direct3D 9 does not accept null for slot 0, so that slot is set back only if a
            // surface was saved; the others take null, which switches them off. The refused call
            // left the earlier depth surface in place, so its saved reference is dropped without a
            // restore.
            if (record.saved || slot != 0) device_->SetRenderTarget(static_cast<DWORD>(slot), record.saved);
            releaseSurface(record.saved);
            if (saveDepth) releaseSurface(g_saved_depth);
            record = SlotRecord();
            slots_[slot] = -1;
            return;
        }
        depth_bound_ = true;
    } else if (saveDepth) {
        // Without its own depth the target runs with none. The surface bound before may be smaller
        // than the target or have another sample count, a pairing Direct3D 9 does not allow.
        HR(device_->SetDepthStencilSurface(NULL));
    }
    bound_ = true;
    bound_flags_[static_cast<size_t>(index)] = true;
    record.target = this;
    // Drawing makes the texture older than its multisampled buffer; resolveSlot sets the flag
    // again after its copy.
    resolved_[static_cast<size_t>(index)] = false;
    applyViewport();
}

// Undoes bindSlot in a fixed order: resolve while slots_ still names the buffer, restore the
// surfaces, clear the flags, then drop the saved references. A slot this target does not hold
// returns early, so a second call does nothing.
void RenderTargetXBox::unbindSlot(int slot, bool resolveFirst, bool restoreDepth) {
    if (slot < 0 || slot >= kSlots || !device_) return;
    const int index = slots_[slot];
    if (index == -1 || !isTextureBound(index)) return;
    resolved_[static_cast<size_t>(index)] = false;
    if (resolveFirst) resolve(slot, 0, 0, 0, 1, 1);
    SlotRecord& record = g_slots[slot];
    if (record.saved || slot != 0) HR(device_->SetRenderTarget(static_cast<DWORD>(slot), record.saved));
    if (restoreDepth) HR(device_->SetDepthStencilSurface(g_saved_depth));
    bound_flags_[static_cast<size_t>(index)] = false;
    // Stays true while another texture of this target is still bound, as in the middle of
    // unbinding several slots.
    bound_ = std::find(bound_flags_.begin(), bound_flags_.end(), true) != bound_flags_.end();
    if (restoreDepth) depth_bound_ = false;
    slots_[slot] = -1;
    // Released only after the restore: until the device has the surface set again, this may be the
    // last reference to it.
    releaseSurface(record.saved);
    if (restoreDepth) releaseSurface(g_saved_depth);
    record = SlotRecord();
}

// Slot 0 takes the texture in current_texture_; in MRT mode each further slot takes the texture of
// its own number. With 4 textures and 4 slots, slots 1, 2 and 3 get textures 1, 2 and 3. beginMRT
// has to come first for the further slots to be taken.
void RenderTargetXBox::bind(bool useDepth) {
    bindSlot(0, useDepth, true);
    if (!mrt_) return;
    const int last = std::min(desc_.num_textures, kSlots);
    for (int i = 1; i < last; ++i) {
        // If current_texture_ was 2, texture 2 already sits in slot 0, so slot 2 is left as it
        // was.
        if (isTextureBound(i)) continue;
        SlotRecord& record = g_slots[i];
        if (record.target) {
            LOG_ERROR(Log::GFX, std::string("render target \"") + (desc_.name ? desc_.name : "") +
                                    "\" not bound to slot " + std::to_string(i) + ": it is taken");
            continue;
        }
        record.name = desc_.name;
        slots_[i] = i;
        releaseSurface(record.saved);
        device_->GetRenderTarget(static_cast<DWORD>(i), &record.saved);
        HR(device_->SetRenderTarget(static_cast<DWORD>(i), color_buffers_[static_cast<size_t>(i)]));
        record.target = this;
        bound_flags_[static_cast<size_t>(i)] = true;
        resolved_[static_cast<size_t>(i)] = false;
        bound_ = true;
        applyViewport();
    }
    current_texture_ = 0;
}

// The depth surface was saved once, with slot 0, and is restored with it. Only slot 0 is resolved
// here; endMRT resolves the others, so it has to run before this when their multisampled contents
// are needed.
void RenderTargetXBox::unbind(bool resolveFirst) {
    unbindSlot(0, resolveFirst, true);
    if (!mrt_) return;
    const int last = std::min(desc_.num_textures, kSlots);
    for (int i = 1; i < last; ++i) unbindSlot(i, false, false);
}

bool RenderTargetXBox::beginMRT() {
    mrt_ = true;
    return true;
}

bool RenderTargetXBox::endMRT() {
    if (mrt_) {
        const int last = std::min(desc_.num_textures, kSlots);
        for (int i = 1; i < last; ++i) unbindSlot(i, true, false);
    }
    mrt_ = false;
    return true;
}

// Works only while the slot is bound, since slots_ gives the buffer. StretchRect from a
// multisampled surface to a plain one of the same size merges the samples of each pixel.
void RenderTargetXBox::resolveSlot(int slot) {
    const int m = multisampleCount();
    if (m < 2 || slot < 0 || slot >= kSlots || !device_) return;
    const int index = slots_[slot];
    if (index < 0 || index >= desc_.num_textures || index >= static_cast<int>(textures_.size())) return;
    auto* texture = static_cast<Texture2XBox*>(textures_[static_cast<size_t>(index)].get());
    IDirect3DSurface9* level = texture->getSurfaceLevel(0);
    if (level && color_buffers_[static_cast<size_t>(index)]) {
        device_->StretchRect(color_buffers_[static_cast<size_t>(index)], nullptr, level, nullptr, D3DTEXF_NONE);
        resolved_[static_cast<size_t>(index)] = true;
    }
    if (level) level->Release();
}

// True means that the description allows resolving, not that a copy was made: without
// multisampling the texture already holds the picture. The float arguments are not read, and the
// whole surface is copied.
bool RenderTargetXBox::resolve(int slot, float, float, float, float, float) {
    if (!desc_.resolve) return false;
    resolveSlot(slot);
    return true;
}

bool RenderTargetXBox::resolveDepth(float, float, float, float, float) {
    if (multisampleCount() < 2 || !device_) return false;
    // create leaves this null for a multisampled target, so the texture is made at the first depth
    // resolve and kept for later ones.
    if (!depth_texture_) {
        depth_texture_ = new Texture2XBox(desc_.width, desc_.height, Texture::FORMAT_DEPTH32, 1, desc_.name,
                                          Texture::TARGET_RENDER_DEPTH);
    }
    IDirect3DSurface9* level = static_cast<Texture2XBox*>(depth_texture_.get())->getSurfaceLevel(0);
    if (level && depth_buffer_) device_->StretchRect(depth_buffer_, nullptr, level, nullptr, D3DTEXF_NONE);
    if (level) level->Release();
    return true;
}

// Direct3D 9 refuses a whole clear that asks for a depth or stencil the bound surface lacks, so
// the flags follow the real format: D24S8 gives both, a format without stencil bits gives depth
// alone, and an unbound depth buffer gives 0.
DWORD RenderTargetXBox::depthClearFlags() const {
    if (!depth_bound_ || !depth_buffer_) return 0;
    D3DSURFACE_DESC desc{};
    depth_buffer_->GetDesc(&desc);
    const bool stencil = desc.Format == D3DFMT_D24S8 || desc.Format == D3DFMT_D24FS8 || desc.Format == D3DFMT_D15S1 ||
                         desc.Format == D3DFMT_D24X4S4 ||
                         desc.Format == static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z'));
    return D3DCLEAR_ZBUFFER | (stencil ? D3DCLEAR_STENCIL : 0u);
}

void RenderTargetXBox::clear(float r, float g, float b, float a) {
    if (!bound_ || !device_) return;
    const DWORD depth = desc_.has_depth ? depthClearFlags() : 0u;
    HR(device_->Clear(0, NULL, D3DCLEAR_TARGET | depth, packColor(r, g, b, a), 1.0f, 0));
}

// Clear writes its colour to each bound target, so the chosen buffer is moved to slot 0 and the
// other slots are emptied for the call. With index 2 of 3 buffers, slot 0 gets buffer 2, slots 1
// and 2 get null, and afterwards slots 0 to 2 get buffers 0 to 2 again. The end state equals the
// start, so the slot records need no change.
void RenderTargetXBox::clearOneColorAndDepth(int index, float r, float g, float b, float a) {
    if (!bound_ || !device_) return;
    const int count = static_cast<int>(color_buffers_.size());
    const int last = mrt_ ? std::min(count, kSlots) : 1;
    // Only a target bound whole, slot by slot, is rebound for the clear and back.
    bool whole = mrt_ && index >= 0 && index < last;
    // The buffers are put back by number, so a slot that held a different one would come back
    // wrong; such a binding takes the plain clear of whatever is bound.
    for (int slot = 0; whole && slot < last; ++slot) whole = slots_[slot] == slot;
    if (!whole) {
        clear(r, g, b, a);
        return;
    }
    const DWORD depth = desc_.has_depth ? depthClearFlags() : 0u;
    HR(device_->SetRenderTarget(0, color_buffers_[static_cast<size_t>(index)]));
    for (int slot = 1; slot < last; ++slot) HR(device_->SetRenderTarget(static_cast<DWORD>(slot), NULL));
    // Setting slot 0 resets the device's viewport to the whole surface.
    applyViewport();
    HR(device_->Clear(0, NULL, D3DCLEAR_TARGET | depth, packColor(r, g, b, a), 1.0f, 0));
    for (int slot = 0; slot < last; ++slot)
        HR(device_->SetRenderTarget(static_cast<DWORD>(slot), color_buffers_[static_cast<size_t>(slot)]));
    applyViewport();
}

void RenderTargetXBox::clearDepth() {
    const DWORD flags = depthClearFlags();
    if (!flags || !device_) return;
    HR(device_->Clear(0, NULL, flags, 0, 1.0f, 0));
}

void RenderTargetXBox::clearColor(float r, float g, float b, float a) {
    if (!bound_ || !device_) return;
    HR(device_->Clear(0, NULL, D3DCLEAR_TARGET, packColor(r, g, b, a), 1.0f, 0));
}

// g_saved_depth is left alone, so unbind still restores the surface from before the bind. With
// depth_bound_ false, later clears leave out the depth flag.
void RenderTargetXBox::unbindDepth() {
    if (!desc_.has_depth || !device_) return;
    HR(device_->SetDepthStencilSurface(NULL));
    depth_bound_ = false;
}

void RenderTargetXBox::bindDepth() {
    if (!desc_.has_depth || !device_) return;
    HR(device_->SetDepthStencilSurface(depth_buffer_));
    depth_bound_ = true;
}

// Copies colour buffer 0 and does no scaling: a different size is refused. dynamic_cast turns a
// null or a texture of another class into the same false result.
bool RenderTargetXBox::copyToTexture(Texture2* destination, int) {
    auto* dst = dynamic_cast<Texture2XBox*>(destination);
    if (!dst || dst->getWidth() != desc_.width || dst->getHeight() != desc_.height || color_buffers_.empty()) {
        return false;
    }
    IDirect3DSurface9* level = dst->getSurfaceLevel(0);
    if (level && device_) device_->StretchRect(color_buffers_[0], nullptr, level, nullptr, D3DTEXF_NONE);
    if (level) level->Release();
    return true;
}

bool RenderTargetXBox::copyFromTexture(Texture2* source, int index) {
    auto* src = dynamic_cast<Texture2XBox*>(source);
    if (!src || src->getWidth() != desc_.width || src->getHeight() != desc_.height || index < 0 ||
        index >= desc_.num_textures || index >= static_cast<int>(color_buffers_.size())) {
        return false;
    }
    IDirect3DSurface9* level = src->getSurfaceLevel(0);
    if (level && device_) {
        device_->StretchRect(level, nullptr, color_buffers_[static_cast<size_t>(index)], nullptr, D3DTEXF_NONE);
    }
    if (level) level->Release();
    return true;
}

// Bound textures are refused because slots_ and bound_flags_ refer to them by index; after a swap
// they would name a different buffer from the one on the device.
bool RenderTargetXBox::swapTextures(int a, int b) {
    const int count = std::min(desc_.num_textures, static_cast<int>(color_buffers_.size()));
    if (!created_ || a < 0 || b < 0 || a >= count || b >= count || isTextureBound(a) || isTextureBound(b)) {
        return false;
    }
    // Tested after the checks, so a bad or bound index paired with itself still gives false.
    if (a == b) return true;
    // The buffers are drawn into through their slots, so a buffer moves with its texture.
    std::swap(textures_[static_cast<size_t>(a)], textures_[static_cast<size_t>(b)]);
    std::swap(color_buffers_[static_cast<size_t>(a)], color_buffers_[static_cast<size_t>(b)]);
    // vector<bool> hands out proxy objects instead of bool references, so the flags are exchanged
    // through a plain bool.
    const bool resolvedA = resolved_[static_cast<size_t>(a)];
    resolved_[static_cast<size_t>(a)] = resolved_[static_cast<size_t>(b)];
    resolved_[static_cast<size_t>(b)] = resolvedA;
    return true;
}

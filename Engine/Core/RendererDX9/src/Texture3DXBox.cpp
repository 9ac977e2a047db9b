/*
 * Wraps a Direct3D 9 volume texture, created by the constructor or adopted by setImage, and keeps
 * one lock record per mip level in locks_. That table is sized when a texture arrives and cleared
 * in destroy, so its bounds check also rejects locks on an empty object. setVolumeData runs
 * through lock and unlock to write bytes into a level, and saving goes through an in-memory DDS
 * image to the IO engine. The formats and their mapping come from Texture2XBox.
 */
#include "RendererDX9/Texture3DXBox.h"

#include <d3dx9.h>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/Texture2XBox.h"

IDirect3DDevice9* Texture3DXBox::dx_dev_ = nullptr;

namespace {
// A cache separate from the one in Texture2XBox; it stays null, and is tried again, until a
// current renderer exists.
IDirect3DDevice9* volumeDevice() {
    if (!Texture3DXBox::dx_dev_) {
        if (RendererXBox* renderer = RendererXBox::current()) Texture3DXBox::dx_dev_ = renderer->getDevice();
    }
    return Texture3DXBox::dx_dev_;
}
}  // namespace

Texture3DXBox::Texture3DXBox(ETarget target_) : Texture3(target_) { volumeDevice(); }

// levelFlag is a switch, not a count: below 2 gives one level, and 2 or more asks for the full
// chain. A 32x32x32 texture with levelFlag 2 gets 6 levels. On failure valid is false and locks_
// stays empty.
Texture3DXBox::Texture3DXBox(unsigned width_, unsigned height_, unsigned depth_, int levelFlag, const EFormat& format_,
                             ETarget target_)
    : Texture3(width_, height_, depth_, format_, target_) {
    IDirect3DDevice9* device = volumeDevice();
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "Texture3DXBox::Texture3DXBox");
    if (!device ||
        FAILED(device->CreateVolumeTexture(width, height, depth, levelFlag < 2 ? 1 : 0, D3DUSAGE_DYNAMIC,
                                           Texture2XBox::getD3DFormat(format), D3DPOOL_DEFAULT, &texture_, nullptr)) ||
        !texture_) {
        texture_ = nullptr;
        num_levels_ = 0;
        id = 0;
        valid = false;
        return;
    }
    num_levels_ = static_cast<int>(texture_->GetLevelCount());
    // Needed before the first lock, which takes its valid level range from the size of this table.
    locks_.assign(static_cast<size_t>(num_levels_), Texture3Data());
    id = reinterpret_cast<uintptr_t>(texture_);
    addStatistics(1);
}

Texture3DXBox::~Texture3DXBox() { destroy(); }

// Counts width * height * depth / 1024 regardless of format and mip levels, so 64x64x64 adds 256.
// The amount is remembered so that destroy subtracts exactly what was added, even after the size
// members change.
void Texture3DXBox::addStatistics(int sign) {
    RendererMemoryStats& stats = AbstractRenderer::getMemStats();
    if (sign > 0) counted_kib_ = static_cast<int32_t>((static_cast<uint64_t>(width) * height * depth) / 1024);
    addRendererStat(stats.created_tex_, sign);
    addRendererStat(stats.used_tex_vmem_, sign * counted_kib_);
    if (sign < 0) counted_kib_ = 0;
}

// Open boxes are unlocked before the release. A second call finds texture_ null and leaves the
// statistics alone.
void Texture3DXBox::destroy() {
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "Texture3DXBox::destroy");
    if (!texture_) return;
    for (size_t level = 0; level < locks_.size(); ++level) {
        if (locks_[level].data) texture_->UnlockBox(static_cast<UINT>(level));
    }
    locks_.clear();
    addStatistics(-1);
    texture_->Release();
    texture_ = nullptr;
    id = 0;
}

bool Texture3DXBox::isSupportedFormat(const EFormat& f) const {
    switch (f) {
    case FORMAT_RGB8:
    case FORMAT_RGBA8:
    case FORMAT_L8:
    case FORMAT_RGBA8_DEFAULT:
    case FORMAT_RGBA32F:
    case FORMAT_RGB32F:
    case FORMAT_R32F:
    case FORMAT_RGBA16F:
    case FORMAT_RGB16F:
    case FORMAT_R16F:
    case FORMAT_R32F_B: return true;
    default: return false;
    }
}

void Texture3DXBox::bind(int) { RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "Texture3DXBox::bind"); }

// Takes over the caller's reference: it is not increased here, and destroy releases it later. The
// context lock is held while destroy takes it again, so RenderContextLock has to allow nesting on
// one thread.
void Texture3DXBox::setImage(uintptr_t nativeVolumeTexture) {
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "Texture3DXBox::setImage");
    destroy();
    texture_ = reinterpret_cast<IDirect3DVolumeTexture9*>(nativeVolumeTexture);
    if (!texture_) return;
    D3DVOLUME_DESC desc{};
    texture_->GetLevelDesc(0, &desc);
    width = desc.Width;
    height = desc.Height;
    depth = desc.Depth;
    num_levels_ = static_cast<int>(texture_->GetLevelCount());
    locks_.assign(static_cast<size_t>(num_levels_), Texture3Data());
    // Formats that share a storage come back as the first one in the table, so this may differ
    // from the format the texture was made with.
    format = Texture2XBox::getFormatOf(desc.Format);
    id = nativeVolumeTexture;
    addStatistics(1);
}

// Succeeds at once on a level that is already locked, keeping the first lock's mode whatever
// forWriting says. If the device refuses, the record stays empty and the result is false.
bool Texture3DXBox::lock(int level, bool forWriting) {
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "Texture3DXBox::lock");
    if (!texture_ || level < 0 || level >= static_cast<int>(locks_.size())) return false;
    Texture3Data& record = locks_[static_cast<size_t>(level)];
    if (!record.data) {
        D3DLOCKED_BOX box{0, 0, nullptr};
        if (SUCCEEDED(texture_->LockBox(static_cast<UINT>(level), &box, nullptr, forWriting ? 0 : D3DLOCK_READONLY))) {
            record = Texture3Data{box.RowPitch, box.SlicePitch, static_cast<unsigned char*>(box.pBits)};
        }
    }
    return record.data != nullptr;
}

Texture3Data Texture3DXBox::getLockedData(int level) {
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "Texture3DXBox::getLockedData");
    if (level < 0 || level >= static_cast<int>(locks_.size())) return Texture3Data();
    return locks_[static_cast<size_t>(level)];
}

// Does nothing for a level that is not locked, so the device sees one UnlockBox per successful
// LockBox.
void Texture3DXBox::unlock(int level) {
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "Texture3DXBox::unlock");
    if (!texture_ || level < 0 || level >= static_cast<int>(locks_.size())) return;
    if (!locks_[static_cast<size_t>(level)].data) return;
    texture_->UnlockBox(static_cast<UINT>(level));
    locks_[static_cast<size_t>(level)] = Texture3Data();
}

bool Texture3DXBox::isLocked(int level) const {
    return level >= 0 && level < static_cast<int>(locks_.size()) && locks_[static_cast<size_t>(level)].data;
}

// Writes one byte per texel. The source runs with z fastest, then y, then x, while the device box
// has x fastest, so the texels are reordered. With h and d both 4, texel (1, 2, 3) is read at (1 *
// 4 + 2) * 4 + 3 = 27 and written at 3 slices + 2 rows + 1. A source smaller than the level fills
// the corner at the origin.
void Texture3DXBox::setVolumeData(int level, unsigned w, unsigned h, unsigned d, const char* texels) {
    if (!texels || !texture_ || level < 0 || level >= num_levels_) return;
    // The source may not reach past the level.
    D3DVOLUME_DESC desc{};
    texture_->GetLevelDesc(static_cast<UINT>(level), &desc);
    if (w > desc.Width || h > desc.Height || d > desc.Depth) {
        LOG_ERROR(Log::GFX, "setVolumeData: " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(d) +
                                " exceeds level " + std::to_string(level));
        return;
    }
    // If the level was already locked, that lock is reused, and the unlock at the end closes it
    // too.
    if (!lock(level, true)) return;
    const Texture3Data box = locks_[static_cast<size_t>(level)];
    for (unsigned x = 0; x < w; ++x) {
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned z = 0; z < d; ++z) {
                box.data[static_cast<size_t>(z) * box.slice_pitch + static_cast<size_t>(y) * box.row_pitch + x] =
                    static_cast<unsigned char>(texels[(static_cast<size_t>(x) * h + y) * d + z]);
            }
        }
    }
    unlock(level);
}

// Writes DDS whatever file format is asked for, as DDS can hold the slices of a volume. The write
// blocks until the IO engine is done.
bool Texture3DXBox::saveTexture(std::string fileName, EFileFormat) const {
    if (!texture_) return false;
    ID3DXBuffer* buffer = nullptr;
    if (FAILED(D3DXSaveTextureToFileInMemory(&buffer, D3DXIFF_DDS, texture_, nullptr)) || !buffer) return false;
    IOEngine* io = IOEngine::getInstance();
    const bool written =
        io && io->writeEntireFileBlocking(fileName, buffer->GetBufferPointer(), buffer->GetBufferSize()) == IOSTATUS_OK;
    // Released after the write, which reads from its memory, and on success and failure alike.
    buffer->Release();
    return written;
}

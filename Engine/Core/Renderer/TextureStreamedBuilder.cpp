/*
 * Turns stored texels into device textures along two paths. The description path creates and locks
 * a texture in prepare, writes its levels in fill and unlocks them in finish. The raw DDS path
 * does its device work in finish alone, where the whole file goes to the renderer. On both paths
 * finish returns a texture only after a fill has set finished_, and an empty reference otherwise.
 */
#include "Renderer/TextureStreamedBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"

namespace {
constexpr const char* kTDBuilderName = "Texture2StreamedBuilderTD";
// What the description-builder counts for itself and for each level it holds.
constexpr int kTDBuilderBytes = 24;
constexpr int kTDLevelBytes = 8;

// Logs under the builder's name and returns null when there is no current renderer; callers then
// give up with false or an empty reference.
AbstractRenderer* renderer(const char* builder) {
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    if (!r) LOG_ERROR(Log::GFX, std::string(builder) + ": no renderer to make the texture");
    return r;
}
}  // namespace

// The first stage that fails skips the rest, but release runs either way. The local reference
// keeps the result alive when release drops the builder's own.
ref_ptr<Texture> TextureStreamedBuilder::buildNow() {
    ref_ptr<Texture> built;
    if (prepare() && fill() && isFinished()) built = finish();
    release();
    return built;
}

ref_ptr<Texture> Texture2StreamedBuilderRawDDS::finish() {
    if (!finished_ || !buffer_) return ref_ptr<Texture>();
    AbstractRenderer* r = renderer("Texture2StreamedBuilderRawDDS");
    if (!r) return ref_ptr<Texture>();
    // Negative maxima become 0, which means no limit; cast directly, -1 would turn into a huge
    // unsigned size.
    texture_ = r->createTexture(buffer_, size_, r->getTextureQuality(), static_cast<unsigned>(std::max(width_, 0)),
                                static_cast<unsigned>(std::max(height_, 0)));
    return texture_;
}

ref_ptr<Texture> TextureCubeStreamedBuilderRawDDS::finish() {
    if (!finished_ || !buffer_) return ref_ptr<Texture>();
    AbstractRenderer* r = renderer("TextureCubeStreamedBuilderRawDDS");
    if (!r) return ref_ptr<Texture>();
    // A cube is square: the smaller of the two maxima bounds its edge.
    const int limit = width_ > 0 && height_ > 0 ? std::min(width_, height_) : std::max(std::max(width_, height_), 0);
    // Maxima of 512 and 256 give a limit of 256; 512 and 0 give 512, since a 0 sets no limit; 0
    // and 0 give 0.
    texture_ = r->createCubeTexture(buffer_, size_, 0, true, static_cast<unsigned>(limit));
    return texture_;
}

Texture2StreamedBuilderTD::Texture2StreamedBuilderTD(const TextureDesc& desc)
    : TextureStreamedBuilder(desc.name ? desc.name : ""), desc_(desc) {
    // The copied description still points at the caller's name, which may go away, so a static
    // string replaces it. The base has already copied the name into fileName_.
    desc_.name = kTDBuilderName;
    desc_.volume_data = nullptr;
    desc_.num_levels = std::clamp(desc_.num_levels, 0, TextureDesc::kMaxLevels);
    // The stream thread writes from these copies long after the caller's
    // description has gone.
    for (TextureDesc::Level& level : desc_.levels) {
        if (!level.data || level.size <= 0) {
            level.data = nullptr;
            level.size = 0;
            continue;
        }
        // If this allocation fails, the level ends up with null data and size 0, and fill skips
        // it.
        void* copy = std::malloc(static_cast<size_t>(level.size));
        if (copy) std::memcpy(copy, level.data, static_cast<size_t>(level.size));
        level.data = copy;
        if (!copy) level.size = 0;
    }
}

Texture2StreamedBuilderTD::~Texture2StreamedBuilderTD() {
    // A builder dropped half way still gives back its locks and texels.
    unlockLevels();
    freeLevels();
}

// Called from finish, release and the destructor; locked_ makes every call after the first do
// nothing. It relies on num_levels still being the count that prepare locked.
void Texture2StreamedBuilderTD::unlockLevels() {
    if (!texture_ || !locked_) return;
    for (int level = 0; level < desc_.num_levels; ++level) texture_->unlock(level);
    locked_ = false;
}

// Walks the whole array and not just num_levels, because prepare may have lowered that count after
// the constructor copied the texels. Cleared pointers make a second call harmless.
void Texture2StreamedBuilderTD::freeLevels() {
    for (TextureDesc::Level& level : desc_.levels) {
        std::free(const_cast<void*>(level.data));
        level.data = nullptr;
        level.size = 0;
    }
}

// The members are set only once every level is locked, so a failure leaves texture_ empty and fill
// and finish refuse to run.
bool Texture2StreamedBuilderTD::prepare() {
    AbstractRenderer* r = renderer(kTDBuilderName);
    if (!r) return false;
    ref_ptr<Texture2> made = r->createTexture(desc_.format, desc_.data_type, desc_.target, desc_.width, desc_.height,
                                              nullptr, desc_.num_levels, kTDBuilderName, false);
    if (!made || !made->isValid()) return false;
    // A description may ask for more levels than the texture's size has.
    desc_.num_levels = std::min(desc_.num_levels, made->getNumMipLevels());
    for (int level = 0; level < desc_.num_levels; ++level) {
        if (!made->lock(level, true)) {
            LOG_ERROR(Log::GFX, std::string(kTDBuilderName) + ": level " + std::to_string(level) +
                                    " of the new texture cannot be locked");
            // When level 3 fails, levels 0 to 2 are unlocked before the new texture is dropped.
            for (int locked = 0; locked < level; ++locked) made->unlock(locked);
            return false;
        }
    }
    texture_ = made;
    locked_ = true;
    return true;
}

bool Texture2StreamedBuilderTD::fill() {
    if (!texture_) return false;
    for (int level = 0; level < desc_.num_levels; ++level) {
        const TextureDesc::Level& l = desc_.levels[level];
        if (!l.data) continue;
        // Each level halves the size, but never below 1: level 7 of a 256 by 64 texture is 2 by 1,
        // as 64 >> 7 would be 0.
        texture_->setImage(l.data, l.size, std::max(desc_.width >> level, 1u), std::max(desc_.height >> level, 1u),
                           l.row_pitch, desc_.format, desc_.data_type, static_cast<unsigned>(level));
    }
    finished_ = true;
    return true;
}

ref_ptr<Texture> Texture2StreamedBuilderTD::finish() {
    if (!finished_ || !texture_) return ref_ptr<Texture>();
    unlockLevels();
    return texture_;
}

// The unlock must come before the reference is cleared, because unlockLevels needs the texture.
void Texture2StreamedBuilderTD::release() {
    unlockLevels();
    freeLevels();
    texture_ = nullptr;
}

// Two levels of 1024 and 256 bytes give 24 + (8 + 1024) + (8 + 256) = 1320. After release the
// sizes are 0 and only the fixed parts count.
int Texture2StreamedBuilderTD::getMemorySize() const {
    int bytes = kTDBuilderBytes;
    for (int level = 0; level < desc_.num_levels; ++level) bytes += kTDLevelBytes + desc_.levels[level].size;
    return bytes;
}

/*
 * Queues draw commands and then either draws them pass by pass or hands them to a DrawCommandChunk
 * for later playback; both routes leave the queues empty. Geometry commands sit in one growable
 * array, vertex ranges in two lists, with or without parameters. Within a pass the three queues
 * are drawn one after another, so the order of adding holds only inside each queue.
 */
#include "Renderer/Technique.h"

#include <algorithm>
#include <bit>

#include "Renderer/EffectRegistry.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/VertexBuffer.h"

void DrawCommandArray::reserveExactly(uint32_t capacity) {
    // A request for 0 still gets one slot, so data_ is never null. Earlier commands are dropped,
    // not carried over.
    data_ = std::make_unique<DrawCommand[]>(std::max<uint32_t>(capacity, 1));
    capacity_ = std::max<uint32_t>(capacity, 1);
    count_ = 0;
}

void DrawCommandArray::push(const GeoChunk* chunk, const EffectParams& params) {
    if (count_ == capacity_) {
        // Growth goes to the next power of two: a full array of 4 gives bit_ceil(5) = 8, and a
        // full exact copy of 5 gives bit_ceil(6) = 8.
        const uint32_t grown = std::bit_ceil(count_ + 1);
        auto bigger = std::make_unique<DrawCommand[]>(grown);
        std::copy(data_.get(), data_.get() + count_, bigger.get());
        data_ = std::move(bigger);
        capacity_ = grown;
    }
    // Written in place: a temporary command would copy the parameter block twice.
    DrawCommand& command = data_[count_++];
    command.chunk = chunk;
    command.params = params;
}

void DrawCommandArray::push(const GeoChunk* chunk, const EffectParams& params, const EffectParams& overlay) {
    push(chunk, params);
    // The command is looked up after the push, which may have moved the storage. The overlay
    // changes only the queued copy, not the caller's parameters.
    data_[count_ - 1].params.overrideParams(overlay);
}

std::unique_ptr<DrawCommandArray> DrawCommandArray::copyExact() const {
    auto copy = std::make_unique<DrawCommandArray>(count_);
    std::copy(data_.get(), data_.get() + count_, copy->data_.get());
    // The constructor leaves the count at 0, so it has to be set here or the copy would look
    // empty.
    copy->count_ = count_;
    return copy;
}

Technique::Technique(ETechniqueQualityType quality, int priority, TechniqueStage stage)
    : priority_(priority), stage_(stage), quality_(quality) {}

void Technique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(material->getDirLightIntensity(), material->getRim(), material->getAmbientSpec()));
}

void Technique::addDrawCommandLegacyVB(VertexBuffer* buffer, int first, int last) {
    legacy_commands_.push_back(LegacyDrawCommand{buffer, first, last});
}

void Technique::addDrawCommandLegacyVBParams(VertexBuffer* buffer, int first, int last, const EffectParams& params) {
    legacy_param_commands_.push_back(LegacyParamDrawCommand{buffer, first, last, params});
}

uint32_t Technique::numDrawCommands() const {
    return draw_commands_.size() + static_cast<uint32_t>(legacy_commands_.size() + legacy_param_commands_.size());
}

void Technique::drawQueuedOnce(const DrawCommandArray& commands, const std::list<LegacyDrawCommand>& legacy,
                               const std::list<LegacyParamDrawCommand>& legacyParams) {
    // Leaving before Begin() keeps Begin and End paired. executeDrawCommands() still empties the
    // queues afterwards, so undrawn commands do not pile up.
    if (!drawsQueuedRanges()) return;
    Begin();
    for (uint32_t i = 0; i < commands.size(); ++i) FillBuffer(commands[i].chunk, commands[i].params);
    for (const LegacyDrawCommand& c : legacy) {
        if (c.buffer) c.buffer->drawRange(static_cast<unsigned>(c.first), static_cast<unsigned>(c.last));
    }
    for (const LegacyParamDrawCommand& c : legacyParams) {
        // The null chunk means parameters only: an implementation of FillBuffer must accept it and
        // apply the block before the range is drawn.
        FillBuffer(nullptr, c.params);
        if (c.buffer) c.buffer->drawRange(static_cast<unsigned>(c.first), static_cast<unsigned>(c.last));
    }
    End();
}

void Technique::executeDrawCommands() {
    if (numDrawCommands() == 0) return;
    // The queues must survive until the last pass, hence the clearing after the loop: 3 commands
    // and 2 passes make 6 draws.
    for (uint32_t p = 0; p < num_passes_; ++p) {
        setPass(p);
        drawQueuedOnce(draw_commands_, legacy_commands_, legacy_param_commands_);
    }
    clearDrawCommands();
}

void Technique::pullDrawCommands(DrawCommandChunk& chunk) {
    if (numDrawCommands() == 0) return;
    // The pass count stays: a recorded chunk plays pass 0 only, and the live
    // queues of later frames still draw every pass.
    chunk.technique = this;
    // The parameters are copied but the geometry is held by plain pointer, so each GeoChunk must
    // outlive the playback. With nothing queued the early return above leaves the chunk unchanged.
    chunk.commands = draw_commands_.copyExact();
    chunk.legacy_commands = legacy_commands_;
    chunk.legacy_param_commands = legacy_param_commands_;
    clearDrawCommands();
}

uint32_t Technique::clearDrawCommands() {
    // Counted before the queues are emptied, since the caller gets the number dropped.
    const uint32_t dropped = numDrawCommands();
    draw_commands_.clear();
    legacy_commands_.clear();
    legacy_param_commands_.clear();
    return dropped;
}

void Technique::cleanBuffers() {
    // Unlike clearDrawCommands(), this gives up the grown array, so later pushes must grow it
    // again from one slot.
    draw_commands_.reset();
    legacy_commands_.clear();
    legacy_param_commands_.clear();
}

// The ambient-occlusion fields of the level's mesh instances. Each field is a
// draw chunk of its own (its geometry and parameter block); the scene draws
// them all with its one effect for every recorded render job.
#pragma once

#include <cstddef>
#include <vector>

#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/GeoChunk.h"

class AOFScene {
public:
    AOFScene() = default;
    // Releases every registered field.
    ~AOFScene();
    AOFScene(const AOFScene&) = delete;
    AOFScene& operator=(const AOFScene&) = delete;

    void setEffect(Effect* effect) { effect_ = effect; }
    Effect* getEffect() const { return effect_.get(); }

    // A field registered twice is drawn twice; removal takes every entry.
    void addField(const ref_ptr<GeoChunk>& field);
    bool removeField(const GeoChunk* field);
    void clear() { fields_.clear(); }
    size_t getNumFields() const { return fields_.size(); }

    // For the render job being recorded: one draw per field with the field's
    // own parameter block; nothing without fields or without an effect.
    void createRenderCommands();

private:
    ref_ptr<Effect> effect_;
    std::vector<ref_ptr<GeoChunk>> fields_;
};

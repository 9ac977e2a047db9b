#include "Asset/src/AOFScene.h"

#include <algorithm>

AOFScene::~AOFScene() { clear(); }

void AOFScene::addField(const ref_ptr<GeoChunk>& field) {
    if (field) fields_.push_back(field);
}

bool AOFScene::removeField(const GeoChunk* field) {
    const size_t before = fields_.size();
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [field](const ref_ptr<GeoChunk>& f) { return f.get() == field; }),
                  fields_.end());
    return fields_.size() != before;
}

void AOFScene::createRenderCommands() {
    if (!effect_ || fields_.empty()) return;
    for (const ref_ptr<GeoChunk>& field : fields_) effect_->addDrawCommand(field.get(), field->getEffectParams());
}

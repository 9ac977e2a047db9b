/*
 * Sets up an entity's name and stages: the constructors other than the copy constructor go through
 * Initialize, which always starts the update stage at 4, while copying takes both stages from the
 * source.
 */
#include "AbstractEntity.h"

AbstractEntity::AbstractEntity() { Initialize(std::string(), 0); }

AbstractEntity::AbstractEntity(const std::string& name) { Initialize(name, 0); }

AbstractEntity::AbstractEntity(const std::string& name, ERenderStage renderStage) { Initialize(name, renderStage); }

AbstractEntity::AbstractEntity(const AbstractEntity& other)
    : Referenced(other), name_(other.name_), render_stage_(other.render_stage_), update_stage_(other.update_stage_) {}

AbstractEntity::~AbstractEntity() = default;

void AbstractEntity::Initialize(const std::string& name, ERenderStage renderStage) {
    name_ = name;
    render_stage_ = renderStage;
    update_stage_ = 4;
}

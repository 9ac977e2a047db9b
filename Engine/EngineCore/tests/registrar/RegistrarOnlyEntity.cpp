// An entity type that nothing refers to: only its static registrar makes it
// known, so it is found by name only when its library is linked whole.
#include "Scene/EntityFactory.h"

namespace {
class RegistrarOnlyEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(RegistrarOnlyEntity)
    void Init(const char*) override {}
    void Render() override {}
};
}  // namespace

ENTITY_FACTORY_REGISTER(RegistrarOnlyEntity)

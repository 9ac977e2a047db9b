// One mesh of a mesh base: its description and the names of the material
// configuration and effect it is drawn with. Drawing, materials and
// per-mesh trees come with the rest of the mesh classes.
#pragma once

#include <string>

#include "Core/Kernel/Referenced.h"

#include "Asset/src/ms3d/M3DFileInfoContent.h"

class M3DMesh : public Referenced {
public:
    explicit M3DMesh(const M3DMeshDesc& desc) : desc_(desc), material_name_(desc.material) {}

    const M3DMeshDesc& getDesc() const { return desc_; }
    const std::string& getName() const { return desc_.name; }
    const std::string& getMaterialName() const { return material_name_; }
    const std::string& getEffectName() const { return effect_name_; }
    void setEffectName(const std::string& name) { effect_name_ = name; }
    uint32_t getFirstIndex() const { return desc_.first_index; }
    uint32_t getIndexCount() const { return desc_.index_count; }

private:
    M3DMeshDesc desc_;
    std::string material_name_;
    std::string effect_name_;
};

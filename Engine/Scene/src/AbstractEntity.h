// The base of every engine module that lives for a level or a whole run
// (assets, particles, terrain, the console ...): a named object with the
// frame callbacks the frame loop calls from registration to shutdown.
#pragma once

#include <string>
#include <typeinfo>

#include "Kernel/Referenced.h"
#include "Scene/FrameContext.h"

class AbstractCamera;

class AbstractEntity : public Referenced {
public:
    typedef int ERenderStage;
    typedef int EUpdateStage;

    AbstractEntity();
    explicit AbstractEntity(const std::string& name);
    AbstractEntity(const std::string& name, ERenderStage renderStage);
    AbstractEntity(const AbstractEntity& other);

    // A new, default-constructed object of the same class, not a copy.
    virtual AbstractEntity* Clone() = 0;
    virtual const char* GetType() = 0;
    // True when the type is exactly this object's dynamic type.
    virtual bool compareType(const std::type_info& type) = 0;
    virtual void Init(const char* argument) = 0;
    virtual void Shutdown() {}
    virtual void InitType() {}
    virtual void RenderPrepass() {}
    virtual void Render() = 0;
    virtual void RenderDepth() {}
    virtual void RenderZPass() {}
    // The frame callbacks: before the physics step and after it, with the frame the root counts.
    virtual void FrameMove(const FrameContext&) {}
    virtual void FrameMoveNoPhysic(const FrameContext&) {}
    virtual void UpdateFromCamera(const AbstractCamera* camera) { (void)camera; }

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    ERenderStage GetRenderStage() const { return render_stage_; }
    void SetRenderStage(ERenderStage stage) { render_stage_ = stage; }
    EUpdateStage GetUpdateStage() const { return update_stage_; }
    void SetUpdateStage(EUpdateStage stage) { update_stage_ = stage; }

protected:
    ~AbstractEntity() override;

private:
    void Initialize(const std::string& name, ERenderStage renderStage);

    std::string name_;
    ERenderStage render_stage_ = 0;
    EUpdateStage update_stage_ = 4;
};

// The three type operations every entity class writes the same way.
#define ENTITY_TYPE_OPERATIONS(Class)                        \
    AbstractEntity* Clone() override { return new Class(); } \
    const char* GetType() override { return #Class; }        \
    bool compareType(const std::type_info& type) override { return type == typeid(*this); }

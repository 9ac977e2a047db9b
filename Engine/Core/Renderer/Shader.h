// One technique of one effect file as the drawing code sees it: its macros,
// the typed parameters the code writes, the samplers it binds and blocks of
// raw constants. Only what changed since the last commit is uploaded, and
// every device action goes through the renderer's shader access.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/ShaderAccess.h"
#include "Renderer/Texture.h"

class VertexDescription;

// A block of 4-component shader constant registers that techniques write raw.
struct ShaderConstantBlock {
    ShaderConstantBlock(int vs, int ps, int registers, bool zeroed);
    ~ShaderConstantBlock();
    ShaderConstantBlock(const ShaderConstantBlock&) = delete;
    ShaderConstantBlock& operator=(const ShaderConstantBlock&) = delete;

    static constexpr int kRegisterBytes = 16;

    int vertexRegister;
    int pixelRegister;
    float* data;
    int count;
    bool ownsData;
};

class ShaderVariableInterface {
public:
    ShaderVariableInterface(const std::string& name, ShaderParameterHandle handle) : name_(name), handle_(handle) {}
    virtual ~ShaderVariableInterface() = default;
    ShaderVariableInterface(const ShaderVariableInterface&) = delete;
    ShaderVariableInterface& operator=(const ShaderVariableInterface&) = delete;

    virtual void upload(ShaderAccess* access) = 0;
    // Same name and handle, no value, dirty.
    virtual ShaderVariableInterface* clone() const = 0;

    const std::string& getName() const { return name_; }
    ShaderParameterHandle getParameterHandle() const { return handle_; }
    bool isDirty() const { return dirty_; }
    bool ownsValue() const { return owns_value_; }
    void setParameterHandle(ShaderParameterHandle handle) { handle_ = handle; }

protected:
    std::string name_;
    ShaderParameterHandle handle_;
    bool owns_value_ = false;
    bool dirty_ = true;
};

// T is one of float, bool, int, float*, Point2D, Point3D, Point4D, matrix_t,
// matrix4_array, Point4D_array or float_array. The array types keep only the
// caller's pointer and count.
template <typename T>
class ShaderVariable : public ShaderVariableInterface {
public:
    using ShaderVariableInterface::ShaderVariableInterface;

    void set(const T& value) {
        if (!value_) {
            value_ = std::make_unique<T>();
            owns_value_ = true;
        }
        *value_ = value;
        dirty_ = true;
    }
    // A null matrix stores zeros.
    void set(const matrix_t* value) requires std::is_same_v<T, matrix_t> {
        matrix_t zeros;
        std::memset(zeros.m, 0, sizeof zeros.m);
        set(value ? *value : zeros);
    }
    const T* get() const { return value_.get(); }

    void upload(ShaderAccess* access) override {
        if (!dirty_ || handle_ == 0 || !value_ || !access) return;
        if constexpr (std::is_same_v<T, bool>) {
            access->setParameter(handle_, static_cast<int>(*value_));
        } else if constexpr (std::is_same_v<T, float*>) {
            access->setParameter(handle_, static_cast<const float*>(*value_));
        } else {
            access->setParameter(handle_, *value_);
        }
        // Storage it does not own may change behind its back: uploaded at every commit.
        if (owns_value_) dirty_ = false;
    }
    ShaderVariableInterface* clone() const override { return new ShaderVariable<T>(name_, handle_); }

private:
    std::unique_ptr<T> value_;
};

class ShaderTextureStage {
public:
    ShaderTextureStage(const std::string& name, ShaderParameterHandle handle, ShaderAccess* access);
    virtual ~ShaderTextureStage() = default;
    ShaderTextureStage(const ShaderTextureStage&) = delete;
    ShaderTextureStage& operator=(const ShaderTextureStage&) = delete;

    ref_ptr<Texture> getTexture() const { return ref_ptr<Texture>(texture_); }
    // A stage whose sampler the effect lacks keeps no texture.
    void setTexture(ref_ptr<Texture>& texture) { texture_ = used_by_shader_ ? texture.get() : nullptr; }
    void assignTexture(Texture*& texture) { texture_ = used_by_shader_ ? texture : nullptr; }
    void takeTexture(ref_ptr<Texture> texture) { texture_ = used_by_shader_ ? texture.get() : nullptr; }
    void clearTexture() { texture_ = nullptr; }
    void setSamplerIndex(int index) {
        if (used_by_shader_) sampler_index_ = index;
    }
    void setAddressMode(int axis, int mode);
    // Binds the texture when it or the sampler changed since the last bind.
    void apply();
    void unbind();

    const std::string& getName() const { return name_; }
    ShaderParameterHandle getParameterHandle() const { return handle_; }
    int getSamplerIndex() const { return sampler_index_; }
    bool isUsedByShader() const { return used_by_shader_; }
    uintptr_t getBoundTextureId() const { return bound_texture_id_; }
    void setSource(ShaderTextureStage* source) { source_ = source; }

private:
    ShaderAccess* access_;
    std::string name_;
    ShaderParameterHandle handle_;
    // No reference: the texture's owner keeps it alive.
    Texture* texture_ = nullptr;
    uintptr_t bound_texture_id_ = 0;
    int sampler_index_ = 0;
    int bound_sampler_index_ = 0;
    bool used_by_shader_;
    ShaderTextureStage* source_ = nullptr;
};

class Shader : public Referenced {
public:
    Shader(ShaderAccess* access, const std::string& effectFile, const std::string& techniqueName);
    // Copies the file, technique and clones of the variables; the copy sets itself up anew.
    Shader(const Shader& other);
    Shader& operator=(const Shader&) = delete;
    ~Shader() override;

    bool compile();
    void begin(bool commit, int pass);
    void commitChanges();
    void end();

    void setMacro(const std::string& name, const std::string& value) { macros_[name] = value; }
    void setMacros(const ShaderMacros& macros) {
        if (&macros != &macros_) macros_ = macros;
    }
    const ShaderMacros& getMacros() const { return macros_; }
    void setVertexDescription(const VertexDescription* description) { vertex_description_ = description; }

    int findVariable(const std::string& name) const;
    bool hasVariable(const std::string& name) const { return findVariable(name) >= 0; }
    ShaderVariableInterface* lookupVariable(const std::string& name) const;
    bool hasParameter(const std::string& name) const;

    // A variable of a taken name is updated in place, so pointers to it stay valid.
    template <typename T>
    ShaderVariable<T>* createVariable(const std::string& name, const T& initial);

    ShaderTextureStage* getTextureStage(const std::string& name);
    int findTextureStage(const std::string& name) const;
    ShaderTextureStage* bindTexture(ShaderTextureStage* source);
    ShaderConstantBlock* getVariable(const std::string& name, int count, int defaultRegister, bool vertexShader,
                                     bool pixelShader);
    ShaderConstantBlock* getIntVariable(const std::string& name, int count, int defaultRegister);

    ShaderHandlePtr getHandle() const { return handle_; }
    int getPassCount() const { return pass_count_; }
    bool isSetupTried() const { return setup_tried_; }
    bool isInPass() const { return in_pass_; }
    const std::string& getEffectFile() const { return effect_file_; }
    const std::string& getTechniqueName() const { return technique_name_; }
    ShaderAccess* getAccess() const { return access_; }

private:
    void releaseAll();
    // A variable that only names a register block's parameter: it holds no value, so it never uploads over what
    // the block writes straight to the registers.
    template <typename T>
    ShaderVariableInterface* createBlockVariable(const std::string& name);
    template <typename T>
    static ShaderParameterHandle lookup(ShaderAccess* access, ShaderHandlePtr handle, const std::string& name,
                                        const T& initial);

    ShaderHandlePtr handle_ = nullptr;
    bool setup_tried_ = false;
    bool in_pass_ = false;
    int pass_count_ = 0;
    std::string effect_file_;
    std::string technique_name_;
    ShaderAccess* access_;
    const VertexDescription* vertex_description_ = nullptr;
    std::vector<ShaderVariableInterface*> variables_;
    std::vector<ShaderTextureStage*> texture_stages_;
    std::vector<ShaderConstantBlock*> constant_blocks_;
    std::vector<ShaderConstantBlock*> int_constant_blocks_;
    ShaderMacros macros_;
};

template <typename T>
ShaderParameterHandle Shader::lookup(ShaderAccess* access, ShaderHandlePtr handle, const std::string& name,
                                     const T& initial) {
    ShaderParameterHandle p = 0;
    if (!access) return 0;
    if constexpr (std::is_same_v<T, bool>) {
        access->getParameterHandle(handle, name, &p, static_cast<int>(initial));
    } else if constexpr (std::is_same_v<T, float*>) {
        access->getParameterHandle(handle, name, &p, static_cast<const float*>(initial));
    } else {
        access->getParameterHandle(handle, name, &p, initial);
    }
    return p;
}

template <typename T>
ShaderVariable<T>* Shader::createVariable(const std::string& name, const T& initial) {
    const int i = findVariable(name);
    if (i >= 0) {
        // Same name and type: the caller's earlier pointer stays valid.
        if (auto* same = dynamic_cast<ShaderVariable<T>*>(variables_[i])) {
            same->setParameterHandle(lookup(access_, handle_, name, initial));
            same->set(initial);
            return same;
        }
    }
    auto* variable = new ShaderVariable<T>(name, lookup(access_, handle_, name, initial));
    variable->set(initial);
    if (i >= 0) {
        delete variables_[i];
        variables_[i] = variable;
    } else {
        variables_.push_back(variable);
    }
    return variable;
}

template <typename T>
ShaderVariableInterface* Shader::createBlockVariable(const std::string& name) {
    auto* variable = new ShaderVariable<T>(name, lookup(access_, handle_, name, T()));
    variables_.push_back(variable);
    return variable;
}

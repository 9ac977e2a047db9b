/*
 * Runs one effect technique through the renderer's ShaderAccess: set-up, parameter upload, texture
 * binding and passes. A shader is set up on its first begin unless compile was called before;
 * begin opens the pass, commitChanges sends changed variables and textures, and end unbinds the
 * textures and closes the pass. Variables, texture stages and constant blocks are created on
 * request, found again by name or register, and owned by the shader until it is destroyed.
 */
#include "Renderer/Shader.h"

#include "Renderer/AbstractRenderer.h"

// Each register holds 4 floats, so 3 registers allocate 12. A negative count allocates none,
// though count keeps the value given. Without zeroed the contents are undefined until written.
ShaderConstantBlock::ShaderConstantBlock(int vs, int ps, int registers, bool zeroed)
    : vertexRegister(vs), pixelRegister(ps), count(registers), ownsData(true) {
    const size_t floats = static_cast<size_t>(registers > 0 ? registers : 0) * 4;
    data = zeroed ? new float[floats]() : new float[floats];
}

ShaderConstantBlock::~ShaderConstantBlock() {
    // The data is freed with delete[], so an owning block must hold memory from new[].
    if (ownsData) delete[] data;
}

// A handle of 0 means the effect lacks the sampler. That is settled here for the stage's lifetime:
// such a stage stores no texture and apply and unbind do nothing.
ShaderTextureStage::ShaderTextureStage(const std::string& name, ShaderParameterHandle handle, ShaderAccess* access)
    : access_(access), name_(name), handle_(handle), used_by_shader_(handle != 0) {}

void ShaderTextureStage::setAddressMode(int axis, int mode) {
    if (!access_) return;
    access_->setTextureAddress(handle_, axis, mode, source_ ? source_->sampler_index_ : sampler_index_);
}

void ShaderTextureStage::apply() {
    if (!used_by_shader_ || !access_) return;
    // A linked source supplies both texture and sampler index, while the handle and the record of
    // what is bound stay this stage's own.
    Texture* texture = source_ ? source_->texture_ : texture_;
    const int sampler = source_ ? source_->sampler_index_ : sampler_index_;
    if (texture) {
        if (texture->getID() == bound_texture_id_ && sampler == bound_sampler_index_) return;
        // A texture on its way out is dropped, never bound.
        if (texture->referenceCount() < 1) {
            texture_ = nullptr;
            return;
        }
        access_->setTexture(handle_, texture, sampler);
        bound_texture_id_ = texture->getID();
        bound_sampler_index_ = sampler;
    } else if (bound_texture_id_ != 0) {
        unbind();
    }
}

void ShaderTextureStage::unbind() {
    if (!used_by_shader_ || bound_texture_id_ == 0 || !access_) return;
    // Clears the sampler that was really bound, since sampler_index_ may have changed after the
    // bind. Zeroing the id makes the next apply bind again.
    access_->clearTexture(handle_, 0, bound_sampler_index_);
    bound_texture_id_ = 0;
    bound_sampler_index_ = 0;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // On Direct3D 11 the stage also forgets its own texture, so the caller must set it again
    // before the next pass. Other back ends keep it and rebind it.
    if (renderer && renderer->getRenderApi() == AbstractRenderer::RENDER_API_DX11) texture_ = nullptr;
}

Shader::Shader(ShaderAccess* access, const std::string& effectFile, const std::string& techniqueName)
    : effect_file_(effectFile), technique_name_(techniqueName), access_(access) {}

// The copy sets itself up anew: sharing the handle would release it twice.
Shader::Shader(const Shader& other)
    : Referenced(), effect_file_(other.effect_file_), technique_name_(other.technique_name_), access_(other.access_) {
    // Clones carry no value, so they upload nothing until set is called. Macros, vertex
    // description, texture stages and blocks are not taken over.
    for (const ShaderVariableInterface* v : other.variables_) variables_.push_back(v->clone());
}

Shader::~Shader() { releaseAll(); }

// Every variable, stage and block pointer handed out earlier dangles after this. The access must
// still be alive, as it takes the handle back.
void Shader::releaseAll() {
    for (ShaderVariableInterface* v : variables_) delete v;
    for (ShaderTextureStage* s : texture_stages_) delete s;
    for (ShaderConstantBlock* b : constant_blocks_) delete b;
    for (ShaderConstantBlock* b : int_constant_blocks_) delete b;
    variables_.clear();
    texture_stages_.clear();
    constant_blocks_.clear();
    int_constant_blocks_.clear();
    macros_.clear();
    if (access_ && handle_) access_->releaseShader(handle_);
    handle_ = nullptr;
}

bool Shader::compile() {
    // Set before the outcome is known, so begin does not retry a failed set-up at every pass; only
    // another compile call does. Macros or a vertex description changed later also need that call.
    setup_tried_ = true;
    if (!access_) {
        pass_count_ = 0;
        return false;
    }
    // A new set-up replaces the old handle, which goes back to the access.
    ShaderHandlePtr previous = handle_;
    handle_ = nullptr;
    pass_count_ = access_->setupShader(effect_file_, technique_name_, macros_, &handle_, vertex_description_);
    // If the access returns the same handle again, releasing it would free the one now in use.
    if (previous && previous != handle_) access_->releaseShader(previous);
    return pass_count_ != 0;
}

void Shader::begin(bool commit, int pass) {
    if (!setup_tried_) compile();
    if (access_) access_->beginPass(static_cast<unsigned>(pass), handle_);
    // Must be set before commitChanges, which passes the commit on to the device side only inside
    // a pass.
    in_pass_ = true;
    if (commit) commitChanges();
}

void Shader::commitChanges() {
    if (!setup_tried_ || !access_) return;
    // Has to come before the uploads, because parameter writes fail with no current shader.
    access_->setCurrentShader(handle_);
    for (auto it = variables_.rbegin(); it != variables_.rend(); ++it) {
        if ((*it)->isDirty()) (*it)->upload(access_);
    }
    for (auto it = texture_stages_.rbegin(); it != texture_stages_.rend(); ++it) (*it)->apply();
    if (in_pass_) access_->commitChanges();
}

void Shader::end() {
    if (!access_) return;
    for (auto it = texture_stages_.rbegin(); it != texture_stages_.rend(); ++it) (*it)->unbind();
    access_->endPass();
    in_pass_ = false;
}

// The index is a position in variables_, which createVariable uses to replace an entry of another
// type in place.
int Shader::findVariable(const std::string& name) const {
    for (int i = static_cast<int>(variables_.size()) - 1; i >= 0; --i) {
        if (variables_[i]->getName() == name) return i;
    }
    return -1;
}

ShaderVariableInterface* Shader::lookupVariable(const std::string& name) const {
    const int i = findVariable(name);
    return i >= 0 ? variables_[i] : nullptr;
}

// Asks the effect itself, whereas hasVariable only knows the variables created so far.
bool Shader::hasParameter(const std::string& name) const {
    if (!access_) return false;
    ShaderParameterHandle p = 0;
    access_->getParameterHandle(handle_, name, &p, 0);
    return p != 0;
}

int Shader::findTextureStage(const std::string& name) const {
    for (int i = static_cast<int>(texture_stages_.size()) - 1; i >= 0; --i) {
        if (texture_stages_[i]->getName() == name) return i;
    }
    return -1;
}

// Never returns null. A sampler the effect lacks still gets a stage, with handle 0, which is
// stored so that later requests find the same one.
ShaderTextureStage* Shader::getTextureStage(const std::string& name) {
    const int found = findTextureStage(name);
    if (found >= 0) return texture_stages_[found];
    int sampler = -1;
    ShaderParameterHandle p = 0;
    if (!access_ || !access_->getSamplerHandle(handle_, name, &p, &sampler, 0)) p = 0;
    auto* stage = new ShaderTextureStage(name, p, access_);
    // Back ends that report no sampler leave the numbering to the order of first request.
    if (sampler < 1) sampler = static_cast<int>(texture_stages_.size());
    stage->setSamplerIndex(sampler);
    texture_stages_.push_back(stage);
    return stage;
}

ShaderTextureStage* Shader::bindTexture(ShaderTextureStage* source) {
    if (!source) return nullptr;
    ShaderTextureStage* stage = getTextureStage(source->getName());
    // Only a link is stored: texture and sampler are read from the source at each apply, so the
    // source must outlive the link.
    if (stage) stage->setSource(source);
    return stage;
}

ShaderConstantBlock* Shader::getVariable(const std::string& name, int count, int defaultRegister, bool vertexShader,
                                         bool pixelShader) {
    ShaderVariableInterface* variable = lookupVariable(name);
    // The variable serves only to hold the parameter handle for the register queries below.
    if (!variable) variable = createBlockVariable<float>(name);
    int vs = 0, ps = 0, registers = 0;
    bool answered = false;
    if (access_ && vertexShader)
        answered = access_->getVertexShaderRegister(handle_, variable->getParameterHandle(), &vs, &registers);
    if (access_ && pixelShader)
        answered =
            access_->getPixelShaderRegister(handle_, variable->getParameterHandle(), &ps, &registers) || answered;
    // Register 0 is a real answer (the effect's first parameter); only a back end that names none leaves the default.
    if (!answered && vs == 0 && ps == 0) vs = ps = defaultRegister;
    for (auto it = constant_blocks_.rbegin(); it != constant_blocks_.rend(); ++it) {
        // Blocks are matched by registers and count, not by name: two names on the same registers
        // share one block, but a different count gets its own.
        if ((*it)->vertexRegister == vs && (*it)->pixelRegister == ps && (*it)->count == count) return *it;
    }
    constant_blocks_.push_back(new ShaderConstantBlock(vs, ps, count, true));
    return constant_blocks_.back();
}

ShaderConstantBlock* Shader::getIntVariable(const std::string& name, int count, int defaultRegister) {
    ShaderVariableInterface* variable = lookupVariable(name);
    if (!variable) variable = createBlockVariable<int>(name);
    int vs = 0, ps = 0, registers = 0;
    if (access_) {
        access_->getVertexShaderIntRegister(handle_, variable->getParameterHandle(), &vs, &registers);
        access_->getPixelShaderIntRegister(handle_, variable->getParameterHandle(), &ps, &registers);
    }
    if (vs == 0 && ps == 0) vs = ps = defaultRegister;
    // Integer blocks have their own list, so a float block on the same registers is never returned
    // here.
    for (auto it = int_constant_blocks_.rbegin(); it != int_constant_blocks_.rend(); ++it) {
        if ((*it)->vertexRegister == vs && (*it)->pixelRegister == ps && (*it)->count == count) return *it;
    }
    // Integer blocks are zeroed too: a block read before it is written must not hand the device garbage.
    int_constant_blocks_.push_back(new ShaderConstantBlock(vs, ps, count, true));
    return int_constant_blocks_.back();
}

// Nothing is compiled yet, so macros set before the first begin still take effect. Without a
// shader access the result is empty.
ref_ptr<Shader> AbstractRenderer::createShader(const std::string& effectFile, const std::string& technique) {
    ShaderAccess* access = getShaderAccess();
    if (!access) return ref_ptr<Shader>();
    return ref_ptr<Shader>(new Shader(access, effectFile, technique));
}

// A shader access that answers from tables and records what reaches the
// device, for tests of the shader layer above it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Renderer/ShaderAccess.h"
#include "Renderer/Texture.h"

// Lets shader code run without a device. setupShader looks the technique up in passes and hands
// out a heap handle that has to come back through releaseShader; parameter handles come from the
// names in parameters. Value writes reach the log only while a shader is current, whereas pass,
// texture and commit calls are logged regardless. A test fills the public tables first, then
// compares the log and the counters.
class FakeShaderAccess : public ShaderAccess {
public:
    struct Handle {
        std::string technique;
    };

    // Returns the pass count, or 0 on failure, and then leaves the caller's handle as it was.
    // Failed attempts count in setups too.
    int setupShader(const std::string& file, const std::string& technique, const ShaderMacros& macros,
                    ShaderHandlePtr* handle, const VertexDescription*) override {
        ++setups;
        last_macros = macros;
        last_file = file;
        // Planned failures run down one per call: with failures_left at 2, two calls return 0 and
        // the third is looked up as usual.
        if (!handle || failures_left > 0) {
            if (failures_left > 0) --failures_left;
            return 0;
        }
        auto it = passes.find(technique);
        if (it == passes.end()) return 0;
        *handle = new Handle{technique};
        ++live_handles;
        return it->second;
    }
    // Deletes the handle, so each may be released only once. Null is refused and leaves the count
    // alone; live_handles at 0 means that all have come back.
    bool releaseShader(ShaderHandlePtr h) override {
        if (!h) return false;
        delete static_cast<Handle*>(h);
        --live_handles;
        return true;
    }
    void onLostDevice() override {}
    void onResetDevice() override {}
    std::string getInfo() override { return "fake"; }
    bool spareOperation7(int) override { return true; }
    // The handle is the name's place in the sorted set, counted from 1, and 0 means not found.
    // With a and c present, c is 2; adding b makes it 3, so fill the set before asking for
    // handles.
    bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p) override {
        *p = 0;
        if (!h || !parameters.count(name)) return false;
        *p = static_cast<ShaderParameterHandle>(std::distance(parameters.begin(), parameters.find(name)) + 1);
        return true;
    }
    // The sampler stays -1 even when the name is found.
    bool getSamplerHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p, int* sampler,
                          int) override {
        *sampler = -1;
        return getParameterHandle(h, name, p);
    }
    void setCurrentShader(ShaderHandlePtr h) override { current = h; }
    void commitChanges() override { log.push_back("commit"); }
    // Arrays are logged by their element count, not their contents; single values below are logged
    // by their first component.
    bool setParameter(ShaderParameterHandle p, const float_array& v) override { return write(p, "floats", v.count_); }
    bool setParameter(ShaderParameterHandle p, const Point4D_array& v) override {
        return write(p, "vectors", v.count_);
    }
    bool setParameter(ShaderParameterHandle p, const matrix4_array& v) override {
        return write(p, "matrices", v.count_);
    }
    bool setParameter(ShaderParameterHandle p, const Point4D& v) override { return write(p, "p4", v.x); }
    bool setParameter(ShaderParameterHandle p, const matrix_t& v) override { return write(p, "matrix", v.m[0]); }
    // A null pointer is logged as -1, the same text as a matrix that starts with -1.
    bool setParameter(ShaderParameterHandle p, const float* v) override { return write(p, "matrix*", v ? v[0] : -1); }
    bool setParameter(ShaderParameterHandle p, const Point3D& v) override { return write(p, "p3", v.x); }
    bool setParameter(ShaderParameterHandle p, const Point2D& v) override { return write(p, "p2", v.x); }
    bool setParameter(ShaderParameterHandle p, float v) override { return write(p, "float", v); }
    bool setParameter(ShaderParameterHandle p, int v) override { return write(p, "int", static_cast<float>(v)); }
    // The texture must not be null, as its ID goes into the line: handle 2, ID 5 and sampler 0
    // give "bind 2 tex5 s0".
    void setTexture(ShaderParameterHandle p, Texture* t, int sampler) override {
        log.push_back("bind " + std::to_string(p) + " tex" + std::to_string(t->getID()) + " s" +
                      std::to_string(sampler));
    }
    void clearTexture(ShaderParameterHandle p, int, int sampler) override {
        log.push_back("clear " + std::to_string(p) + " s" + std::to_string(sampler));
    }
    void setTextureAddress(ShaderParameterHandle, int axis, int mode, int sampler) override {
        log.push_back("address " + std::to_string(axis) + " " + std::to_string(mode) + " s" + std::to_string(sampler));
    }
    bool getVertexShaderRegister(ShaderHandlePtr, ShaderParameterHandle, int*, int*) override { return false; }
    bool getPixelShaderRegister(ShaderHandlePtr, ShaderParameterHandle, int*, int*) override { return false; }
    bool getVertexShaderIntRegister(ShaderHandlePtr, ShaderParameterHandle, int*, int*) override { return false; }
    bool getPixelShaderIntRegister(ShaderHandlePtr, ShaderParameterHandle, int*, int*) override { return false; }
    long setVertexShaderConstantF(unsigned, const float*, unsigned) override { return 0; }
    long setPixelShaderConstantF(unsigned, const float*, unsigned) override { return 0; }
    long setVertexShaderConstantI(unsigned, const int*, unsigned) override { return 0; }
    long setPixelShaderConstantI(unsigned, const int*, unsigned) override { return 0; }
    // A null handle is logged as "begin 0 none" for pass 0 and then refused, so a test can see the
    // attempt.
    bool beginPass(unsigned pass, ShaderHandlePtr h) override {
        log.push_back("begin " + std::to_string(pass) + (h ? "" : " none"));
        return h != nullptr;
    }
    bool endPass() override {
        log.push_back("end");
        return true;
    }
    void setSkinningActive(bool) override {}

    // Pass count by technique name. A test that uses a name other than the default entry has to
    // add it, or setup returns 0.
    std::map<std::string, int> passes{{"tech", 2}};
    std::set<std::string> parameters;
    int failures_left = 0;
    int setups = 0;
    int live_handles = 0;
    ShaderMacros last_macros;
    std::string last_file;
    ShaderHandlePtr current = nullptr;
    std::vector<std::string> log;

private:
    // Without a current shader the write is refused and leaves no line. The value is cut to a
    // whole number: 2.75 written to handle 3 as a float gives "float 3 2".
    bool write(ShaderParameterHandle p, const char* what, float first) {
        if (!current) return false;
        log.push_back(std::string(what) + " " + std::to_string(p) + " " + std::to_string(static_cast<int>(first)));
        return true;
    }
};

/*
 * Overrides the Texture2 operations with bodies that do nothing and report null, false, zero or an
 * empty value, so that only the object's identity and its target are of use to a test.
 */
#pragma once

#include "Renderer/Texture2.h"

// A texture that only stands for itself: the code under test hands textures on or copies into them, never reads
// their texels.
class TokenTexture : public Texture2 {
public:
    explicit TokenTexture(ETarget target) : Texture2(target) {}
    unsigned int getByteSize() const override { return 0; }
    void bind(int) override {}
    void unbind() override {}
    void destroy() override {}
    // Leaves the size argument as the caller set it, so only the null result tells that there is
    // no data.
    unsigned char* getFileInMemory(EFileFormat, unsigned&) override { return nullptr; }
    bool saveTexture(std::string, EFileFormat) const override { return false; }
    bool isSupportedFormat(const EFormat&) const override { return false; }
    // Accepts the source and drops it; the overload below returns null instead of a new copy.
    void createCopy(ref_ptr<Texture2>) override {}
    ref_ptr<Texture2> createCopy(int, int) override { return nullptr; }
    void setImage(uintptr_t) override {}
    void setImage(const void*, int, unsigned, unsigned, int, const EFormat&, const EDataType&, unsigned) override {}
    void update(unsigned, unsigned, unsigned, unsigned, const EFormat&, const EDataType&, unsigned char*,
                unsigned) override {}
    // Refuses the lock, so code that checks the result does not go on to write texels.
    bool lock(int, bool) override { return false; }
    bool lockRect(int, bool, int, int, int, int) override { return false; }
    // A default-made value, as there is no memory behind it.
    Texture2Data getLockedData(int) override { return Texture2Data(); }
    void unlock(int) override {}
    bool isLocked(int) const override { return false; }
    bool updateMipLevels(int) override { return false; }
    void updateMipLevelsOnGpu(ref_ptr<Texture2>) override {}
    bool fillMipLevel(int, unsigned char, unsigned char, unsigned char, unsigned char) override { return false; }
    ref_ptr<Texture2> getSubTexture(int, int, int, int) override { return nullptr; }
    void compressToTexture(ref_ptr<Texture2>) override {}
};

// The forward techniques of the dull avatar effects. Like every forward
// avatar technique they are never supported: the body ones are dropped when
// their effect offers them, the head one is never registered.
#pragma once

#include "Graphics/gfx/techniques/assets/AvatarTechnique.h"

class AvatarBodyDullTechnique : public AvatarTechnique {
public:
    explicit AvatarBodyDullTechnique(bool transparent)
        : AvatarTechnique(transparent ? TS_STAGE_10 : TS_STAGE_7), transparent_(transparent) {}
    bool isTransparent() const { return transparent_; }

private:
    bool transparent_;
};

class AvatarShinyBodyDullTechnique : public AvatarTechnique {
public:
    explicit AvatarShinyBodyDullTechnique(bool transparent)
        : AvatarTechnique(transparent ? TS_STAGE_10 : TS_STAGE_7), transparent_(transparent) {}
    bool isTransparent() const { return transparent_; }

private:
    bool transparent_;
};

class AvatarHeadDullTechnique : public AvatarTechnique {
public:
    static constexpr const char* kName = "AvatarHeadDullTechnique";
    AvatarHeadDullTechnique() : AvatarTechnique(TS_STAGE_7) {}
};

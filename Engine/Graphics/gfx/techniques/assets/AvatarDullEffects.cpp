/*
 * Registers the techniques of the five dull avatar effects, one DefineTechniques per effect. Body
 * parts get a forward and a shadow depth technique, and only the head adds a deferred one. Opaque
 * and transparent variants differ just in the flag given to the forward technique and share the
 * same depth technique.
 */
#include "Graphics/gfx/techniques/assets/AvatarDullEffects.h"

#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarDullTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarHeadDeferredDullTechnique.h"

void AvatarBodyDullEffect::DefineTechniques() {
    // Created per effect because the constructor takes a flag. The name spells the flag out, so
    // the opaque and transparent techniques never go by the same name.
    AddTechnique(new AvatarBodyDullTechnique(false), "AvatarBodyDullTechnique(false)", TT_FORWARD);
    asset_shader::addSharedTechnique<AvatarBodyDepthTechnique>(*this, AvatarBodyDepthTechnique::kName, TT_SHADOW_DEPTH);
}

void AvatarBodyTransparentDullEffect::DefineTechniques() {
    AddTechnique(new AvatarBodyDullTechnique(true), "AvatarBodyDullTechnique(true)", TT_FORWARD);
    asset_shader::addSharedTechnique<AvatarBodyDepthTechnique>(*this, AvatarBodyDepthTechnique::kName, TT_SHADOW_DEPTH);
}

void AvatarShinyBodyDullEffect::DefineTechniques() {
    AddTechnique(new AvatarShinyBodyDullTechnique(false), "AvatarShinyBodyDullTechnique(false)", TT_FORWARD);
    asset_shader::addSharedTechnique<AvatarShinyBodyDepthTechnique>(*this, AvatarShinyBodyDepthTechnique::kName,
                                                                    TT_SHADOW_DEPTH);
}

void AvatarShinyBodyTransparentDullEffect::DefineTechniques() {
    AddTechnique(new AvatarShinyBodyDullTechnique(true), "AvatarShinyBodyDullTechnique(true)", TT_FORWARD);
    asset_shader::addSharedTechnique<AvatarShinyBodyDepthTechnique>(*this, AvatarShinyBodyDepthTechnique::kName,
                                                                    TT_SHADOW_DEPTH);
}

void AvatarHeadDullEffect::DefineTechniques() {
    // Head techniques take no arguments, so all three can be shared under their class names.
    asset_shader::addSharedTechnique<AvatarHeadDullTechnique>(*this, AvatarHeadDullTechnique::kName, TT_FORWARD);
    asset_shader::addSharedTechnique<AvatarHeadDeferredDullTechnique>(*this, AvatarHeadDeferredDullTechnique::kName,
                                                                      TT_DEFERRED);
    asset_shader::addSharedTechnique<AvatarHeadDepthTechnique>(*this, AvatarHeadDepthTechnique::kName, TT_SHADOW_DEPTH);
}

/*
 * Sets up the copying post effect with position and one texture coordinate as vertex components,
 * and two full-screen techniques that differ only in quality level and registered name.
 */
#include "Engine/gfx/techniques/post/DefaultPostEffect.h"

#include "Core/Renderer/VertexElement.h"
#include "Engine/gfx/techniques/post/FullScreenPostTechnique.h"

DefaultPostEffect::DefaultPostEffect()
    : PostEffect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

void DefaultPostEffect::DefineTechniques() {
    // The copy is the same at every quality.
    AddTechnique(new FullScreenPostTechnique(QS_LOW, kName), "DefaultPostTechnique(QS_LOW)", TT_FORWARD);
    AddTechnique(new FullScreenPostTechnique(QS_MEDIUM, kName), "DefaultPostTechnique(QS_MEDIUM)", TT_FORWARD);
}

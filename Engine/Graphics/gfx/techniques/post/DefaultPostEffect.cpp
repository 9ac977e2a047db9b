#include "Graphics/gfx/techniques/post/DefaultPostEffect.h"

#include "Renderer/VertexElement.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

DefaultPostEffect::DefaultPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void DefaultPostEffect::DefineTechniques() {
    // The same copy serves the scene pass and the deferred pass; the second
    // instance gives way to the one the first entered in the registry.
    AddTechnique(new DefaultPostTechnique(QS_ALL, 10), kTechniqueKey, TT_FORWARD);
    AddTechnique(new DefaultPostTechnique(QS_ALL, 10), kTechniqueKey, TT_DEFERRED);
}

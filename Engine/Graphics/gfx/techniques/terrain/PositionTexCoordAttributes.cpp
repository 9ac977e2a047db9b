/*
 * Builds the layout by adding the position element first and the texture coordinate element after
 * it.
 */
#include "Graphics/gfx/techniques/terrain/PositionTexCoordAttributes.h"

#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"

void addPositionTexCoordAttributes(VertexDescription& description) {
    description.addElement(positionVertexElement());
    description.addElement(texCoordVertexElement());
}

/*
 * Adds the position element and then the texture coordinate element to the caller's vertex
 * description.
 */
#include "Engine/gfx/techniques/terrain/PositionTexCoordAttributes.h"

#include "Core/Renderer/VertexDescription.h"
#include "Core/Renderer/VertexElement.h"

void addPositionTexCoordAttributes(VertexDescription& description) {
    description.addElement(positionVertexElement());
    description.addElement(texCoordVertexElement());
}

/*
 * Wraps one Direct3D 9 query, created in the constructor, marked by begin and end and read by
 * getData. If there is no device or it refuses the kind, the object still exists, but begin and
 * end do nothing and getData returns false.
 */
#include "RendererDX9/QueryXBox.h"

#include "Renderer/AbstractRenderer.h"

QueryXBox::QueryXBox(int kind, IDirect3DDevice9* device) : Query(kind) {
    if (!device || FAILED(device->CreateQuery(typeOf(kind), &device_query_))) device_query_ = nullptr;
}

QueryXBox::~QueryXBox() {
    if (device_query_) device_query_->Release();
    device_query_ = nullptr;
}

D3DQUERYTYPE QueryXBox::typeOf(int kind) {
    switch (kind) {
    case QUERY_VCACHE: return D3DQUERYTYPE_VCACHE;
    case QUERY_RESOURCEMANAGER: return D3DQUERYTYPE_RESOURCEMANAGER;
    case QUERY_VERTEXSTATS: return D3DQUERYTYPE_VERTEXSTATS;
    case QUERY_EVENT: return D3DQUERYTYPE_EVENT;
    case QUERY_OCCLUSION: return D3DQUERYTYPE_OCCLUSION;
    case QUERY_TIMESTAMP: return D3DQUERYTYPE_TIMESTAMP;
    case QUERY_TIMESTAMPFREQ: return D3DQUERYTYPE_TIMESTAMPFREQ;
    case QUERY_PIPELINETIMINGS: return D3DQUERYTYPE_PIPELINETIMINGS;
    case QUERY_INTERFACETIMINGS: return D3DQUERYTYPE_INTERFACETIMINGS;
    // An unknown kind becomes an event query instead of failing.
    default: return D3DQUERYTYPE_EVENT;
    }
}

// True means the deletion was handed to the deferred list, after the renderer was told to drop the
// query; without a current renderer it returns false and defers nothing.
bool QueryXBox::customReferencedDelete() const {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return false;
    renderer->removeQuery(const_cast<QueryXBox*>(this));
    AbstractRenderer::addDeferredResourceDelete(this);
    return true;
}

void QueryXBox::begin() {
    if (device_query_) device_query_->Issue(D3DISSUE_BEGIN);
}

void QueryXBox::end() {
    if (device_query_) device_query_->Issue(D3DISSUE_END);
}

bool QueryXBox::getData(void* data, unsigned size) {
    if (!device_query_) return false;
    // The zero flags ask for no flush of waiting commands.
    return SUCCEEDED(device_query_->GetData(data, size, 0));
}

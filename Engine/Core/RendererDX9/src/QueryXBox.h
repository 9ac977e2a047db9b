// A GPU query on the Direct3D 9 device.
#pragma once

#include <d3d9.h>

#include "Renderer/Query.h"

class QueryXBox : public Query {
public:
    QueryXBox(int kind, IDirect3DDevice9* device);

    // Leaves the renderer's list and goes on its release queue; with no
    // renderer there is no rendering side to wait for and the query goes at once.
    bool customReferencedDelete() const override;
    void begin() override;
    void end() override;
    bool getData(void* data, unsigned size) override;

    static D3DQUERYTYPE typeOf(int kind);
    bool hasDeviceQuery() const { return device_query_ != nullptr; }

protected:
    ~QueryXBox() override;

private:
    IDirect3DQuery9* device_query_ = nullptr;
};

// A GPU query as the renderer sees it; the back end issues it on the device.
// A query whose last reference goes is deleted on the rendering side.
#pragma once

#include "Kernel/Referenced.h"

class Query : public Referenced {
public:
    enum Kind : int {
        QUERY_VCACHE = 0,
        QUERY_RESOURCEMANAGER = 1,
        QUERY_VERTEXSTATS = 2,
        QUERY_EVENT = 3,
        QUERY_OCCLUSION = 4,
        QUERY_TIMESTAMP = 5,
        QUERY_TIMESTAMPFREQ = 6,
        QUERY_PIPELINETIMINGS = 7,
        QUERY_INTERFACETIMINGS = 8,
    };

    explicit Query(int kind) : kind_(kind) {}

    virtual void begin() {}
    virtual void end() {}
    // True when the call did not fail, also when the data is not there yet
    // (the buffer is then untouched). Never waits for the GPU.
    virtual bool getData(void*, unsigned) { return false; }
    virtual int spareOperation5() { return 0; }
    // Called for every live query when a frame ends.
    virtual void reset() {}

    int getKind() const { return kind_; }

protected:
    ~Query() override = default;

private:
    int kind_;
};

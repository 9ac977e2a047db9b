// Reads one cell's plant vertices from an open streamed foliage file: the
// constructor (main thread) creates and locks the cell's vertex buffer, the
// IO stage reads and decodes the cell's bytes, and the unlock step (context
// thread) hands the cell over as ready. A read that does not bring every
// byte leaves the cell unloaded, its buffer released.
#pragma once

#include <cstdint>

#include "Kernel/OneShotLoader.h"

class IOFileHandleType;
struct FoliageCell;

class FoliageCellStreamer : public OneShotLoader {
public:
    static constexpr int kPriority = 35;

    FoliageCellStreamer(FoliageCell* cell, IOFileHandleType* file, uint32_t version);

    void streamedIOLoading() override;
    void contextLocking() override {}
    void streamedFilling() override {}
    void contextUnlocking() override;

protected:
    ~FoliageCellStreamer() override;

private:
    FoliageCell* cell_;
    IOFileHandleType* file_;
    uint32_t version_;
    uint8_t* write_ = nullptr;
    bool decoded_ = false;
};

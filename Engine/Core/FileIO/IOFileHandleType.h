// An open file of the IO engine: the interface that opened it and its native
// handle. Deleting it does not close the file; IOEngine::closeFile does.
#pragma once

#include "FileIO/IODirectInterface.h"
#include "Kernel/ref_ptr.h"

class IOFileHandleType {
public:
    IOFileHandleType(ref_ptr<IODirectInterface> ioInterface, IONativeHandle handle)
        : interface_(ioInterface), handle_(handle) {}
    virtual ~IOFileHandleType() = default;

    ref_ptr<IODirectInterface> interface_;
    IONativeHandle handle_;
};

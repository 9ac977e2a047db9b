// Receives a call when a hooked file's write time advances.
#pragma once

#include <string>

class FileHookObjectInterface {
public:
    FileHookObjectInterface() = default;
    FileHookObjectInterface(const FileHookObjectInterface&) {}
    FileHookObjectInterface& operator=(const FileHookObjectInterface&) { return *this; }
    virtual ~FileHookObjectInterface() = default;

    virtual void hookCall(const std::string& path) = 0;
    void operator()(const std::string& path) { hookCall(path); }
};

// A loaded object that can be shared between users and cached by the
// resource engine under its normalised file name.
#pragma once

#include <string>

#include "Kernel/Referenced.h"

class Resource : public Referenced {
public:
    Resource() : valid_(false), shareable_(true) {}
    virtual ~Resource() {}

    virtual void setValid(bool valid) { valid_ = valid; }
    virtual bool isValid() const { return valid_; }
    virtual const std::string& getFileName() const { return fileName_; }
    virtual void setFileName(const std::string& name) { fileName_ = name; }
    virtual bool isShareable() const { return shareable_; }
    // The memory the resource occupies.
    virtual unsigned int getByteSize() const = 0;

protected:
    bool valid_;
    bool shareable_;
    std::string fileName_;

private:
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
};

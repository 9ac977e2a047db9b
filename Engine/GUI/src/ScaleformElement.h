// A handle on one display object of a playing movie: its visibility, alpha and
// place. Bound once by path; the setters read the object's display information,
// change what they name and write it back, on the thread that owns the HUD.
#pragma once

#include <optional>
#include <string>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class ScaleformMovieInstance;

class ScaleformElement : public Referenced {
public:
    explicit ScaleformElement(ScaleformMovieInstance* movie);
    // Binds the element to the display object at the path, under the movie service's lock; on failure the element
    // holds none and its setters do nothing.
    bool bind(const std::string& path);
    bool isBound() const { return path_.has_value(); }
    void setVisible(bool visible);
    void setAlpha(float alpha);
    // Moves the object, and shows it too when `show` is set.
    void setPosition(float x, float y, bool show);

protected:
    ~ScaleformElement() override = default;

private:
    ref_ptr<ScaleformMovieInstance> movie_;
    std::optional<std::string> path_;
};

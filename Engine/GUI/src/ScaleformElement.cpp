/*
 * Holds only a display object's path and passes it to the movie with each change, keeping no
 * pointer to the object itself.
 */
#include "GUI/ScaleformElement.h"

#include "GUI/ScaleformMovieInstance.h"

ScaleformElement::ScaleformElement(ScaleformMovieInstance* movie) : movie_(movie) {}

bool ScaleformElement::bind(const std::string& path) {
    // Cleared before the checks, so a failed rebind drops the earlier path too; a set path implies
    // a non-null movie_, which the setters rely on.
    path_.reset();
    if (!movie_ || !movie_->hasDisplayObject(path)) return false;
    path_ = path;
    return true;
}

void ScaleformElement::setVisible(bool visible) {
    if (path_) movie_->setDisplayVisible(*path_, visible);
}

void ScaleformElement::setAlpha(float alpha) {
    if (path_) movie_->setDisplayAlpha(*path_, alpha);
}

void ScaleformElement::setPosition(float x, float y, bool show) {
    if (path_) movie_->setDisplayPosition(*path_, x, y, show);
}

// The movie service over the game's own media folder, for the tests of the
// game's HUD screens.
#pragma once

#include <string>
#include <vector>

#include "GUI/ScaleformMovieCall.h"
#include "GUI/ScaleformMovieInstance.h"
#include "GUI/tests/MovieServiceFixture.h"

// The calls a movie received, as lines of text; none without a movie.
inline std::vector<std::string> movieCallTexts(const ref_ptr<ScaleformMovieInstance>& movie) {
    std::vector<std::string> lines;
    if (movie)
        for (const ScaleformMovieCall& call : movie->getCalls()) lines.push_back(call.toText());
    return lines;
}

class ShippedMovieFixture : public MovieServiceFixture {
protected:
    ShippedMovieFixture() : MovieServiceFixture(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/") {}
};

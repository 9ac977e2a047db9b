// A media folder served through a real IO engine and resource engine, with
// the movie service that loads ".swf" files from it. The HUD tests of the
// engine and of the game build on it; a test may drop the service to see a
// HUD without it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/tests/MediaFolderMapping.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "TestSupport/TempFolder.h"

// The bytes of a movie file that holds only its header.
inline std::string headerOnlyMovieBytes() { return std::string{'F', 'W', 'S', 10, 8, 0, 0, 0}; }

// A movie that shows its own name, so a test sees which file was read.
inline std::string namedMovieBytes(const std::string& name) {
    const std::string records = swf::MovieFile::encodeTextField(swf::TextField{.label = name});
    std::string bytes{'F', 'W', 'S', 10, static_cast<char>(8 + records.size()), 0, 0, 0};
    return bytes + records;
}

class MovieServiceFixture : public ::testing::Test {
protected:
    // The media folder: a scratch folder unless a subclass names another.
    explicit MovieServiceFixture(std::string mediaFolder = "") : media_folder_(std::move(mediaFolder)) {}

    void SetUp() override {
        if (media_folder_.empty()) {
            folder_ = std::make_unique<TempFolder>("moviehud");
            folder_->write("media/.keep", "");
            media_folder_ = *folder_ / "media/";
        }
        plain_ = media_folder::mapMedia(io_, media_folder_);
        previous_io_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
        resources_ = std::make_unique<ResourceEngine>();
        module_ = std::make_unique<ScaleformModule>();
    }
    void TearDown() override {
        module_.reset();
        resources_.reset();
        IOEngine::instance_ = previous_io_;
    }
    // Writes a header-only movie below the scratch media folder.
    void writeMovie(const std::string& relative) const { folder_->write("media/" + relative, headerOnlyMovieBytes()); }
    void dropModule() { module_.reset(); }
    // The name shown by the movie a request loaded (see namedMovieBytes); empty when none loaded.
    std::string loadedLabel(const std::string& request) {
        ref_ptr<ScaleformMovieBase> movie = resources_->loadAs<ScaleformMovieBase>(request, true);
        if (!movie || movie->getFile().getTextFields().empty()) return "";
        return movie->getFile().getTextFields()[0].label;
    }
    // Delivers the queued movie callbacks as the frame does.
    void deliverCallbacks() {
        if (module_) module_->FinishUpdate(true);
    }

    std::string media_folder_;
    std::unique_ptr<TempFolder> folder_;
    IOEngine io_;
    ref_ptr<IODirectInterface> plain_;
    IOEngine* previous_io_ = nullptr;
    std::unique_ptr<ResourceEngine> resources_;
    std::unique_ptr<ScaleformModule> module_;
};

// The HUD's movie service: movies loaded through the resource engine from
// ".swf" files, their playing instances, and the module that advances and
// draws them under its recursive lock. The player underneath keeps variables
// and counts advances and draws; it plays no Flash.
#pragma once

#include <array>
#include <type_traits>
#include <string>
#include <vector>

#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/Resource.h"
#include "Core/FileIO/ResourceEngine.h"
#include "Core/FileIO/ResourceLoader.h"
#include "Core/Kernel/Log.h"
#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"
#include "SwfPlayer.h"

class ScaleformMovieInstance;

class ScaleformModule {
public:
    static constexpr int kViewports = 4;
    static inline ScaleformModule* instance_ = nullptr;

    inline ScaleformModule();
    inline ~ScaleformModule();
    ScaleformModule(const ScaleformModule&) = delete;
    ScaleformModule& operator=(const ScaleformModule&) = delete;

    void enableRendering(bool on) { rendering_enabled_ = on; }
    bool isRenderingEnabled() const { return rendering_enabled_; }

    void lock() { lock_.lock(); }
    void unlock() { lock_.unlock(); }
    const swf::RecursiveLock& getLock() const { return lock_; }

    // Draws that one movie now when rendering is on.
    inline void rawRenderSingleHud(ref_ptr<ScaleformMovieInstance> movie);
    inline void updateMovie(ref_ptr<ScaleformMovieInstance> movie, float seconds);

    // The per-viewport movie lists the frame advances and draws.
    inline void addMovie(int viewport, ref_ptr<ScaleformMovieInstance> movie);
    inline void removeMovies(int viewport);
    size_t getMovieCount(int viewport) const {
        return viewport >= 0 && viewport < kViewports ? movies_[viewport].size() : 0;
    }
    void BeginUpdate() { ++begun_updates_; }
    void FinishUpdate(bool) { ++finished_updates_; }
    uint64_t getBegunUpdates() const { return begun_updates_; }
    uint64_t getFinishedUpdates() const { return finished_updates_; }

private:
    swf::RecursiveLock lock_;
    bool rendering_enabled_ = true;
    std::array<std::vector<ref_ptr<ScaleformMovieInstance>>, kViewports> movies_;
    ref_ptr<ResourceLoader> loader_;
    uint64_t begun_updates_ = 0;
    uint64_t finished_updates_ = 0;
};

// A loaded movie file, shared through the resource cache.
class ScaleformMovieBase : public Resource {
public:
    explicit ScaleformMovieBase(const swf::MovieFile& file) : file_(file) { setValid(true); }
    // A new instance, its first frame set up.
    inline ref_ptr<ScaleformMovieInstance> createInstance();
    const swf::MovieFile& getFile() const { return file_; }
    unsigned int getByteSize() const override { return file_.getDeclaredLength(); }

private:
    swf::MovieFile file_;
};

class ScaleformMovieInstance : public Referenced {
public:
    explicit ScaleformMovieInstance(ScaleformMovieBase* movie) : movie_(movie) { state_.advance(0.0f); }

    // Under the movie service's lock when the service exists.
    bool setNumber(const std::string& path, double value) {
        ScaleformModule* module = ScaleformModule::instance_;
        if (module) module->lock();
        const bool set = state_.setNumber(path, value);
        if (module) module->unlock();
        return set;
    }
    bool getNumber(const std::string& path, double& value) const {
        ScaleformModule* module = ScaleformModule::instance_;
        if (module) module->lock();
        const bool found = state_.getNumber(path, value);
        if (module) module->unlock();
        return found;
    }
    // The counts include the first-frame set-up as one advance. Read under
    // the service's lock, since the stall thread advances and draws.
    uint64_t getAdvanceCount() const {
        return locked([this] { return state_.getAdvanceCount(); });
    }
    uint64_t getDisplayCount() const {
        return locked([this] { return state_.getDisplayCount(); });
    }
    double getPlayedSeconds() const {
        return locked([this] { return state_.getPlayedSeconds(); });
    }
    const ref_ptr<ScaleformMovieBase>& getMovie() const { return movie_; }

protected:
    ~ScaleformMovieInstance() override = default;

    template <typename Read>
    static std::invoke_result_t<Read> locked(Read read) {
        ScaleformModule* module = ScaleformModule::instance_;
        if (module) module->lock();
        auto value = read();
        if (module) module->unlock();
        return value;
    }

private:
    friend class ScaleformModule;

    ref_ptr<ScaleformMovieBase> movie_;
    swf::MovieState state_;
};

// Loads ".swf" files as movies.
class ScaleformMovieLoader : public ResourceLoader {
public:
    static constexpr int kPriority = 10;
    int getPriority() const override { return kPriority; }
    bool isExtensionSupported(const std::string& extension) const override { return extension == "swf"; }
    Resource* load(const std::string& name, const ResourceLoaderParams*) override {
        IOEngine* io = IOEngine::getInstance();
        std::string bytes;
        if (!io || io->readEntireFileBlocking(name, bytes) != IOSTATUS_OK) {
            LOG_ERROR(Log::SCALEFORM, "the movie " + name + " cannot be read");
            return nullptr;
        }
        swf::MovieFile file;
        if (!file.parse(bytes)) {
            LOG_ERROR(Log::SCALEFORM, "the file " + name + " is no movie: " + file.error());
            return nullptr;
        }
        ScaleformMovieBase* movie = new ScaleformMovieBase(file);
        movie->setFileName(name);
        return movie;
    }
};

inline ref_ptr<ScaleformMovieInstance> ScaleformMovieBase::createInstance() {
    return ref_ptr<ScaleformMovieInstance>(new ScaleformMovieInstance(this));
}

inline ScaleformModule::ScaleformModule() {
    if (instance_) {
        LOG_ERROR(Log::SCALEFORM, "a second movie service is created; the first stays the one in use");
    } else {
        instance_ = this;
    }
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        loader_ = new ScaleformMovieLoader();
        if (!resources->addLoader(loader_.get())) loader_ = nullptr;
    }
}

inline ScaleformModule::~ScaleformModule() {
    for (int viewport = 0; viewport < kViewports; ++viewport) removeMovies(viewport);
    if (loader_) {
        if (ResourceEngine* resources = ResourceEngine::getInstance()) resources->removeLoader(loader_.get());
    }
    if (instance_ == this) instance_ = nullptr;
}

inline void ScaleformModule::rawRenderSingleHud(ref_ptr<ScaleformMovieInstance> movie) {
    if (!movie) return;
    lock();
    if (rendering_enabled_) movie->state_.display();
    unlock();
}

inline void ScaleformModule::updateMovie(ref_ptr<ScaleformMovieInstance> movie, float seconds) {
    if (!movie) return;
    lock();
    movie->state_.advance(seconds);
    unlock();
}

inline void ScaleformModule::addMovie(int viewport, ref_ptr<ScaleformMovieInstance> movie) {
    if (viewport < 0 || viewport >= kViewports || !movie) return;
    lock();
    movies_[viewport].push_back(movie);
    unlock();
}

inline void ScaleformModule::removeMovies(int viewport) {
    if (viewport < 0 || viewport >= kViewports) return;
    lock();
    movies_[viewport].clear();
    unlock();
}

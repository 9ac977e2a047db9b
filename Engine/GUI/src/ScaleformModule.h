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

// A value handed to a movie function: an integer, a number, a text or a flag;
// an argument of kind none ends an argument list.
class ScaleformArgument {
public:
    enum Kind { KIND_INTEGER = 0, KIND_NUMBER = 1, KIND_TEXT = 2, KIND_FLAG = 3, KIND_NONE = 6 };

    ScaleformArgument() = default;
    ScaleformArgument(int value) : integer_(value), kind_(KIND_INTEGER) {}
    ScaleformArgument(double value) : number_(value), kind_(KIND_NUMBER) {}
    ScaleformArgument(bool value) : integer_(value ? 1 : 0), kind_(KIND_FLAG) {}
    ScaleformArgument(const std::string& value) : text_(value), kind_(KIND_TEXT) {}
    ScaleformArgument(const char* value) : text_(value ? value : ""), kind_(KIND_TEXT) {}

    Kind getKind() const { return kind_; }
    // The player's form of the value; undefined for kind none.
    swf::Value toMovieValue() const {
        switch (kind_) {
        case KIND_INTEGER: return swf::Value::ofInteger(integer_);
        case KIND_NUMBER: return swf::Value::ofNumber(number_);
        case KIND_TEXT: return swf::Value::ofText(text_);
        case KIND_FLAG: return swf::Value::ofFlag(integer_ != 0);
        default: return swf::Value();
        }
    }

private:
    int32_t integer_ = 0;
    double number_ = 0.0;
    std::string text_;
    Kind kind_ = KIND_NONE;
};

class ScaleformModule {
public:
    static constexpr int kViewports = 4;
    // The movie lists, drawn in this order at each viewport.
    enum ScalefromRenderstage { STAGE_LABELS = 0, STAGE_HUD = 1, STAGE_OVERLAY = 2, STAGE_TOP = 3, STAGE_COUNT = 4 };
    struct MovieListEntry {
        int viewport;
        ref_ptr<ScaleformMovieInstance> movie;
    };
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

    // Adds the movie to the stage's list of the viewport unless it already
    // plays on that viewport (in any stage).
    inline void playMovie(const ref_ptr<ScaleformMovieInstance>& movie, int viewport, ScalefromRenderstage stage);
    // Takes the movie off every list of every viewport.
    inline void removeMovie(const ref_ptr<ScaleformMovieInstance>& movie);
    inline bool isPlaying(const ref_ptr<ScaleformMovieInstance>& movie, int viewport) const;
    // Takes every movie of the viewport off the lists.
    inline void removeMovies(int viewport);
    inline size_t getMovieCount(int viewport) const;
    const std::vector<MovieListEntry>& getMovieList(ScalefromRenderstage stage) const { return movie_lists_[stage]; }
    void BeginUpdate() { ++begun_updates_; }
    void FinishUpdate(bool) { ++finished_updates_; }
    uint64_t getBegunUpdates() const { return begun_updates_; }
    uint64_t getFinishedUpdates() const { return finished_updates_; }

private:
    swf::RecursiveLock lock_;
    bool rendering_enabled_ = true;
    std::array<std::vector<MovieListEntry>, STAGE_COUNT> movie_lists_;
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

    // Calls the movie function at the path with the arguments before the
    // first one of kind none. False when the call is refused (an empty path).
    bool invoke(const std::string& path, const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {}, const ScaleformArgument& a5 = {},
                const ScaleformArgument& a6 = {}, const ScaleformArgument& a7 = {}, const ScaleformArgument& a8 = {},
                const ScaleformArgument& a9 = {}, const ScaleformArgument& a10 = {}, const ScaleformArgument& a11 = {},
                const ScaleformArgument& a12 = {}, const ScaleformArgument& a13 = {}, const ScaleformArgument& a14 = {},
                const ScaleformArgument& a15 = {}, const ScaleformArgument& a16 = {},
                const ScaleformArgument& a17 = {}) {
        const ScaleformArgument* given[] = {&a1,  &a2,  &a3,  &a4,  &a5,  &a6,  &a7,  &a8, &a9,
                                            &a10, &a11, &a12, &a13, &a14, &a15, &a16, &a17};
        std::vector<swf::Value> values;
        for (const ScaleformArgument* argument : given) {
            if (argument->getKind() == ScaleformArgument::KIND_NONE) break;
            values.push_back(argument->toMovieValue());
        }
        return locked([&] { return state_.invoke(path, values.data(), values.size()); });
    }
    std::vector<swf::Invocation> getInvocations() const {
        return locked([this] { return state_.getInvocations(); });
    }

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
    for (auto& list : movie_lists_) list.clear();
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

inline void ScaleformModule::playMovie(const ref_ptr<ScaleformMovieInstance>& movie, int viewport,
                                       ScalefromRenderstage stage) {
    if (!movie || stage < STAGE_LABELS || stage >= STAGE_COUNT || isPlaying(movie, viewport)) return;
    lock();
    movie_lists_[stage].push_back(MovieListEntry{viewport, movie});
    unlock();
}

inline void ScaleformModule::removeMovie(const ref_ptr<ScaleformMovieInstance>& movie) {
    lock();
    for (auto& list : movie_lists_) {
        std::erase_if(list, [&](const MovieListEntry& entry) { return entry.movie.get() == movie.get(); });
    }
    unlock();
}

inline bool ScaleformModule::isPlaying(const ref_ptr<ScaleformMovieInstance>& movie, int viewport) const {
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) {
            if (entry.viewport == viewport && entry.movie.get() == movie.get()) return true;
        }
    }
    return false;
}

inline void ScaleformModule::removeMovies(int viewport) {
    lock();
    for (auto& list : movie_lists_) {
        std::erase_if(list, [viewport](const MovieListEntry& entry) { return entry.viewport == viewport; });
    }
    unlock();
}

inline size_t ScaleformModule::getMovieCount(int viewport) const {
    size_t count = 0;
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) count += entry.viewport == viewport ? 1 : 0;
    }
    return count;
}

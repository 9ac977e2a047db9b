#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FileIO/Resource.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture2.h"
#include "ScaleformKit.h"

class ScaleformMovieInstance;

// A loaded movie file, shared through the resource cache.
class ScaleformMovieBase : public Resource {
public:
    explicit ScaleformMovieBase(const swf::MovieFile& file) : kit_definition_(std::make_unique<swf::MovieFile>(file)) {
        setValid(true);
    }
    // A display object every new instance holds (what the movie's script
    // would create; the stand-in runs none).
    void declareObject(const std::string& path) { objects_.push_back(path); }
    const std::vector<std::string>& getDeclaredObjects() const { return objects_; }
    // A texture shown in place of one of the movie's images: the kit's
    // texture image over its native texture, its image matrix scaled so that
    // the texture fills the area of the image it replaces; the engine texture
    // is held while it shows.
    struct ImageOverride {
        ref_ptr<Texture2> texture;
        Scaleform::Render::TextureImage image;
    };
    // Every instance of the movie shows the texture for its image of that
    // name from now on. False, the movie unaltered, for a null texture, one
    // without a native texture or a size, or a name that is not one of the
    // movie's images (a shape, a sound, or nothing).
    bool overrideImageFromTexture(const std::string& name, Texture2* texture);
    // Null while the image is the movie's own.
    const ImageOverride* getImageOverride(const std::string& name) const;
    // The texture shown for an image of the movie, its own or one it imports
    // (the replacement set on the movie it is imported from); null while the
    // image has none.
    Texture2* findImageTexture(const std::string& name) const;
    // The images an instance shows, with their width over height: the
    // movie's own, then those it imports from a movie that has an image of
    // that name. The movies imported from are loaded on the first call.
    std::vector<std::pair<std::string, float>> shownImages();
    // A new instance, its first frame set up.
    ref_ptr<ScaleformMovieInstance> createInstance();
    const swf::MovieFile& getFile() const { return file_; }
    unsigned int getByteSize() const override { return file_.getDeclaredLength(); }

protected:
    // The movie service releases the kit definition, holding the render context.
    ~ScaleformMovieBase() override;

private:
    friend class ScaleformModule;
    std::unique_ptr<swf::MovieFile> kit_definition_;
    swf::MovieFile& file_ = *kit_definition_;
    std::vector<std::string> objects_;
    std::map<std::string, ImageOverride> image_overrides_;
    // By imported name; null for a movie that could not be loaded.
    std::map<std::string, ref_ptr<ScaleformMovieBase>> imported_;
    bool imports_loaded_ = false;
};

/*
 * Keeps what all instances of one loaded movie share: its images' replacement textures and the
 * movies it imports images from. An override is stored by image name and found again at draw time,
 * first on this movie and then on the movie the name is imported from. That second step depends on
 * shownImages having run, since it fills the import table; constructing an instance calls it.
 */
#include "GUI/ScaleformMovieBase.h"

#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "GUI/ScaleformFiles.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieInstance.h"

bool ScaleformMovieBase::overrideImageFromTexture(const std::string& name, Texture2* texture) {
    if (!texture) return false;
    const swf::MovieFile::Resource* image = file_.findResource(name);
    if (!image || image->kind != swf::MovieFile::Resource::IMAGE) return false;
    // A texture with no native id or an empty side is refused before anything is stored, so an
    // earlier override of the name stays in place. The width and height are also the divisors of
    // the image matrix below.
    if (texture->getID() == 0 || texture->getWidth() == 0 || texture->getHeight() == 0) return false;
    Scaleform::Render::TextureImage shown(static_cast<uintptr_t>(texture->getID()), texture->getWidth(),
                                          texture->getHeight());
    // The scale is image size over texture size on each axis: a 512 wide texture replacing a 256
    // wide image gets 0.5.
    shown.setImageMatrix(static_cast<float>(image->width) / static_cast<float>(shown.getWidth()),
                         static_cast<float>(image->height) / static_cast<float>(shown.getHeight()));
    // The previous override of the name, and its hold on its texture, goes.
    image_overrides_.insert_or_assign(name, ImageOverride{texture, shown});
    return true;
}

const ScaleformMovieBase::ImageOverride* ScaleformMovieBase::getImageOverride(const std::string& name) const {
    auto it = image_overrides_.find(name);
    return it == image_overrides_.end() ? nullptr : &it->second;
}

// The pointer is borrowed from the override's hold, so a later override of the name may free the
// texture. An imported name is looked up one movie deep, among the overrides set on the source
// movie itself.
Texture2* ScaleformMovieBase::findImageTexture(const std::string& name) const {
    if (const ImageOverride* own = getImageOverride(name)) return own->texture.get();
    auto from = imported_.find(name);
    const ImageOverride* shared =
        from == imported_.end() || !from->second ? nullptr : from->second->getImageOverride(name);
    return shared ? shared->texture.get() : nullptr;
}

std::vector<std::pair<std::string, float>> ScaleformMovieBase::shownImages() {
    using Resource = swf::MovieFile::Resource;
    auto aspect = [](const Resource& image) {
        return static_cast<float>(image.width) / static_cast<float>(image.height);
    };
    std::vector<std::pair<std::string, float>> shown;
    for (const Resource& resource : file_.getResources())
        if (resource.kind == Resource::IMAGE) shown.emplace_back(resource.name, aspect(resource));
    if (!imports_loaded_) {
        // Set before the loop, so the imports are tried once, even when some of them fail.
        imports_loaded_ = true;
        // The movies imported from lie in this movie's folder, and are shared through the resource cache.
        // The names come from the file, so one that would leave the folder is refused.
        const std::string& own = getFileName();
        std::map<std::string, ref_ptr<ScaleformMovieBase>> loaded;
        ResourceEngine* resources = ResourceEngine::getInstance();
        for (const swf::MovieFile::Import& import : file_.getImports()) {
            auto found = loaded.find(import.file);
            // A file that failed is kept here as null too, so several names imported from it cause
            // one load attempt and one log line.
            if (found == loaded.end()) {
                ref_ptr<ScaleformMovieBase> from;
                const std::string path = scaleform_files::importPath(own, import.file);
                if (path.empty())
                    LOG_ERROR(Log::SCALEFORM, "the movie " + own + " imports from \"" + import.file +
                                                  "\", outside its folder: refused, its pictures are left out");
                else if (resources && path != own)
                    from = resources->loadAs<ScaleformMovieBase>(path, true);
                if (!from && !path.empty())
                    LOG_ERROR(Log::SCALEFORM, "the movie " + own + " imports from " + path +
                                                  ", which cannot be loaded: its pictures are left out");
                found = loaded.emplace(import.file, from).first;
            }
            imported_[import.name] = found->second;
        }
    }
    for (const swf::MovieFile::Import& import : file_.getImports()) {
        const ref_ptr<ScaleformMovieBase>& from = imported_[import.name];
        const Resource* image = from ? from->getFile().findResource(import.name) : nullptr;
        if (image && image->kind == Resource::IMAGE) shown.emplace_back(import.name, aspect(*image));
    }
    return shown;
}

ScaleformMovieBase::~ScaleformMovieBase() {
    // The module may already be gone at shutdown, hence the test. The members are destroyed after
    // this body, so the kit definition still exists during the call.
    if (ScaleformModule* module = ScaleformModule::instance_) module->destroyMovieBase(this);
}

ref_ptr<ScaleformMovieInstance> ScaleformMovieBase::createInstance() {
    return ref_ptr<ScaleformMovieInstance>(new ScaleformMovieInstance(this));
}

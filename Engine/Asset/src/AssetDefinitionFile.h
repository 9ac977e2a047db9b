// The definition of one asset type: model levels of detail, Granny entries,
// physics, particles, lights, sounds, event nodes, attached assets, paths and
// component types with their parameters. It holds data only; it reads and
// writes its XML form and the binary record other files embed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetDefinitionFileElementPath3D.h"
#include "Asset/AssetDefinitionFileElements.h"
#include "Asset/AssetDefinitionFileTypeElement.h"
#include "Kernel/Referenced.h"

class ByteReader;
class ByteWriter;
class TiXmlElement;

class AssetDefinitionFile : public Referenced {
public:
    static constexpr int32_t kBinaryVersion = 39;
    // Larger texts are refused rather than handed to the parser.
    static constexpr size_t kMaxXMLTextBytes = 16u << 20;

    AssetDefinitionFile();
    AssetDefinitionFile(const AssetDefinitionFile& other) = default;
    AssetDefinitionFile& operator=(const AssetDefinitionFile& other) = default;
    ~AssetDefinitionFile() override;

    // Reading. Each returns whether the text was a well-formed definition; a
    // refused text is logged and leaves the document as it was.
    bool readXMLFile(const std::string& path);
    bool readXMLString(const std::string& text);
    void readXML(const TiXmlElement* root);
    bool fromBinary(ByteReader& reader);
    void toBinary(ByteWriter& writer) const;
    bool readSoundElementsFromBinary(ByteReader& reader, int version);
    void writeSoundElementsToBinary(ByteWriter& writer) const;
    std::string toXMLString() const;
    bool writeXMLFile(const std::string& path) const;

    // Element readers over the XML children they name.
    void parseGrannyNode(const TiXmlElement* granny);
    void parseM3DNode(const TiXmlElement* model);
    void parseParticlesNode(const TiXmlElement* particles);
    void parseEventNodes(const TiXmlElement* nodes);
    void parseLightNode(const TiXmlElement* lights);
    void parsePhysicsNode(const TiXmlElement* firstSimplePhysic);
    void parseSoundsNode(const TiXmlElement* sounds);
    void parseSoundsNodeType(const TiXmlElement* sounds, const std::string& typeName);
    void parseAttachedAssetNodes(const TiXmlElement* assets);

    // Empties every list and the names of the content, clears the loaded flag
    // and the change time; the file name stays.
    void reset();
    bool isLoaded() const { return loaded_; }
    const std::string& getFileName() const { return file_name_; }
    void setFileName(const std::string& name) { file_name_ = name; }
    const std::string& getNameInfo() const { return name_info_; }
    void setNameInfo(const std::string& name) { name_info_ = name; }
    uint64_t getLastKnownAssetDefinitionFileChange() const { return last_known_change_; }
    void setLastKnownAssetDefinitionFileChange(uint64_t time) const { last_known_change_ = time; }
    std::string getSlidePath() const { return slide_path_; }
    void setSlidePath(const std::string& path) { slide_path_ = path; }
    std::string getSlidePathHelperPath() const { return slide_helper_path_; }
    void setSlidePathHelperPath(const std::string& path) { slide_helper_path_ = path; }

    const std::vector<AssetDefinitionFileTypeElement>& getTypes() const { return types_; }
    void setTypes(const std::vector<AssetDefinitionFileTypeElement>& v) { types_ = v; }
    const std::vector<AssetDefinitionFileElementM3D>& getM3DElements() const { return model_lods_; }
    void setM3DElements(const std::vector<AssetDefinitionFileElementM3D>& v) { model_lods_ = v; }
    const std::vector<AssetDefinitionFileElementGranny>& getGrannyElements() const { return granny_files_; }
    void setGrannyElements(const std::vector<AssetDefinitionFileElementGranny>& v) { granny_files_ = v; }
    const std::vector<AssetDefinitionFileElementGrannyExtended>& getGrannyExtendedElements() const {
        return granny_lods_;
    }
    void setGrannyExtendedElements(const std::vector<AssetDefinitionFileElementGrannyExtended>& v) { granny_lods_ = v; }
    const std::vector<AssetDefinitionFileElementSimplePhysic>& getSimplePhysicElements() const {
        return simple_physics_;
    }
    void setSimplePhysicElements(const std::vector<AssetDefinitionFileElementSimplePhysic>& v) { simple_physics_ = v; }
    std::vector<AssetDefinitionFileElementParticlesSystem>& getParticleSystemElements() { return particles_; }
    void setParticleSystemElements(const std::vector<AssetDefinitionFileElementParticlesSystem>& v) { particles_ = v; }
    const std::vector<AssetDefinitionFileElementAttachedAsset>& getAttachedAssets() const { return attached_assets_; }
    void setAttachedAssets(const std::vector<AssetDefinitionFileElementAttachedAsset>& v) { attached_assets_ = v; }
    std::vector<AssetDefinitionFileElementEventNodes>& getEventNodeElements() { return event_nodes_; }
    void setEventNodeElements(const std::vector<AssetDefinitionFileElementEventNodes>& v) { event_nodes_ = v; }
    std::vector<AssetDefinitionFileElementSounds>& getSoundsElements() { return sounds_; }
    void setSoundsElements(const std::vector<AssetDefinitionFileElementSounds>& v) { sounds_ = v; }
    const std::vector<AssetDefinitionFileElementPath3D>& getPathElements() const { return paths_; }
    void setPathElements(const std::vector<AssetDefinitionFileElementPath3D>& v) { paths_ = v; }
    void addPathElement(const AssetDefinitionFileElementPath3D& element) { paths_.push_back(element); }
    const std::vector<AssetDefinitionFileElementLight>& getLightElements() const { return lights_; }
    void setLightElements(const std::vector<AssetDefinitionFileElementLight>& v) { lights_ = v; }

    // Shortcuts on the first simple-physics element.
    bool isDynamic() const;
    bool isConvex(unsigned index) const;
    void setConvex(unsigned index, bool value);
    std::string getActorGroup();
    void setActorGroup(const std::string& group);

    // The media-relative name a path stands for: after "media:/" or one past
    // the first "media", with forward slashes.
    static std::string convertRawFilePath(const std::string& path);

private:
    friend class AssetDefinitionFileTestAccess;
    const std::vector<AssetDefinitionFileElementPath3D>& pathElements() const { return paths_; }
    void readSimplePhysic(const TiXmlElement* element);

    std::vector<AssetDefinitionFileElementPath3D> paths_;
    std::vector<AssetDefinitionFileElementSounds> sounds_;
    std::vector<AssetDefinitionFileElementM3D> model_lods_;
    std::vector<AssetDefinitionFileElementEventNodes> event_nodes_;
    std::string file_name_;
    std::string name_info_;
    std::vector<AssetDefinitionFileElementGranny> granny_files_;
    std::vector<AssetDefinitionFileElementGrannyExtended> granny_lods_;
    std::vector<AssetDefinitionFileElementSimplePhysic> simple_physics_;
    std::vector<AssetDefinitionFileElementParticlesSystem> particles_;
    std::vector<AssetDefinitionFileElementAttachedAsset> attached_assets_;
    std::vector<AssetDefinitionFileElementLight> lights_;
    std::string slide_path_;
    std::string slide_helper_path_;
    bool loaded_ = false;
    std::vector<AssetDefinitionFileTypeElement> types_;
    mutable uint64_t last_known_change_ = 0;
};

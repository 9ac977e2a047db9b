// Reads a ".soundproject" XML file and its ".soundbank" files into a project.
#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "FmodInternal.h"
#include "win32/win32_xml.h"

namespace platform::fmod {
namespace {
// Upper bound for max_playbacks in readEvent, and so for the size of the pool an event allocates.
constexpr size_t kMaxPlaybacks = 256;
// Bounds the recursion of readCategories and readGroup. Categories start at depth 0 but recurse
// once more below the last one, and groups start at 1, so in both cases 32 levels pass and the
// 33rd is refused.
constexpr int kMaxDepth = 32;

// Typed access to XML attributes. The number, integer and flag readers treat a missing attribute
// as success and leave the caller's value alone, so whatever the caller put there beforehand is
// the default. A bad value returns false with the reason in error, which loadProject logs together
// with the file name.
struct Reader {
    std::string error;

    // The whole text has to be consumed, so "12abc", an empty string or a leading space fails, as
    // do infinity and NaN. The out value is written only after these checks pass.
    bool number(const TiXmlElement* e, const char* key, float& out) {
        const char* text = e->Attribute(key);
        if (!text) return true;
        const char* end = text + std::strlen(text);
        float v = 0.0f;
        auto [ptr, ec] = std::from_chars(text, end, v);
        if (ec != std::errc() || ptr != end || !std::isfinite(v)) {
            error = std::string("attribute ") + key + "=\"" + text + "\" of <" + e->Value() + "> is not a number";
            return false;
        }
        out = v;
        return true;
    }
    // Goes through number(), so "3.0" is accepted as 3 while "2.5" is out of range. The range test
    // stands before the cast because converting a float that does not fit into an int is
    // undefined.
    bool integer(const TiXmlElement* e, const char* key, int& out, int lo, int hi) {
        float v = static_cast<float>(out);
        if (!number(e, key, v)) return false;
        if (v < static_cast<float>(lo) || v > static_cast<float>(hi) || v != static_cast<float>(static_cast<int>(v))) {
            error = std::string("attribute ") + key + " of <" + e->Value() + "> is out of range";
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }
    // Only the exact lower-case words and the digits 1 and 0 count; "True" is an error, not false.
    bool flag(const TiXmlElement* e, const char* key, bool& out) {
        const char* text = e->Attribute(key);
        if (!text) return true;
        if (!std::strcmp(text, "true") || !std::strcmp(text, "1")) {
            out = true;
        } else if (!std::strcmp(text, "false") || !std::strcmp(text, "0")) {
            out = false;
        } else {
            error = std::string("attribute ") + key + " of <" + e->Value() + "> is neither true nor false";
            return false;
        }
        return true;
    }
    // An empty result means failure, with error set. A slash is refused because readCategories
    // joins names with "/" to form paths, and a name holding one could not be told from a nested
    // path.
    std::string name(const TiXmlElement* e) {
        const char* text = e->Attribute("name");
        if (!text || !*text || std::strchr(text, '/')) {
            error = std::string("<") + e->Value() + "> without a usable name";
            return {};
        }
        return text;
    }
};

bool readCategories(EventSystemImpl& sys, Reader& r, const TiXmlElement* parent, const std::string& path, int depth) {
    if (depth > kMaxDepth) {
        r.error = "categories nest too deep";
        return false;
    }
    for (const TiXmlElement* e = parent->FirstChildElement("category"); e; e = e->NextSiblingElement("category")) {
        const std::string name = r.name(e);
        if (name.empty()) return false;
        const std::string full = path.empty() ? name : path + "/" + name;
        CategoryImpl* category = sys.makeCategory(full);
        if (!r.number(e, "volume", category->volume) || !r.number(e, "pitch", category->pitch)) return false;
        // Volumes outside 0 to 1 are pulled into range, not refused: 1.5 becomes 1. Pitch is taken
        // as written.
        category->volume = std::clamp(category->volume, 0.0f, 1.0f);
        if (!readCategories(sys, r, e, full, depth + 1)) return false;
    }
    return true;
}

// Fills one curve from its points. On success the curve has at least one point and its points are
// in ascending x, whatever order the file lists them in.
bool readCurve(Reader& r, const TiXmlElement* e, Curve& curve) {
    const char* target = e->Attribute("property");
    if (target && !std::strcmp(target, "pitch")) {
        curve.target = Curve::Pitch;
    } else if (target && !std::strcmp(target, "volume")) {
        curve.target = Curve::Volume;
    } else {
        r.error = "a curve drives neither pitch nor volume";
        return false;
    }
    for (const TiXmlElement* p = e->FirstChildElement("point"); p; p = p->NextSiblingElement("point")) {
        float x = 0.0f, y = 0.0f;
        // Presence is tested separately because number() accepts a missing attribute and would
        // leave the coordinate at 0.
        if (!p->Attribute("x") || !p->Attribute("y")) {
            r.error = "a curve point lacks x or y";
            return false;
        }
        if (!r.number(p, "x", x) || !r.number(p, "y", y)) return false;
        curve.points.emplace_back(x, y);
    }
    if (curve.points.empty()) {
        r.error = "a curve without points";
        return false;
    }
    // The stable sort keeps points with equal x in file order, so a jump written as (0.5, 1) then
    // (0.5, 0) stays a drop and does not turn into a rise.
    std::stable_sort(curve.points.begin(), curve.points.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

// Builds the event in a local def and hands it to the group only as the last step, so a refused
// event never shows up in group.events. Banks and categories must already be loaded, since the
// sound and category are looked up here.
bool readEvent(EventSystemImpl& sys, ProjectImpl& project, Reader& r, const TiXmlElement* e, GroupImpl& group) {
    auto def = std::make_unique<EventDef>();
    def->group = &group;
    def->index = static_cast<int>(group.events.size());
    def->name = r.name(e);
    if (def->name.empty()) return false;
    if (group.event(def->name)) {
        r.error = "event \"" + def->name + "\" appears twice in group \"" + group.name + "\"";
        return false;
    }
    const char* programmer = e->Attribute("programmer");
    // A programmer event gets its sound by name from elsewhere, so the name must not be empty and
    // a bank sound beside it is a contradiction. An event with neither attribute is accepted.
    if (programmer && (!*programmer || e->Attribute("sound"))) {
        r.error = "event \"" + def->name + "\" needs a programmer sound name and no bank sound";
        return false;
    }
    if (programmer) def->programmer = programmer;
    if (const char* sound = e->Attribute("sound")) {
        // The search runs to the end, so if two banks hold a sound of the same name the one loaded
        // last is used. readSoundBank refuses duplicates only within one bank.
        for (size_t i = 0; i < project.sounds.size(); ++i) {
            if (project.sounds[i].name != sound) continue;
            // Points into the project's vector, so project.sounds must not grow after this.
            // loadProject keeps to that by reading all banks before the first group.
            def->sound = &project.sounds[i];
            def->streamed = project.sound_streamed[i];
        }
        if (!def->sound) {
            r.error = "event \"" + def->name + "\" names the sound \"" + sound + "\" that no bank holds";
            return false;
        }
    }
    const char* category = e->Attribute("category");
    // Without a category attribute the event belongs to the master category; an unknown path is an
    // error, with no fallback to the master.
    def->category = category ? sys.findCategory(category) : sys.master.get();
    if (!def->category) {
        r.error = "event \"" + def->name + "\" names an unknown category";
        return false;
    }
    int playbacks = 1;
    if (!r.number(e, "volume", def->volume) || !r.number(e, "pitch", def->pitch) ||
        !r.integer(e, "priority", def->priority, 0, 256) ||
        !r.integer(e, "max_playbacks", playbacks, 1, static_cast<int>(kMaxPlaybacks)) ||
        !r.number(e, "min_distance", def->min_distance) || !r.number(e, "max_distance", def->max_distance) ||
        !r.number(e, "doppler", def->doppler) || !r.flag(e, "loop", def->loop)) {
        return false;
    }
    def->max_playbacks = playbacks;
    def->oneshot = !def->loop;
    if (!r.number(e, "loop_start", def->loop_start_ms) || !r.number(e, "loop_end", def->loop_end_ms) ||
        !r.number(e, "fadeout", def->fade_out_ms))
        return false;
    // The negated comparison would refuse NaN as well. Times are in milliseconds, so the longest
    // fade-out is one minute.
    if (!(def->fade_out_ms >= 0.0f) || def->fade_out_ms > 60000.0f) {
        r.error = "event \"" + def->name + "\" has a bad fade-out time";
        return false;
    }
    if (e->Attribute("loop_start") || e->Attribute("loop_end")) {
        // Loop points need a looping bank sound that holds them, the end after the start.
        const float lengthMs = def->sound ? static_cast<float>(def->sound->frames()) * 1000.0f /
                                                static_cast<float>(def->sound->sample_rate)
                                          : 0.0f;
        // A sound of 48000 frames at 48000 Hz lasts 1000 ms, so a loop_end of 1000 passes and 1001
        // fails. If only one of the two attributes is given, the other keeps its EventDef default
        // and is checked with it.
        if (!def->loop || !def->sound || def->loop_start_ms < 0.0f || def->loop_end_ms <= def->loop_start_ms ||
            def->loop_end_ms > lengthMs) {
            r.error = "event \"" + def->name + "\" has bad loop points";
            return false;
        }
    }
    // The minimum must be above zero, while a maximum equal to the minimum is allowed.
    if (def->min_distance <= 0.0f || def->max_distance < def->min_distance) {
        r.error = "event \"" + def->name + "\" has bad distances";
        return false;
    }
    if (const char* behavior = e->Attribute("behavior")) {
        if (!std::strcmp(behavior, "fail")) {
            def->behavior = FMOD_EVENT_MAXPLAYBACKS_FAIL;
        } else if (!std::strcmp(behavior, "steal_quietest")) {
            def->behavior = FMOD_EVENT_MAXPLAYBACKS_STEAL_QUIETEST;
        } else {
            r.error = "event \"" + def->name + "\" has an unknown behavior";
            return false;
        }
    }
    if (const char* mode = e->Attribute("mode")) {
        if (!std::strcmp(mode, "3d")) {
            // "2d" is accepted too but changes nothing, as it leaves is3d at its default.
            def->is3d = true;
        } else if (std::strcmp(mode, "2d") != 0) {
            r.error = "event \"" + def->name + "\" has an unknown mode";
            return false;
        }
    }
    for (const TiXmlElement* p = e->FirstChildElement("parameter"); p; p = p->NextSiblingElement("parameter")) {
        ParamDef param;
        param.name = r.name(p);
        if (param.name.empty() || !r.number(p, "min", param.min) || !r.number(p, "max", param.max)) return false;
        if (param.max < param.min) {
            r.error = "parameter \"" + param.name + "\" has max below min";
            return false;
        }
        for (const TiXmlElement* c = p->FirstChildElement("curve"); c; c = c->NextSiblingElement("curve")) {
            Curve curve;
            if (!readCurve(r, c, curve)) return false;
            param.curves.push_back(std::move(curve));
        }
        def->params.push_back(std::move(param));
        // Checked after the push, so exactly kMaxHandleParameters parameters pass and one more
        // fails the load.
        if (def->params.size() > static_cast<size_t>(kMaxHandleParameters)) {
            r.error =
                "event \"" + def->name + "\" has more than " + std::to_string(kMaxHandleParameters) + " parameters";
            return false;
        }
    }
    for (const TiXmlElement* p = e->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
        const std::string name = r.name(p);
        float value = 0.0f;
        if (name.empty() || !p->Attribute("value") || !r.number(p, "value", value)) {
            // name() and number() leave their own message; this one fills in only when the value
            // attribute is absent.
            if (r.error.empty()) r.error = "a property without a value";
            return false;
        }
        def->user_properties.emplace_back(name, value);
    }
    // One pool entry for each playback that may run at once, so the pool has between 1 and 256
    // entries.
    def->pool.resize(static_cast<size_t>(def->max_playbacks));
    // Taken last, so an event refused for its attributes uses up no handle. The handle is made
    // from the address of the def, which stays the same when the unique_ptr moves into the group.
    def->info_handle = EventSystemImpl::newHandle(def.get(), -1);
    if (!def->info_handle) {
        r.error = "no event handle is left for event \"" + def->name + "\"";
        return false;
    }
    group.events.push_back(std::move(def));
    return true;
}

// Walks the children in file order, events and subgroups mixed, and skips other tags. Indices are
// positions in the parent's vectors, so they follow the order of the file.
bool readGroup(EventSystemImpl& sys, ProjectImpl& project, Reader& r, const TiXmlElement* e, GroupImpl& group,
               int depth) {
    if (depth > kMaxDepth) {
        r.error = "groups nest too deep";
        return false;
    }
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        const std::string tag = c->Value();
        if (tag == "event") {
            if (!readEvent(sys, project, r, c, group)) return false;
        } else if (tag == "group") {
            auto child = std::make_unique<GroupImpl>();
            child->name = r.name(c);
            if (child->name.empty()) return false;
            if (group.child(child->name)) {
                r.error = "group \"" + child->name + "\" appears twice";
                return false;
            }
            child->index = static_cast<int>(group.groups.size());
            child->parent = &group;
            child->project = &project;
            // The raw pointer is needed because child is empty after the move. The subgroup joins
            // the tree before its content is read, so a failure deeper down leaves it owned by the
            // project, which loadProject then releases whole.
            GroupImpl* raw = child.get();
            group.groups.push_back(std::move(child));
            if (!readGroup(sys, project, r, c, *raw, depth + 1)) return false;
        }
    }
    return true;
}

// Keeps the trailing slash so that a file name can be appended directly: "a/b/x.fev" gives "a/b/",
// and a bare name gives an empty string.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The dot is sought only after the last slash, so dots in folder names do no harm. Only the last
// extension goes: "a/x.y.fev" gives "x.y".
std::string stemOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
}  // namespace

// The order of the steps matters: banks before groups, because events point at sounds, and
// categories before groups, because events look them up. The caller's out pointer is written only
// on success.
FMOD_RESULT EventSystemImpl::loadProject(const std::string& fevName, ProjectImpl** out) {
    std::string path = fevName;
    // The media path is put in front as plain text, so it has to bring its own trailing slash.
    // Names that start with "/" are used as they are.
    if (!media_path.empty() && !path.empty() && path[0] != '/') path = media_path + path;
    const std::string folder = folderOf(path);
    const std::string stem = stemOf(path);
    // The extension asked for is replaced: "snd/main.fev" opens "snd/main.soundproject", and the
    // banks are taken from the same folder.
    const std::string projectFile = folder + stem + ".soundproject";
    std::vector<uint8_t> bytes;
    if (FMOD_RESULT result = system.readFile(projectFile, bytes); result != FMOD_OK) return result;
    std::string text(bytes.begin(), bytes.end());
    TiXmlDocument doc;
    if (!xml::parseBounded(doc, text, TIXML_ENCODING_UTF8)) {
        logError(projectFile + ": not a sound project: its elements nest deeper than " +
                 std::to_string(xml::kMaxDepth) + " levels");
        return FMOD_ERR_FILE_BAD;
    }
    const TiXmlElement* root = doc.RootElement();
    if (doc.Error() || !root || std::strcmp(root->Value(), "soundproject") != 0) {
        logError(projectFile + ": not a sound project" + (doc.Error() ? std::string(": ") + doc.ErrorDesc() : ""));
        return FMOD_ERR_FILE_BAD;
    }
    auto project = std::make_unique<ProjectImpl>();
    project->system = this;
    project->name = root->Attribute("name") ? root->Attribute("name") : stem;
    // Compares project names, not paths, and does so before any bank is read, when no memory has
    // been reserved yet.
    for (const auto& known : projects) {
        if (known->name == project->name) return FMOD_ERR_EVENT_ALREADY_LOADED;
    }
    Reader r;
    // Banks first: events name the sounds the banks hold.
    std::vector<std::pair<std::string, bool>> banks;
    for (const TiXmlElement* b = root->FirstChildElement("bank"); b; b = b->NextSiblingElement("bank")) {
        const std::string name = r.name(b);
        bool stream = false;
        if (name.empty() || !r.flag(b, "stream", stream)) {
            logError(projectFile + ": " + r.error);
            return FMOD_ERR_FILE_BAD;
        }
        banks.emplace_back(name, stream);
    }
    // Running total of the bytes reserved so far. Each early return in the bank loop gives back
    // exactly this amount; from the assignment to project->memory on, the project carries the
    // figure.
    size_t memory = 0;
    for (const auto& [bank, stream] : banks) {
        // The file buffer belongs to the system and is reused from bank to bank. This works
        // because the decoded sounds hold their samples in vectors of their own.
        std::vector<uint8_t>& bankBytes = system.bank_buffer;
        const std::string bankFile = folder + bank + ".soundbank";
        if (FMOD_RESULT result = system.readFile(bankFile, bankBytes); result != FMOD_OK) {
            returnMemory(memory);
            return result;
        }
        std::vector<DecodedSound> decoded;
        std::string error;
        if (!readSoundBank(bankBytes.data(), bankBytes.size(), decoded, error)) {
            logError(bankFile + ": " + error);
            returnMemory(memory);
            return FMOD_ERR_FORMAT;
        }
        for (DecodedSound& sound : decoded) {
            // The pool is charged for decoded floats, not for file size: one second of stereo at
            // 48 kHz is 96000 samples, or 384000 bytes.
            const size_t bytesNeeded = sound.samples.size() * sizeof(float);
            if (!reserveMemory(bytesNeeded)) {
                logError(bankFile + ": the sounds do not fit in the memory pool");
                returnMemory(memory);
                return FMOD_ERR_MEMORY;
            }
            memory += bytesNeeded;
            project->sounds.push_back(std::move(sound));
            // Kept in step with project->sounds, since readEvent reads both vectors with the same
            // index.
            project->sound_streamed.push_back(stream);
        }
    }
    project->memory = memory;
    readCategories(*this, r, root, "", 0);
    bool ok = r.error.empty();
    for (const TiXmlElement* v = root->FirstChildElement("reverb"); ok && v; v = v->NextSiblingElement("reverb")) {
        // reverbs and reverb_properties are parallel vectors that getReverbPreset reads with one
        // index. A reverb without a preset attribute gets the generic one.
        project->reverbs.push_back(r.name(v));
        ok = !project->reverbs.back().empty();
        FMOD_REVERB_PROPERTIES props = FMOD_PRESET_GENERIC;
        const char* preset = v->Attribute("preset");
        if (ok && preset && !builtinReverbPreset(preset, props)) {
            r.error = "reverb \"" + project->reverbs.back() + "\" names an unknown preset \"" + preset + "\"";
            ok = false;
        }
        project->reverb_properties.push_back(props);
    }
    for (const TiXmlElement* g = root->FirstChildElement("group"); ok && g; g = g->NextSiblingElement("group")) {
        auto group = std::make_unique<GroupImpl>();
        group->name = r.name(g);
        ok = !group->name.empty();
        if (ok && project->group(group->name)) {
            r.error = "group \"" + group->name + "\" appears twice";
            ok = false;
        }
        if (!ok) break;
        group->index = static_cast<int>(project->groups.size());
        group->project = project.get();
        GroupImpl* raw = group.get();
        // Stored before its content is read, so the group check above also sees it when a later
        // sibling has the same name.
        project->groups.push_back(std::move(group));
        ok = readGroup(*this, *project, r, g, *raw, 1);
    }
    if (!ok) {
        logError(projectFile + ": " + r.error);
        ProjectImpl* raw = project.get();
        // By now events may hold handles and the project holds reserved memory, so a failed
        // project is put in the list and taken down through releaseProject instead of just being
        // dropped.
        projects.push_back(std::move(project));
        releaseProject(raw);
        return FMOD_ERR_FILE_BAD;
    }
    renumberCategories();
    project->index = static_cast<int>(projects.size());
    *out = project.get();
    // The pointer already given to the caller survives this move, because only ownership changes
    // and the object stays where it is.
    projects.push_back(std::move(project));
    return FMOD_OK;
}

}  // namespace platform::fmod

// The engine's typed key/value tree: configuration files are read into it,
// queried with typed getters that take a default, and written back.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class ByteReader;
class ByteWriter;
struct Point2D;
class Point3D;
struct Point4D;

class Settings {
public:
    // Line buffer of the original text reader; kept for callers that size
    // their own buffers by it (the reader itself reads lines whole).
    static constexpr int _SETTINGS_BUFFER_SIZE_ = 1024;

    // Flags of the binary form.
    enum SerializeFlags : uint32_t {
        SERIALIZE_KEYS = 1,
        SERIALIZE_VALUES = 2,
        SERIALIZE_HEADER = 4,
    };

    // Nested blocks deeper than this are refused by the binary reader, so a
    // crafted record cannot exhaust the stack.
    static constexpr int MAX_BINARY_DEPTH = 64;
    // The same for nested blocks of the text form.
    static constexpr int MAX_TEXT_DEPTH = 64;
    // Files included by included files, and so on: a chain deeper than this
    // is cut there, so that a crafted chain cannot exhaust the stack.
    static constexpr int MAX_INCLUDE_DEPTH = 32;

    typedef std::map<std::string, bool> BoolMap;
    typedef std::map<std::string, int32_t> IntMap;
    typedef std::map<std::string, float> FloatMap;
    typedef std::map<std::string, double> DoubleMap;
    typedef std::map<std::string, std::string> StringMap;
    typedef std::map<std::string, std::vector<float>> FloatContainerMap;
    typedef std::map<std::string, Settings> SettingsMap;

    Settings();
    Settings(const Settings&) = default;
    Settings& operator=(const Settings&) = default;
    Settings(Settings&&) = default;
    Settings& operator=(Settings&&) = default;
    ~Settings();

    void set(const std::string& key, bool value);
    void set(const std::string& key, int value);
    void set(const std::string& key, float value);
    void set(const std::string& key, double value);
    void set(const std::string& key, const std::string& value);
    // Without this a string literal would pick the bool overload.
    void set(const std::string& key, const char* value) { set(key, std::string(value)); }
    void set(const std::string& key, const std::vector<float>& value);
    void set(const std::string& key, const Point4D& value);
    void set(const std::string& key, const Point3D& value);
    void set(const std::string& key, const Settings& value, bool merge);

    bool get(const std::string& key, bool& out) const;
    bool get(const std::string& key, int& out) const;
    bool get(const std::string& key, float& out) const;
    bool get(const std::string& key, double& out) const;
    bool get(const std::string& key, std::string& out) const;
    bool get(const std::string& key, std::vector<float>& out) const;
    bool get(const std::string& key, Point4D& out) const;
    bool get(const std::string& key, Point3D& out) const;
    bool get(const std::string& key, Point2D& out) const;
    bool get(const std::string& key, Settings& out) const;

    bool getBool(const std::string& key, bool defaultValue) const;
    int getInt(const std::string& key, int defaultValue) const;
    float getFloat(const std::string& key, float defaultValue) const;
    double getDouble(const std::string& key, double defaultValue) const;
    std::string getString(const std::string& key, const std::string& defaultValue) const;
    std::vector<float> getFloatContainer(const std::string& key, const std::vector<float>& defaultValue) const;
    Point4D getPoint4D(const std::string& key, const Point4D& defaultValue) const;
    Point3D getPoint3D(const std::string& key, const Point3D& defaultValue) const;
    Point2D getPoint2D(const std::string& key, const Point2D& defaultValue) const;
    Settings getSetting(const std::string& key) const;

    bool isSet(const std::string& key) const;
    // True when the text read last gave the key a value that is there but is no finite number ("nan", "inf",
    // "1e999"): it was logged and nothing was stored, so a reader whose key must hold a number can refuse it
    // rather than take its default.
    bool isUnreadNumber(const std::string& key) const { return unread_numbers_.count(key) != 0; }
    void unset(const std::string& key);
    void unsetArray(const std::string& name, unsigned int count);

    void add(const std::string& key, int value);
    void add(const std::string& key, float value);
    void add(const std::string& key, double value);

    void clear();
    bool insertSettings(const Settings& other, bool merge);
    bool insertSettingsFromFile(const std::string& fileName, bool merge);

    void checkForInvalidKey(bool check) { checkInvalidKey_ = check; }
    bool isCheckingForInvalidKey() const { return checkInvalidKey_; }
    bool isDirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }

    const BoolMap& getBoolMap() const { return bools_; }
    const IntMap& getIntMap() const { return ints_; }
    const FloatMap& getFloatMap() const { return floats_; }
    const DoubleMap& getDoubleMap() const { return doubles_; }
    const StringMap& getStringMap() const { return strings_; }
    const FloatContainerMap& getFloatContainerMap() const { return floatContainers_; }
    const SettingsMap& getSettingsMap() const { return settings_; }

    Settings operator+(const Settings& other) const;
    Settings operator-(const Settings& other) const;
    Settings operator*(float factor) const;

    // Numbered keys: element i of list name is stored under "name[i]".
    static std::string indexedKey(const std::string& name, int index);

    template <typename T>
    bool getIndexed(const std::string& name, int index, T& out) const {
        return get(indexedKey(name, index), out);
    }
    bool getIndexedSetting(const std::string& name, int i, Settings& out) const { return getIndexed(name, i, out); }
    bool getIndexedString(const std::string& name, int i, std::string& out) const { return getIndexed(name, i, out); }
    bool getIndexedInt(const std::string& name, int i, int& out) const { return getIndexed(name, i, out); }
    bool getIndexedFloat(const std::string& name, int i, float& out) const { return getIndexed(name, i, out); }
    bool getIndexedBool(const std::string& name, int i, bool& out) const { return getIndexed(name, i, out); }
    bool getIndexedPoint4D(const std::string& name, int i, Point4D& out) const;
    void setIndexedSetting(const std::string& name, int i, const Settings& value) {
        set(indexedKey(name, i), value, false);
    }
    void setIndexedString(const std::string& name, int i, const std::string& value) { set(indexedKey(name, i), value); }

    template <typename T>
    std::vector<T> getIndexedList(const std::string& name) const {
        std::vector<T> result;
        for (int i = 0;; ++i) {
            T value{};
            if (!getIndexed(name, i, value)) break;
            result.push_back(value);
        }
        return result;
    }
    std::vector<Settings> getIndexedSettingsList(const std::string& name) const {
        return getIndexedList<Settings>(name);
    }
    std::vector<std::string> getStringArray(const std::string& name) const { return getIndexedList<std::string>(name); }
    std::vector<float> getIndexedFloatList(const std::string& name) const { return getIndexedList<float>(name); }
    std::vector<bool> getIndexedBoolList(const std::string& name) const;

    // Text form.
    bool load(const std::string& fileName, std::vector<std::string>& includes);
    bool load(const std::string& fileName);
    bool loadFromString(const std::string& text);
    bool loadFromString(const std::string& text, const Settings* parent, std::vector<std::string>& includes);
    // False when some entry has no text form that reads back as the same
    // value and type; such entries are logged and left out of the text.
    bool saveToString(std::string& out, int depth) const;
    std::string toString() const;
    bool save(const std::string& fileName) const;

    // Binary form.
    bool serialize(ByteWriter& writer, uint32_t flags) const;
    bool deserialize(ByteReader& reader, int* version);
    bool deserializeVersion(ByteReader& reader, int version);

private:
    struct LineCursor;
    bool loadSubSettings(const std::string& headerLine, LineCursor& lines, std::vector<std::string>& includes);
    bool onDeserializeV0(ByteReader& reader, int depth);
    bool deserializeAtDepth(ByteReader& reader, int* version, int depth);
    bool readSections(ByteReader& reader, uint32_t flags, int depth);
    bool saveToStringAt(std::string& out, int depth, const Settings* parent) const;
    // The include name as the IO engine is asked for it: media-prefixed
    // unless some storage prefix already accepts it.
    static std::string includePath(const std::string& name);

    BoolMap bools_;
    IntMap ints_;
    FloatMap floats_;
    DoubleMap doubles_;
    StringMap strings_;
    FloatContainerMap floatContainers_;
    SettingsMap settings_;
    std::set<std::string> unread_numbers_;
    bool dirty_;
    bool checkInvalidKey_;
};

/*
 * Keeps one map per value type behind overloaded set and get, so the type of the argument picks
 * the map and one key may hold, say, a bool and a string at once. Int and float are tied together:
 * storing one drops the other, and reading one falls back on the other. The getters with a default
 * rely on get leaving its output untouched when it returns false. Merging, in-place addition and
 * the arithmetic operators build on these maps and handle nested blocks by recursion. Integer sums
 * wrap around, and floats beyond the int range are clamped when read as int.
 */
#include "FileIO/Settings.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {
// Truncation toward zero; values beyond the int range (and NaN) have no
// defined conversion, so they stop at the nearest end of the range.
int truncateToInt(float value) {
    // NaN compares false with everything, so it would slip past both range tests below and reach
    // the cast; it becomes 0 here.
    if (std::isnan(value)) return 0;
    // The bound is 2 to the power 31, which a float holds exactly, while the largest int,
    // 2147483647, would round up to it. So the test is >=, as a float of 2147483648 no longer
    // fits.
    if (value >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}
}  // namespace

// A new value starts out dirty. The setters in this file do not touch the flag, so a caller that
// has cleared it must raise it again after a change made through them.
Settings::Settings() : dirty_(true), checkInvalidKey_(false) {}

Settings::~Settings() = default;

void Settings::set(const std::string& key, bool value) { bools_[key] = value; }

// The float of the same key has to go: get for a float looks in floats_ first, so after 1.5f and
// then 2 under one key, getFloat would still answer 1.5.
void Settings::set(const std::string& key, int value) {
    floats_.erase(key);
    ints_[key] = value;
}

void Settings::set(const std::string& key, float value) {
    ints_.erase(key);
    floats_[key] = value;
}

void Settings::set(const std::string& key, double value) {
    floats_.erase(key);
    doubles_[key] = value;
}

void Settings::set(const std::string& key, const std::string& value) { strings_[key] = value; }

void Settings::set(const std::string& key, const std::vector<float>& value) { floatContainers_[key] = value; }

// With merge, {b=3, c=4} set over a block {a=1, b=2} gives {a=1, b=3, c=4}; without it the old
// block is replaced and a is gone. A key that has no block yet is simply assigned in both cases.
void Settings::set(const std::string& key, const Settings& value, bool merge) {
    if (merge) {
        auto it = settings_.find(key);
        if (it != settings_.end()) {
            // A copy first: the value may be a block of this very tree.
            Settings copy(value);
            it->second.insertSettings(copy, true);
            return;
        }
    }
    settings_[key] = value;
}

bool Settings::get(const std::string& key, bool& out) const {
    auto it = bools_.find(key);
    if (it == bools_.end()) return false;
    out = it->second;
    return true;
}

// An int entry wins; otherwise a float is cut toward zero, so 2.9 reads as 2 and -2.9 as -2.
bool Settings::get(const std::string& key, int& out) const {
    auto it = ints_.find(key);
    if (it != ints_.end()) {
        out = it->second;
        return true;
    }
    auto f = floats_.find(key);
    if (f == floats_.end()) return false;
    out = truncateToInt(f->second);
    return true;
}

bool Settings::get(const std::string& key, float& out) const {
    auto it = floats_.find(key);
    if (it != floats_.end()) {
        out = it->second;
        return true;
    }
    auto i = ints_.find(key);
    if (i == ints_.end()) return false;
    // A float has 24 bits of precision, so larger ints may be rounded: 16777217 reads as 16777216.
    out = static_cast<float>(i->second);
    return true;
}

// No conversion here, unlike int and float: a key stored only as int 2 or float 2.0f is not found,
// and getDouble returns its default.
bool Settings::get(const std::string& key, double& out) const {
    auto it = doubles_.find(key);
    if (it == doubles_.end()) return false;
    out = it->second;
    return true;
}

bool Settings::get(const std::string& key, std::string& out) const {
    auto it = strings_.find(key);
    if (it == strings_.end()) return false;
    out = it->second;
    return true;
}

bool Settings::get(const std::string& key, std::vector<float>& out) const {
    auto it = floatContainers_.find(key);
    if (it == floatContainers_.end()) return false;
    out = it->second;
    return true;
}

bool Settings::get(const std::string& key, Settings& out) const {
    auto it = settings_.find(key);
    if (it == settings_.end()) return false;
    out = it->second;
    // The check is handed down one level per fetch, and only switched on: a block that has its own
    // flag set keeps it even when this value does not check.
    if (checkInvalidKey_) out.checkInvalidKey_ = true;
    return true;
}

bool Settings::getBool(const std::string& key, bool defaultValue) const {
    bool v = defaultValue;
    get(key, v);
    return v;
}

int Settings::getInt(const std::string& key, int defaultValue) const {
    int v = defaultValue;
    get(key, v);
    return v;
}

float Settings::getFloat(const std::string& key, float defaultValue) const {
    float v = defaultValue;
    get(key, v);
    return v;
}

double Settings::getDouble(const std::string& key, double defaultValue) const {
    double v = defaultValue;
    get(key, v);
    return v;
}

std::string Settings::getString(const std::string& key, const std::string& defaultValue) const {
    std::string v = defaultValue;
    get(key, v);
    return v;
}

std::vector<float> Settings::getFloatContainer(const std::string& key, const std::vector<float>& defaultValue) const {
    std::vector<float> v = defaultValue;
    get(key, v);
    return v;
}

// Returns a copy, empty when the key has no block. Changes to it do not reach this tree until it
// is stored again with set.
Settings Settings::getSetting(const std::string& key) const {
    Settings v;
    get(key, v);
    return v;
}

// True for an entry of any type, so it does not promise that a given getter finds one: a key
// holding only the string "5" is set, yet getInt returns the default.
bool Settings::isSet(const std::string& key) const {
    return bools_.count(key) || ints_.count(key) || floats_.count(key) || doubles_.count(key) || strings_.count(key) ||
           floatContainers_.count(key) || settings_.count(key);
}

void Settings::unset(const std::string& key) {
    bools_.erase(key);
    ints_.erase(key);
    floats_.erase(key);
    doubles_.erase(key);
    strings_.erase(key);
    floatContainers_.erase(key);
    settings_.erase(key);
}

// Removes the elements 0 to count - 1 and does not stop at gaps; elements from count upward stay.
void Settings::unsetArray(const std::string& name, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) unset(indexedKey(name, static_cast<int>(i)));
}

// Changes existing numbers only; a missing key stays missing. The result is stored as an int
// whatever was there: a float 2.7 plus 3 is read as 2, becomes the int 5, and the float entry is
// dropped.
void Settings::add(const std::string& key, int value) {
    int current = 0;
    // Wrap-around rather than undefined overflow, as the operators do.
    if (get(key, current)) {
        set(key, static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(current) + static_cast<uint32_t>(value))));
    }
}

// An int entry turns into a float here: 2 plus 0.5f leaves the float 2.5 and no int.
void Settings::add(const std::string& key, float value) {
    float current = 0.0f;
    if (get(key, current)) set(key, current + value);
}

void Settings::add(const std::string& key, double value) {
    auto it = doubles_.find(key);
    if (it != doubles_.end()) set(key, it->second + value);
}

// Empties the entries and the marks of unread numbers; the dirty and key-check flags keep their
// state.
void Settings::clear() {
    bools_.clear();
    ints_.clear();
    floats_.clear();
    doubles_.clear();
    strings_.clear();
    floatContainers_.clear();
    settings_.clear();
    unread_numbers_.clear();
}

// Entries of the other value overwrite those of the same key and the rest stay, whatever merge
// says; merge only decides whether nested blocks are combined or replaced.
bool Settings::insertSettings(const Settings& other, bool merge) {
    if (&other == this) return true;
    for (const auto& e : other.bools_) bools_[e.first] = e.second;
    // Goes through set so that an incoming int removes a float held here, and the next line does
    // the reverse; writing to the maps directly would leave both.
    for (const auto& e : other.ints_) set(e.first, static_cast<int>(e.second));
    for (const auto& e : other.floats_) set(e.first, e.second);
    for (const auto& e : other.doubles_) set(e.first, e.second);
    for (const auto& e : other.strings_) strings_[e.first] = e.second;
    for (const auto& e : other.floatContainers_) floatContainers_[e.first] = e.second;
    for (const auto& e : other.settings_) set(e.first, e.second, merge);
    // What the other value read last for a key is what the key now holds.
    for (const std::string& key : other.unread_numbers_) {
        if (!other.isSet(key)) unread_numbers_.insert(key);
    }
    // A mark held here ends once the other value supplies an entry for that key, and stays when
    // the other value has none.
    for (auto it = unread_numbers_.begin(); it != unread_numbers_.end();)
        it = other.isSet(*it) ? unread_numbers_.erase(it) : std::next(it);
    return true;
}

// Name "Light" and index 3 give "Light[3]". Readers and writers of lists must both build their
// keys here, or they will not find each other's elements.
std::string Settings::indexedKey(const std::string& name, int index) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%d", index);
    std::string key;
    key.reserve(name.size() + 2 + sizeof(buffer));
    key += name;
    key += '[';
    key += buffer;
    key += ']';
    return key;
}

// The first missing index ends the list: with elements 0, 1 and 3 present the result has two
// entries.
std::vector<bool> Settings::getIndexedBoolList(const std::string& name) const {
    std::vector<bool> result;
    for (int i = 0;; ++i) {
        bool value = false;
        if (!getIndexedBool(name, i, value)) break;
        result.push_back(value);
    }
    return result;
}

namespace {

enum class Sign { Plus, Minus };

// The left side decides which keys the result has: {a=5} minus {a=3, b=2} is {a=2}, without b.
// Bools and strings are taken from the left unchanged, and a number missing on the right counts as
// 0.
Settings combine(const Settings& left, const Settings& right, Sign sign) {
    const float fs = sign == Sign::Plus ? 1.0f : -1.0f;
    Settings result;
    result.checkForInvalidKey(left.isCheckingForInvalidKey());
    for (const auto& e : left.getBoolMap()) result.set(e.first, e.second);
    for (const auto& e : left.getStringMap()) result.set(e.first, e.second);
    for (const auto& e : left.getIntMap()) {
        int r = 0;
        // Falls back on a float of the right side, cut toward zero: int 5 plus float 1.7 gives 6.
        right.get(e.first, r);
        // Wrap-around rather than undefined overflow.
        uint32_t sum = sign == Sign::Plus ? static_cast<uint32_t>(e.second) + static_cast<uint32_t>(r)
                                          : static_cast<uint32_t>(e.second) - static_cast<uint32_t>(r);
        result.set(e.first, static_cast<int>(static_cast<int32_t>(sum)));
    }
    for (const auto& e : left.getFloatMap()) {
        float r = 0.0f;
        right.get(e.first, r);
        result.set(e.first, e.second + fs * r);
    }
    for (const auto& e : left.getDoubleMap()) {
        double r = 0.0;
        right.get(e.first, r);
        result.set(e.first, sign == Sign::Plus ? e.second + r : e.second - r);
    }
    for (const auto& e : left.getFloatContainerMap()) {
        std::vector<float> r;
        std::vector<float> out;
        // Only lists of equal length are combined element by element. One of another length is
        // taken from the right as it is, whichever the sign, and with no list on the right the
        // result is empty.
        if (right.get(e.first, r)) {
            if (r.size() == e.second.size()) {
                out.resize(r.size());
                for (size_t i = 0; i < r.size(); ++i) out[i] = e.second[i] + fs * r[i];
            } else {
                out = r;
            }
        }
        result.set(e.first, out);
    }
    for (const auto& e : left.getSettingsMap()) {
        Settings r;
        if (right.get(e.first, r)) {
            result.set(e.first, combine(e.second, r, sign), false);
        } else {
            result.set(e.first, Settings(), false);
        }
    }
    return result;
}

}  // namespace

Settings Settings::operator+(const Settings& other) const { return combine(*this, other, Sign::Plus); }

Settings Settings::operator-(const Settings& other) const { return combine(*this, other, Sign::Minus); }

Settings Settings::operator*(float factor) const {
    Settings result;
    for (const auto& e : bools_) result.set(e.first, e.second);
    for (const auto& e : strings_) result.set(e.first, e.second);
    // Ints come out as floats so that fractions survive: 3 times 0.5 is stored as 1.5. The result
    // has no int entries, and getInt on it cuts to 1.
    for (const auto& e : ints_) result.floats_[e.first] = static_cast<float>(e.second) * factor;
    for (const auto& e : floats_) result.floats_[e.first] = e.second * factor;
    // Written straight to the map, because set for a double would erase a float of the same key,
    // such as one just made from an int.
    for (const auto& e : doubles_) result.doubles_[e.first] = e.second * static_cast<double>(factor);
    for (const auto& e : floatContainers_) {
        std::vector<float> v = e.second;
        for (float& x : v) x *= factor;
        result.floatContainers_[e.first] = v;
    }
    for (const auto& e : settings_) result.settings_[e.first] = e.second * factor;
    result.checkInvalidKey_ = checkInvalidKey_;
    return result;
}

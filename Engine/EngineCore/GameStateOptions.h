// Text options handed from one game state to the next on every transition.
#pragma once

#include <map>
#include <string>

// Stores text values by key, where setting a key again replaces its value. The const lookups never
// add a key, so asking for an absent one leaves the set unchanged.
class GameStateOptions {
public:
    void set(const std::string& key, const std::string& value) { values_[key] = value; }
    // A null pointer is stored as empty text, and the key then counts as set.
    void set(const std::string& key, const char* value) { values_[key] = value ? value : ""; }
    void unset(const std::string& key) { values_.erase(key); }
    // The value, or an empty text when the key is absent.
    const std::string& get(const std::string& key) const { return (*this)[key]; }
    // Tells an absent key from an empty value; when absent, result keeps what the caller put
    // there.
    bool get(const std::string& key, std::string& result) const {
        auto it = values_.find(key);
        if (it == values_.end()) return false;
        result = it->second;
        return true;
    }
    bool isSet(const std::string& key) const { return values_.count(key) != 0; }
    bool isSet(const std::string& key, const std::string& value) const {
        auto it = values_.find(key);
        return it != values_.end() && it->second == value;
    }
    const std::map<std::string, std::string>& values() const { return values_; }

private:
    const std::string& operator[](const std::string& key) const {
        // Static because a reference to it is returned, which must outlive the call.
        static const std::string empty;
        auto it = values_.find(key);
        return it == values_.end() ? empty : it->second;
    }
    std::string& operator[](const std::string& key) { return values_[key]; }

    std::map<std::string, std::string> values_;
};

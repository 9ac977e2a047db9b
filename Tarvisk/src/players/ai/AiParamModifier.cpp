/*
 * Turns settings entries into parameter modifiers. The last character of a key picks the
 * operation, the rest is looked up in the name table, and the resulting index and value go into a
 * new modifier. A nested block with both bounds becomes a range, which computes a value between
 * them and passes it to an inner modifier of the chosen operation.
 */
#include "Tarvisk/players/ai/AiParamModifier.h"

#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace {
// The key's operator and the parameter name it modifies.
struct ParsedKey {
    char op;
    std::string name;
};

// "grip*" gives '*' and "grip", while plain "grip" gives '='. Only one character is cut off, and
// an empty key yields '=' with an empty name.
ParsedKey parseKey(const std::string& key) {
    const char last = key.empty() ? '\0' : key.back();
    if (last == '*' || last == '+' || last == '-') return ParsedKey{last, key.substr(0, key.size() - 1)};
    return ParsedKey{'=', key};
}

// The parameter's index, or -1 (logged) when the table does not name it.
int lookUp(const AiParamNameTable& table, const ParsedKey& parsed, const std::string& key) {
    const int index = table.findIndex(parsed.name);
    if (index < 0) {
        LOG_WARNING(Log::NO_NAME,
                    "AI parameter modifier \"" + key + "\" names no known parameter \"" + parsed.name + "\"; skipped");
    }
    return index;
}
}  // namespace

float& AiParamModifierRange::apply(float& param) {
    // Maps value_ from 0..1 onto min_..max_: with bounds 2 and 6, a value_ of 0.25 gives 4 * 0.25
    // + 2 = 3. The inner modifier's value is overwritten on every call, so the one it was created
    // with has no effect.
    inner_->setValue((max_ - min_) * value_ + min_);
    return inner_->apply(param);
}

// Names are compared exactly, and the first of two equal names wins.
int AiParamNameTable::findIndex(const std::string& name) const {
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].name == name) return static_cast<int>(i);
    return -1;
}

std::unique_ptr<abstractAiParamModifier> createAiParamModifier(char op, int paramIndex, float value) {
    switch (op) {
    case '*': return std::make_unique<AiParamModifierMultiply>(paramIndex, value);
    case '+': return std::make_unique<AiParamModifierAdd>(paramIndex, value);
    case '-': return std::make_unique<AiParamModifierSubtract>(paramIndex, value);
    default: return std::make_unique<AiParamModifierValue>(paramIndex, value);
    }
}

size_t loadAiParamModifiers(AiParamModifierSet& set, const AiParamNameTable& table, const Settings& settings) {
    // Modifiers already in the set stay, and the result counts just the ones added here.
    const size_t before = set.size();
    // Plain values: floats first, then integers.
    for (const auto& [key, value] : settings.getFloatMap()) {
        const ParsedKey parsed = parseKey(key);
        const int index = lookUp(table, parsed, key);
        if (index >= 0) set.push_back(createAiParamModifier(parsed.op, index, value));
    }
    for (const auto& [key, value] : settings.getIntMap()) {
        const ParsedKey parsed = parseKey(key);
        const int index = lookUp(table, parsed, key);
        if (index >= 0) set.push_back(createAiParamModifier(parsed.op, index, static_cast<float>(value)));
    }
    // Ranges: a nested block with both bounds.
    for (const auto& [key, block] : settings.getSettingsMap()) {
        float max = 0.0f, min = 0.0f;
        // A block lacking either bound is passed over without a warning, before its key is looked
        // up.
        if (!block.get("max", max) || !block.get("min", min)) continue;
        const ParsedKey parsed = parseKey(key);
        const int index = lookUp(table, parsed, key);
        if (index < 0) continue;
        // The range starts at 0, which stands for min until its value is changed.
        set.push_back(std::make_unique<AiParamModifierRange>(index, 0.0f, min, max,
                                                             createAiParamModifier(parsed.op, index, 1.0f)));
    }
    return set.size() - before;
}

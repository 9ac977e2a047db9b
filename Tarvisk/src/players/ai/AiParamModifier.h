// Changes to one AI tuning parameter: set it, add to it, subtract from it,
// multiply it, or set it from a position inside a range. A modifier set is
// loaded from a settings block whose keys name the parameters and end in an
// operator character ("speed*" multiplies the parameter "speed").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"

class Settings;

class abstractAiParamModifier {
public:
    abstractAiParamModifier(int paramIndex, float value) : param_index_(paramIndex), value_(value) {}
    virtual ~abstractAiParamModifier() = default;
    abstractAiParamModifier(const abstractAiParamModifier&) = delete;
    abstractAiParamModifier& operator=(const abstractAiParamModifier&) = delete;

    // Changes the parameter and returns it.
    virtual float& apply(float& param) = 0;

    int getParamIndex() const { return param_index_; }
    float getValue() const { return value_; }
    // For a range this is the position in it: 0 gives its minimum, 1 its maximum.
    void setValue(float value) { value_ = value; }

protected:
    int param_index_;
    float value_;
};

class AiParamModifierValue : public abstractAiParamModifier {
public:
    using abstractAiParamModifier::abstractAiParamModifier;
    float& apply(float& param) override { return param = value_; }
};

class AiParamModifierAdd : public abstractAiParamModifier {
public:
    using abstractAiParamModifier::abstractAiParamModifier;
    float& apply(float& param) override { return param = value_ + param; }
};

class AiParamModifierSubtract : public abstractAiParamModifier {
public:
    using abstractAiParamModifier::abstractAiParamModifier;
    float& apply(float& param) override { return param = param - value_; }
};

class AiParamModifierMultiply : public abstractAiParamModifier {
public:
    using abstractAiParamModifier::abstractAiParamModifier;
    float& apply(float& param) override { return param = value_ * param; }
};

// Gives its inner modifier the value at its position between min and max,
// then applies it; positions outside [0, 1] extrapolate.
class AiParamModifierRange : public abstractAiParamModifier {
public:
    AiParamModifierRange(int paramIndex, float value, float min, float max,
                         std::unique_ptr<abstractAiParamModifier> inner)
        : abstractAiParamModifier(paramIndex, value), min_(min), max_(max), inner_(std::move(inner)) {}
    float& apply(float& param) override;

    float getMin() const { return min_; }
    float getMax() const { return max_; }
    const abstractAiParamModifier* getInner() const { return inner_.get(); }

private:
    float min_;
    float max_;
    std::unique_ptr<abstractAiParamModifier> inner_;
};

// The names of the parameters an owner lets its modifiers change; a
// parameter's index is the position of its record.
class AiParamNameTable : public Referenced {
public:
    struct Record {
        std::string name;
        int32_t value;
    };

    AiParamNameTable() = default;
    void add(const std::string& name, int32_t value) { records_.push_back(Record{name, value}); }
    const std::vector<Record>& getRecords() const { return records_; }
    // The position of the first record with that name; -1 when none has it.
    int findIndex(const std::string& name) const;

protected:
    ~AiParamNameTable() override = default;

private:
    std::vector<Record> records_;
};

typedef std::vector<std::unique_ptr<abstractAiParamModifier>> AiParamModifierSet;

// "*" multiplies, "+" adds, "-" subtracts, any other character sets the value.
std::unique_ptr<abstractAiParamModifier> createAiParamModifier(char op, int paramIndex, float value);

// Appends the block's modifiers to the set: every float entry, then every
// integer entry, then every nested block with a float "min" and "max" as a
// range, each kind in key order. A key whose parameter is not in the table
// adds nothing and is logged. Returns how many modifiers were added.
size_t loadAiParamModifiers(AiParamModifierSet& set, const AiParamNameTable& table, const Settings& settings);

// The named moves a trick-scoring mode counts: a trick with its scoring data, the catalogue of tricks in six
// categories of numbered slots (directional tricks in slots 0 to 3 of the first three categories, combos from
// slot 4 on), and the chain of tricks a player strings together with the time each was held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Scene/FrameContext.h"

class ByteReader;
class ByteWriter;
class Settings;

class TrickList;

class Trick : public Referenced {
public:
    Trick(int32_t id, int32_t type, bool addsMultiplier, bool isOneShot, int32_t category, int32_t family,
          int32_t cameraId, uint32_t baseScore, float timeMultiplier, float baseTime, std::string name,
          int32_t particleId, std::vector<int32_t> comboBuildup);

    int32_t getID() const { return id_; }
    int32_t getType() const { return type_; }
    bool addsMultiplier() const { return adds_multiplier_; }
    bool isOneShot() const { return is_one_shot_; }
    int32_t getCategory() const { return category_; }
    int32_t getFamily() const { return family_; }
    int32_t getCameraId() const { return camera_id_; }
    uint32_t getBaseScore() const { return base_score_; }
    float getTimeMultiplier() const { return time_multiplier_; }
    float getBaseTime() const { return base_time_; }
    const std::string& getName() const { return name_; }
    int32_t getParticleId() const { return particle_id_; }
    const std::vector<int32_t>& getComboBuildup() const { return combo_buildup_; }

    // The base score times the factor, truncated, and the time multiplier times the factor.
    void modifyScore(float factor);
    // Id, name, base score and time multiplier.
    void write(ByteWriter& writer) const;
    // The same four fields; false, the trick unchanged, when the stream is cut or the name longer than
    // kMaxNameBytes.
    bool read(ByteReader& reader);

    static constexpr uint32_t kMaxNameBytes = 256;
    // The fewest bytes one trick takes in a list stream: id, an empty name, score and multiplier.
    static constexpr uint32_t kMinStreamBytes = 13;

private:
    int32_t id_;
    int32_t type_;
    bool adds_multiplier_;
    bool is_one_shot_;
    int32_t category_;
    int32_t family_;
    int32_t camera_id_;
    uint32_t base_score_;
    float time_multiplier_;
    float base_time_;
    std::string name_;
    int32_t particle_id_;
    std::vector<int32_t> combo_buildup_;
};

class TrickList : public Referenced {
public:
    using Category = int32_t;
    using Direction = int32_t;
    static constexpr Category kCategories = 6;
    static constexpr Category kNoCategory = 7;
    static constexpr Direction kNoDirection = 4;
    static constexpr int32_t kFirstComboSlot = 4;
    // More tricks than this in one category of a stream is refused.
    static constexpr uint32_t kMaxStreamTricks = 4096;

    TrickList();
    TrickList(const TrickList&) = default;
    TrickList& operator=(const TrickList&) = default;
    ~TrickList() override = default;

    // Appends the "tricklist[i]" blocks' tricks to categories 0 to 5; later blocks are left out.
    void loadTricksFromSettings(const Settings& settings);
    // False (nothing changed) for a category out of range or a null trick.
    bool addTrick(Category category, ref_ptr<Trick> trick);
    // False (nothing changed) for a category or slot out of range or a null trick.
    bool changeTrick(Category category, int32_t slot, ref_ptr<Trick> trick);
    Trick* getTrick(Category category, int32_t slot) const;
    Trick* getTrickByID(int32_t id) const;
    int32_t getTrickSlot(const Trick* trick) const;
    Category getCategoryOfTrick(const Trick* trick) const;
    Direction getDirectionOfTrick(const Trick* trick) const;
    // The combo trick number k of the category when the history ends with its build-up sequence.
    Trick* getComboTrick(Category category, int32_t combo, const std::vector<int32_t>& history) const;
    size_t getNumTricks() const;
    void modifyAllScores(float factor);
    void modifyCategoryScore(Category category, float factor);
    void modifyTrickScore(Category category, int32_t slot, float factor);

    // The category count, then per category its trick count and each trick's fields; no header.
    void writeList(ByteWriter& writer) const;
    // Puts the stream's tricks into the existing slots, category by category. Refused, logged, the list
    // unchanged, when a read comes up short, a count is negative, above the list's categories or slots, above
    // kMaxStreamTricks or more than the bytes left can hold, or a name is over Trick::kMaxNameBytes.
    bool readList(ByteReader& reader);

    const std::vector<std::vector<ref_ptr<Trick>>>& getCategories() const { return categories_; }

private:
    bool inRange(Category category, int32_t slot) const;

    std::vector<std::vector<ref_ptr<Trick>>> categories_;
};

class TrickChain : public Referenced {
public:
    struct Entry {
        float time = 0.0f;
        int32_t divisor = 1;
        int32_t count = 1;
        ref_ptr<Trick> trick;
    };

    // A null trick is not added.
    void addTrick(ref_ptr<Trick> trick);
    // Remembers the last entry's trick, stamped with the frame's clock, in place of the one remembered before.
    void storeLastTrick(const FrameContext& frame);
    void clearStoredTricks() { stored_.clear(); }
    void addComboInput(int32_t input) { combo_history_.push_back(input); }
    void removeLastTrick();
    // Empties the chain and the combo history; the remembered trick stays.
    void reset();

    Trick* getLastTrick() const;
    int32_t getLastTrickDivisor() const;
    float getLastTrickMultiplier() const;
    float getLastTrickTime() const;
    // The frame's time step in seconds times the factor; a factor not above 0 adds nothing.
    void addTimeToLastTrick(float factor, const FrameContext& frame);
    void incrementLastTrickCount();
    void setLastTrickCount(int32_t count);
    // 2 when the very trick is the one remembered, else 1.
    int32_t getRepeatDivisor(const Trick* trick) const;
    // "Fresh" unless the very trick is the one remembered.
    std::string getFreshText(const Trick* trick) const;

    uint32_t getLastTrickScore() const;
    uint32_t getChainScore() const;
    float getChainTime() const;
    // Adds the entries of categories 0, 1 and 2 to the counters (not reset first); the entry count.
    size_t countTricksByCategory(int32_t& first, int32_t& second, int32_t& third) const;
    size_t getNumMultiplierTricks() const;

    const std::vector<Entry>& getEntries() const { return entries_; }
    const std::vector<int32_t>& getComboHistory() const { return combo_history_; }

private:
    static uint32_t scoreOf(const Entry& entry);

    std::vector<Entry> entries_;
    std::vector<std::pair<float, ref_ptr<Trick>>> stored_;
    std::vector<int32_t> combo_history_;
};

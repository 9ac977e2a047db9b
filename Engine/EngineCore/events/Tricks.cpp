/*
 * Holds tricks by category and scores a chain of performed ones. TrickList fills its categories
 * from settings, and readList can overwrite their slots from a stream; lookups go by slot, id or
 * pointer. TrickChain keeps references to Trick objects with each entry's held time and repeat
 * divisor, and works out scores when asked, so a later modifyScore on a trick also changes what
 * entries already in a chain are worth. storeLastTrick is what makes a following addTrick of the
 * same trick count as a repeat.
 */
#include "EngineCore/events/Tricks.h"

#include <cmath>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EventRecordChecks.h"

namespace {
constexpr const char* kListName = "TrickList";

bool tricksRefuse(const std::string& reason) { return event_records::refuse(kListName, reason); }
}  // namespace

Trick::Trick(int32_t id, int32_t type, bool addsMultiplier, bool isOneShot, int32_t category, int32_t family,
             int32_t cameraId, uint32_t baseScore, float timeMultiplier, float baseTime, std::string name,
             int32_t particleId, std::vector<int32_t> comboBuildup)
    : id_(id),
      type_(type),
      adds_multiplier_(addsMultiplier),
      is_one_shot_(isOneShot),
      category_(category),
      family_(family),
      camera_id_(cameraId),
      base_score_(baseScore),
      time_multiplier_(timeMultiplier),
      base_time_(baseTime),
      name_(std::move(name)),
      particle_id_(particleId),
      combo_buildup_(std::move(comboBuildup)) {}

// The result is cut to a whole number, so factors don't cancel out: 75 times 0.5 is stored as 37,
// and doubling that gives 74. The time multiplier is scaled even when the base score is set to 0.
void Trick::modifyScore(float factor) {
    const float scaled = static_cast<float>(base_score_) * factor;
    // A factor that makes the score negative or not a number leaves none rather than a wrapped one.
    base_score_ = scaled > 0.0f && std::isfinite(scaled) ? static_cast<uint32_t>(scaled) : 0u;
    time_multiplier_ *= factor;
}

// Only these four fields travel in the stream, in the order read expects; type, family, combo
// build-up and the rest are not stored.
void Trick::write(ByteWriter& writer) const {
    writer.writeInt(id_);
    writer.writeString(name_);
    writer.writeInt(base_score_);
    writer.writeFloat(time_multiplier_);
}

bool Trick::read(ByteReader& reader) {
    int32_t id = 0;
    std::string name;
    uint32_t score = 0;
    float multiplier = 0.0f;
    if (!reader.readInt(id) || !event_records::readBoundedString(reader, kMaxNameBytes, name) ||
        !reader.readInt(score) || !reader.readFloat(multiplier))
        return false;
    id_ = id;
    name_ = name;
    base_score_ = score;
    time_multiplier_ = multiplier;
    return true;
}

TrickList::TrickList() : categories_(kCategories) {}

void TrickList::loadTricksFromSettings(const Settings& settings) {
    // A trick without a name takes the one read before it, across categories too.
    std::string name;
    for (int i = 0; i < kCategories; ++i) {
        Settings block;
        // Block and trick numbers must run without a gap, as the first missing index ends the
        // reading.
        if (!settings.getIndexedSetting("tricklist", i, block)) return;
        // These values carry over from one trick to the next within a category. With a block score
        // of 100, a first trick that sets 250 and a second that sets none, the second gets 250,
        // not 100.
        int family = 0, type = 0, camera = 0, score = 0, animation = 0;
        float multiplier = 0.0f, baseTime = 0.0f;
        bool oneShot = false, addsMultiplier = true;
        block.get("family", family);
        block.get("type", type);
        block.get("camera_id", camera);
        block.get("base_score", score);
        block.get("time_multiplier", multiplier);
        block.get("base_time", baseTime);
        block.get("is_oneshot", oneShot);
        block.get("adds_multiplier", addsMultiplier);
        for (int j = 0;; ++j) {
            Settings trick;
            if (!block.getIndexedSetting("trick", j, trick)) break;
            trick.get("name", name);
            trick.get("trick_anim_id", animation);
            trick.get("family", family);
            trick.get("type", type);
            trick.get("camera_id", camera);
            trick.get("base_score", score);
            trick.get("time_multiplier", multiplier);
            trick.get("base_time", baseTime);
            trick.get("is_oneshot", oneShot);
            trick.get("adds_multiplier", addsMultiplier);
            // The particle id and the build-up start afresh for each trick and aren't inherited.
            int particle = -1;
            trick.get("particle_id", particle);
            std::vector<int32_t> buildup;
            for (int k = 0;; ++k) {
                int step = 0;
                if (!trick.getIndexedInt("combobuildup", k, step)) break;
                buildup.push_back(step);
            }
            // Appends, so loading twice adds a second set behind the first. trick_anim_id becomes
            // the trick's id, the number that getTrickByID compares.
            categories_[static_cast<size_t>(i)].push_back(new Trick(animation, type, addsMultiplier, oneShot, i, family,
                                                                    camera, static_cast<uint32_t>(score), multiplier,
                                                                    baseTime, name, particle, std::move(buildup)));
        }
    }
}

// Rejects negatives before the callers cast to size_t, where they would turn into huge indexes.
bool TrickList::inRange(Category category, int32_t slot) const {
    return category >= 0 && category < static_cast<Category>(categories_.size()) && slot >= 0 &&
           slot < static_cast<int32_t>(categories_[static_cast<size_t>(category)].size());
}

// The trick's own category isn't adjusted to the one it is put in, yet getTrickSlot and
// getDirectionOfTrick search by that own category, so the two should agree.
bool TrickList::addTrick(Category category, ref_ptr<Trick> trick) {
    if (!trick || category < 0 || category >= static_cast<Category>(categories_.size())) return false;
    categories_[static_cast<size_t>(category)].push_back(trick);
    return true;
}

bool TrickList::changeTrick(Category category, int32_t slot, ref_ptr<Trick> trick) {
    if (!trick || !inRange(category, slot)) return false;
    categories_[static_cast<size_t>(category)][static_cast<size_t>(slot)] = trick;
    return true;
}

Trick* TrickList::getTrick(Category category, int32_t slot) const {
    return inRange(category, slot) ? categories_[static_cast<size_t>(category)][static_cast<size_t>(slot)].get()
                                   : nullptr;
}

Trick* TrickList::getTrickByID(int32_t id) const {
    for (const auto& category : categories_)
        for (const auto& trick : category)
            if (trick->getID() == id) return trick.get();
    return nullptr;
}

// 0 stands for slot 0 as well as for a null or unlisted trick, so the result alone doesn't prove
// that the trick is listed.
int32_t TrickList::getTrickSlot(const Trick* trick) const {
    if (!trick) return 0;
    const Category category = trick->getCategory();
    if (category < 0 || category >= static_cast<Category>(categories_.size())) return 0;
    const auto& slots = categories_[static_cast<size_t>(category)];
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].get() == trick) return static_cast<int32_t>(i);
    return 0;
}

TrickList::Category TrickList::getCategoryOfTrick(const Trick* trick) const {
    for (size_t c = 0; c < categories_.size(); ++c)
        for (const auto& slot : categories_[c])
            if (slot.get() == trick) return static_cast<Category>(c);
    return kNoCategory;
}

// In categories 0 to 2 the slot index is the direction. The match is by id, not by pointer, so a
// separate object with the same id also gets a direction.
TrickList::Direction TrickList::getDirectionOfTrick(const Trick* trick) const {
    if (!trick) return kNoDirection;
    const Category category = trick->getCategory();
    if (category < 0 || category > 2 || category >= static_cast<Category>(categories_.size())) return kNoDirection;
    const auto& slots = categories_[static_cast<size_t>(category)];
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i]->getID() == trick->getID()) return static_cast<Direction>(i);
    return kNoDirection;
}

// The end of the history must equal the trick's build-up. For history 7, 3, 5 and build-up 3, 5
// the offset is 1 and the trick is returned; an empty build-up matches every non-empty history.
Trick* TrickList::getComboTrick(Category category, int32_t combo, const std::vector<int32_t>& history) const {
    // A negative combo is refused first because adding it to kFirstComboSlot could land on a valid
    // slot below the combos.
    if (combo < 0 || !inRange(category, kFirstComboSlot + combo) || history.empty()) return nullptr;
    Trick* trick = getTrick(category, kFirstComboSlot + combo);
    const std::vector<int32_t>& buildup = trick->getComboBuildup();
    if (history.size() < buildup.size()) return nullptr;
    const size_t offset = history.size() - buildup.size();
    for (size_t i = 0; i < buildup.size(); ++i)
        if (history[offset + i] != buildup[i]) return nullptr;
    return trick;
}

size_t TrickList::getNumTricks() const {
    size_t count = 0;
    for (const auto& category : categories_) count += category.size();
    return count;
}

void TrickList::modifyAllScores(float factor) {
    for (auto& category : categories_)
        for (auto& trick : category) trick->modifyScore(factor);
}

void TrickList::modifyCategoryScore(Category category, float factor) {
    if (category < 0 || category >= static_cast<Category>(categories_.size())) return;
    for (auto& trick : categories_[static_cast<size_t>(category)]) trick->modifyScore(factor);
}

void TrickList::modifyTrickScore(Category category, int32_t slot, float factor) {
    if (Trick* trick = getTrick(category, slot)) trick->modifyScore(factor);
}

void TrickList::writeList(ByteWriter& writer) const {
    writer.writeInt(static_cast<uint32_t>(categories_.size()));
    for (const auto& category : categories_) {
        writer.writeInt(static_cast<uint32_t>(category.size()));
        for (const auto& trick : category) trick->write(writer);
    }
}

bool TrickList::readList(ByteReader& reader) {
    int32_t count = 0;
    if (!reader.readInt(count)) return tricksRefuse("the category count is cut");
    if (count <= 0) return true;
    if (count > static_cast<int32_t>(categories_.size()))
        return tricksRefuse(std::to_string(count) + " categories, more than the list's " +
                            std::to_string(categories_.size()));
    // Read whole into a copy of the slots first, so a damaged stream leaves the list as it was.
    std::vector<std::vector<ref_ptr<Trick>>> read = categories_;
    for (int32_t c = 0; c < count; ++c) {
        int32_t tricks = 0;
        if (!reader.readInt(tricks)) return tricksRefuse("a trick count is cut");
        // A category without tricks in the stream keeps the slots it has.
        if (tricks <= 0) continue;
        auto& slots = read[static_cast<size_t>(c)];
        // A stream can replace slots but not add them: 3 tricks for a category of 5 replace slots
        // 0 to 2 and leave 3 and 4. The byte check is done in 64 bits, so a large count can't
        // overflow the product.
        if (static_cast<uint32_t>(tricks) > kMaxStreamTricks || tricks > static_cast<int32_t>(slots.size()) ||
            static_cast<uint64_t>(tricks) * Trick::kMinStreamBytes > reader.getRemainingSize())
            return tricksRefuse(std::string("category ") + std::to_string(c) + " claims " + std::to_string(tricks) +
                                " tricks, more than its slots or the bytes left");
        for (int32_t j = 0; j < tricks; ++j) {
            // The copied slots still point to the live tricks, so reading into those would alter
            // the list even if a later trick failed. The new object takes its unstored fields,
            // such as camera id 0 and an empty build-up, from the values given here.
            ref_ptr<Trick> trick = new Trick(0, 0, true, false, c, 0, 0, 0, 0.0f, 0.0f, "", -1, {});
            if (!trick->read(reader)) return tricksRefuse("a trick is cut or its name too long");
            slots[static_cast<size_t>(j)] = trick;
        }
    }
    categories_ = std::move(read);
    return true;
}

// The divisor is fixed at this moment; storing another trick later doesn't change an entry already
// in the chain.
void TrickChain::addTrick(ref_ptr<Trick> trick) {
    if (!trick) return;
    Entry entry;
    entry.divisor = getRepeatDivisor(trick.get());
    entry.trick = trick;
    entries_.push_back(entry);
    if (combo_history_.empty()) combo_history_.push_back(trick->getID());
}

// Keeps a single stored trick: the new one is appended and the older one erased, so a repeat means
// the trick stored last.
void TrickChain::storeLastTrick(const FrameContext& frame) {
    if (entries_.empty()) return;
    stored_.emplace_back(static_cast<float>(frame.clock), entries_.back().trick);
    if (stored_.size() > 1) stored_.erase(stored_.begin());
}

void TrickChain::removeLastTrick() {
    if (!entries_.empty()) entries_.pop_back();
}

// stored_ is kept, so the trick stored last still counts as a repeat in the next chain.
void TrickChain::reset() {
    entries_.clear();
    combo_history_.clear();
}

Trick* TrickChain::getLastTrick() const { return entries_.empty() ? nullptr : entries_.back().trick.get(); }

int32_t TrickChain::getLastTrickDivisor() const { return entries_.empty() ? 0 : entries_.back().divisor; }

float TrickChain::getLastTrickMultiplier() const {
    return entries_.empty() ? 0.0f : 1.0f / static_cast<float>(entries_.back().divisor);
}

float TrickChain::getLastTrickTime() const { return entries_.empty() ? 0.0f : entries_.back().time; }

void TrickChain::addTimeToLastTrick(float factor, const FrameContext& frame) {
    if (entries_.empty()) return;
    // A negative or NaN factor fails the comparison and adds no time. Milliseconds become seconds
    // below: a 20 ms step at factor 0.5 adds 0.01.
    const float f = factor > 0.0f ? factor : 0.0f;
    entries_.back().time += frame.time_step_ms * 0.001f * f;
}

void TrickChain::incrementLastTrickCount() {
    if (!entries_.empty()) ++entries_.back().count;
}

void TrickChain::setLastTrickCount(int32_t count) {
    if (!entries_.empty()) entries_.back().count = count;
}

// Compares pointers, so another object with the same id isn't a repeat. 2 halves the score, 1
// leaves it whole.
int32_t TrickChain::getRepeatDivisor(const Trick* trick) const {
    for (const auto& [stamp, stored] : stored_)
        if (stored.get() == trick) return 2;
    return 1;
}

std::string TrickChain::getFreshText(const Trick* trick) const { return getRepeatDivisor(trick) == 2 ? "" : "Fresh"; }

// With base score 100, time multiplier 50, 1.5 seconds held and divisor 2, held is 75, the sum 175
// and the result 87.5, cut to 87.
uint32_t TrickChain::scoreOf(const Entry& entry) {
    const Trick& trick = *entry.trick;
    const float heldScore = trick.getTimeMultiplier() * entry.time;
    // Held time that is not a number or out of range counts nothing rather than an undefined conversion.
    const int32_t held =
        std::isfinite(heldScore) && std::fabs(heldScore) < 2.0e9f ? static_cast<int32_t>(heldScore) : 0;
    const uint32_t sum = trick.getBaseScore() + static_cast<uint32_t>(held);
    const float score = static_cast<float>(sum) / static_cast<float>(entry.divisor);
    return static_cast<uint32_t>(score);
}

uint32_t TrickChain::getLastTrickScore() const { return entries_.empty() ? 0u : scoreOf(entries_.back()); }

// Each entry is cut to a whole number before adding, so two entries worth 87.5 give 174, not 175.
uint32_t TrickChain::getChainScore() const {
    uint32_t total = 0;
    for (const Entry& entry : entries_) total += scoreOf(entry);
    return total;
}

float TrickChain::getChainTime() const {
    float total = 0.0f;
    for (const Entry& entry : entries_) total += entry.time;
    return total;
}

// Adds to the counters as the caller passes them, without clearing them first. The return value
// counts every entry, including those of other categories.
size_t TrickChain::countTricksByCategory(int32_t& first, int32_t& second, int32_t& third) const {
    for (const Entry& entry : entries_) {
        switch (entry.trick->getCategory()) {
        case 0: ++first; break;
        case 1: ++second; break;
        case 2: ++third; break;
        default: break;
        }
    }
    return entries_.size();
}

size_t TrickChain::getNumMultiplierTricks() const {
    size_t count = 0;
    for (const Entry& entry : entries_) count += entry.trick->addsMultiplier() ? 1 : 0;
    return count;
}

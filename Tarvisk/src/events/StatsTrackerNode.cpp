/*
 * Keeps running totals in a tree of nodes. A value recorded on any node is handed to the root and
 * passed down through the active children; each node that keeps values combines it by the key's
 * rule into a total and into an entry for the current tags, then tells its listeners if the rule
 * reports a change. Tags are packed into strings of one-byte codes, rebuilt by advanceTime after
 * the tree has changed. The root holds the lists of keys and tags and owns the rules.
 */
#include "StatsTrackerNode.h"

#include <algorithm>

#include "Kernel/Log.h"

namespace {

// Lookups return references, so a miss needs a null pointer object that outlives the call; callers
// test the result for null.
const ref_ptr<StatKey> kNoKey;
const ref_ptr<StatMetaTag> kStatsTrackerNodeNoTag;

// A null tag adds nothing, which lets callers leave optional tags empty. Tags with ids 1 and 4
// give byte 1, space, byte 4, space.
void appendCode(std::string& tagString, const ref_ptr<StatMetaTag>& tag) {
    if (tag) {
        tagString += tag->code_;
        tagString += ' ';
    }
}

}  // namespace

// The result of combine tells updateNode whether to notify. A sum always reports a change, even
// when 0 is added.
bool AddStat::combine(float value, float& stored) {
    stored += value;
    return true;
}

// With 3 stored, a 5 or another 3 returns false and no listener hears of it; a 2 is stored and
// reported.
bool MinStat::combine(float value, float& stored) {
    if (value < stored) {
        stored = value;
        return true;
    }
    return false;
}

bool MaxStat::combine(float value, float& stored) {
    if (value > stored) {
        stored = value;
        return true;
    }
    return false;
}

// The code is the low eight bits of the id, held as a string of one character so that it can be
// appended and searched for.
StatMetaTag::StatMetaTag(int32_t id, std::string name)
    : id_(id), name_(std::move(name)), code_(1, static_cast<char>(static_cast<uint8_t>(id))) {}

// A key carries two numbers: its id is its place among all tags, key_index_ its place among the
// keys and so its slot in every node. With 4 tags and 2 keys present, the next key gets id 4 and
// index 2.
StatKey::StatKey(int32_t id, std::string name, int32_t keyIndex, StatType* statType)
    : StatMetaTag(id, std::move(name)), key_index_(keyIndex), stat_type_(statType) {}

StatsTrackerNode::StatsTrackerNode(StatsTrackerNodeRoot* root, std::string name, int32_t nodeType)
    : root_(root), name_(std::move(name)), node_type_(nodeType) {}

StatsTrackerNode::~StatsTrackerNode() = default;

// Recorded with no tags of its own; the entry is then filed under the node's child tags alone.
void StatsTrackerNode::addStatValue(const float& value, const ref_ptr<StatKey>& key) {
    recordTagged(value, key, std::string());
}

void StatsTrackerNode::addStatValueWithTags(const float& value, const ref_ptr<StatKey>& key,
                                            const ref_ptr<StatMetaTag>& tag1, const ref_ptr<StatMetaTag>& tag2,
                                            const ref_ptr<StatMetaTag>& tag3, const ref_ptr<StatMetaTag>& tag4) {
    std::string tagString;
    for (const ref_ptr<StatMetaTag>* tag : {&tag1, &tag2, &tag3, &tag4}) appendCode(tagString, *tag);
    recordTagged(value, key, tagString);
}

void StatsTrackerNode::addStatValueWithTagList(const float& value, const ref_ptr<StatKey>& key,
                                               const std::vector<ref_ptr<StatMetaTag>>& tags) {
    // recordTagged tests this again; testing here saves building the string while recording is
    // off.
    if (root_->tracking_disabled_) return;
    std::string tagString;
    for (const ref_ptr<StatMetaTag>& tag : tags) appendCode(tagString, tag);
    recordTagged(value, key, tagString);
}

// The common end of all recording calls, and the place where disabled tracking, a missing key and
// a missing rule are stopped before any slot is touched.
void StatsTrackerNode::recordTagged(const float& value, const ref_ptr<StatKey>& key, const std::string& tagString) {
    if (root_->tracking_disabled_) return;
    // A value without a key or a combining rule has nowhere to go; dropping it
    // loudly beats indexing a slot that does not exist.
    if (!key) {
        LOG_ERROR(Log::GAMEPLAY, "stat value recorded without a stat key: ignored");
        return;
    }
    if (!key->stat_type_) {
        LOG_ERROR(Log::GAMEPLAY, "stat key " + key->name_ + " has no stat type: value ignored");
        return;
    }
    // Starts at the root whichever node was called, so the value reaches every active branch and
    // not just this node's own.
    root_->updateNode(value, key, tagString);
}

void StatsTrackerNode::updateNode(const float& value, const ref_ptr<StatKey>& key, const std::string& tagString) {
    if (node_type_ != kNodeKeepsNoValues) {
        // Keys made after set-up get their slot on first use.
        const auto index = static_cast<std::size_t>(key->key_index_);
        // Slots are indexed by key_index_: a key with index 6 in a node with 4 slots grows it to
        // 7.
        if (index >= stat_slots_.size()) stat_slots_.resize(index + 1);
        StatSlot& slot = stat_slots_[index];
        const float old = slot.value_;
        // The tagged entry is combined whatever happens to the total. With a greatest total of 9
        // and an entry of 2, a 5 raises the entry and leaves the total and the listeners alone.
        key->stat_type_->combine(value, slot.by_tags_[children_tag_string_ + tagString].value_);
        if (key->stat_type_->combine(value, slot.value_)) {
            // Copied before any listener runs, so all of them are told the same number even if one
            // records again and the slots move.
            const float now = slot.value_;
            // A copy, so that a listener may unregister itself while told.
            const std::vector<StatNotificationInterface*> listeners = listeners_;
            if (!listeners.empty()) {
                const std::string nodeTags = root_->getTagText(children_tag_string_);
                const std::string recordTags = root_->getTagText(tagString);
                for (StatNotificationInterface* listener : listeners)
                    listener->onStatUpdated(key, old, now, nodeTags, recordTags);
            }
        }
    }
    // Outside the test above, so a node that keeps no values still passes them on to its children.
    for (const ref_ptr<StatsTrackerNode>& child : children_)
        if (child->active_ == 1) child->updateNode(value, key, tagString);
}

// Reading never grows the slots: a key this node has not yet seen gives 0.
float StatsTrackerNode::getStatValue(const ref_ptr<StatKey>& key) const {
    if (node_type_ == kNodeKeepsNoValues || !key) return 0.0f;
    const auto index = static_cast<std::size_t>(key->key_index_);
    return index < stat_slots_.size() ? stat_slots_[index].value_ : 0.0f;
}

// Adds up all entries whose tag string contains the tag's code. Entries of 2 under tags A and B
// and 5 under A and C give 7 for A.
float StatsTrackerNode::getStatValueForTag(const ref_ptr<StatKey>& key, const ref_ptr<StatMetaTag>& tag) const {
    if (node_type_ == kNodeKeepsNoValues || !key || !tag) return 0.0f;
    const auto index = static_cast<std::size_t>(key->key_index_);
    if (index >= stat_slots_.size()) return 0.0f;
    float sum = 0.0f;
    for (const auto& [tags, slot] : stat_slots_[index].by_tags_)
        if (tags.find(tag->code_) != std::string::npos) sum += slot.value_;
    return sum;
}

// Unlike getStatValue, this creates the slot if needed. The reference should not be kept across
// later records, as growing the slots can move them.
StatSlot& StatsTrackerNode::getStatSlot(const ref_ptr<StatKey>& key) {
    static StatSlot empty;
    if (node_type_ == kNodeKeepsNoValues || !key) {
        // One empty slot serves all such calls, so it is reset each time to drop anything written
        // into it by an earlier caller.
        empty = StatSlot();
        return empty;
    }
    const auto index = static_cast<std::size_t>(key->key_index_);
    if (index >= stat_slots_.size()) stat_slots_.resize(index + 1);
    return stat_slots_[index];
}

// Adding a listener twice has no effect, so it is told once for each change. The pointer is not
// owned; a listener must be removed before it is destroyed.
void StatsTrackerNode::addNotificationListener(StatNotificationInterface* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void StatsTrackerNode::removeNotificationListener(StatNotificationInterface* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

// The tag enters the tag strings at the next rebuild, not at once.
void StatsTrackerNode::addMetaTag(const ref_ptr<StatMetaTag>& tag) { meta_tags_.push_back(tag); }

// Drops totals and tagged entries of this node only; the children keep theirs, and slots come back
// on first use.
void StatsTrackerNode::clearStatValues() { stat_slots_.clear(); }

// A null child is ignored. The tag strings take in the new child at the next advanceTime; values
// recorded before then are filed under the old tags.
void StatsTrackerNode::addChild(const ref_ptr<StatsTrackerNode>& child) {
    if (child) {
        children_.push_back(child);
        root_->setTagsDirty();
    }
}

// Gives the node its own name as a tag. Each call appends that tag again, so it belongs to set-up
// and should run once per node.
void StatsTrackerNode::setupNode() {
    meta_tags_.push_back(root_->getOrCreateMetaTag(name_));
    // One slot for each key known so far; assign also discards any values recorded earlier.
    if (node_type_ != kNodeKeepsNoValues) stat_slots_.assign(root_->stat_keys_.size(), StatSlot());
}

// Tags are rebuilt before time advances, and from the root even when called on a lower node, since
// a parent's string contains those of its children.
void StatsTrackerNode::advanceTime(const float& amount) {
    if (root_->tags_dirty_) {
        root_->rebuildTagStrings();
        root_->tags_dirty_ = false;
    }
    advanceNode(amount);
}

// The node's own tags come first, then those of its active children, depth first. A node tagged A
// with one child tagged B gets A B as its string and B as its child string; the latter is what
// updateNode files values under.
void StatsTrackerNode::rebuildTagStrings() {
    tag_string_.clear();
    for (const ref_ptr<StatMetaTag>& tag : meta_tags_) appendCode(tag_string_, tag);
    children_tag_string_.clear();
    for (const ref_ptr<StatsTrackerNode>& child : children_) {
        if (child->active_ != 1) continue;
        // The child must be rebuilt first, because its finished string is copied on the next line.
        child->rebuildTagStrings();
        children_tag_string_ += child->tag_string_;
    }
    tag_string_ += children_tag_string_;
}

// Inactive children are skipped together with everything below them, so their clocks stand still.
void StatsTrackerNode::advanceNode(float amount) {
    elapsed_time_1_ += amount;
    elapsed_time_2_ += amount;
    for (const ref_ptr<StatsTrackerNode>& child : children_)
        if (child->active_ == 1) child->advanceNode(amount);
}

// The root passes itself as its own root, so the shared recording code works on it unchanged.
StatsTrackerNodeRoot::StatsTrackerNodeRoot() : StatsTrackerNode(this, "Root", 0) {
    stat_types_ = {new AddStat(), new MinStat(), new MaxStat()};
}

StatsTrackerNodeRoot::~StatsTrackerNodeRoot() {
    // Keys hold bare pointers to these rules, so a key must not be used for recording after its
    // root is gone.
    for (StatType* type : stat_types_) delete type;
}

// The new tag's id is its position in the list, which getTagText relies on to turn codes back into
// names; tags must not be removed or reordered.
ref_ptr<StatMetaTag>& StatsTrackerNodeRoot::getOrCreateMetaTag(const std::string& name) {
    for (ref_ptr<StatMetaTag>& tag : all_meta_tags_)
        if (tag->name_ == name) return tag;
    all_meta_tags_.push_back(new StatMetaTag(static_cast<int32_t>(all_meta_tags_.size()), name));
    return all_meta_tags_.back();
}

const ref_ptr<StatKey>& StatsTrackerNodeRoot::getOrCreateStatKey(const std::string& keyName,
                                                                 const std::string& statTypeName) {
    // An existing key is returned as it is; the type name given with a repeated request is
    // ignored.
    if (!findStatKey(keyName)) {
        ref_ptr<StatKey> key = new StatKey(static_cast<int32_t>(all_meta_tags_.size()), keyName,
                                           static_cast<int32_t>(stat_keys_.size()), findStatType(statTypeName));
        // The key is still made, without a rule, and recordTagged then drops and logs each value
        // recorded for it.
        if (!key->stat_type_) LOG_ERROR(Log::GAMEPLAY, "stat key " + keyName + ": no stat type " + statTypeName);
        stat_keys_.push_back(key);
        // Keys join the tag list as well, so they use up tag ids and can be found by findMetaTag.
        all_meta_tags_.push_back(key);
    }
    return findStatKey(keyName);
}

const ref_ptr<StatKey>& StatsTrackerNodeRoot::findStatKey(const std::string& name) const {
    for (const ref_ptr<StatKey>& key : stat_keys_)
        if (key->name_ == name) return key;
    return kNoKey;
}

const ref_ptr<StatMetaTag>& StatsTrackerNodeRoot::findMetaTag(const std::string& name) const {
    for (const ref_ptr<StatMetaTag>& tag : all_meta_tags_)
        if (tag->name_ == name) return tag;
    return kStatsTrackerNodeNoTag;
}

StatType* StatsTrackerNodeRoot::findStatType(const std::string& name) const {
    for (StatType* type : stat_types_)
        if (type->name_ == name) return type;
    return nullptr;
}

// An index outside the list, negative ones included, gives the null key.
const ref_ptr<StatKey>& StatsTrackerNodeRoot::getStatKey(int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < stat_keys_.size() ? stat_keys_[index] : kNoKey;
}

const ref_ptr<StatMetaTag>& StatsTrackerNodeRoot::getMetaTag(int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < all_meta_tags_.size() ? all_meta_tags_[index]
                                                                                 : kStatsTrackerNodeNoTag;
}

// Keys added before this get their slots here, later ones when first recorded. Only the root
// itself is set up, not its children.
void StatsTrackerNodeRoot::finishSetup() {
    setupNode();
    set_up_ = true;
}

// Only the type's name is used: the key gets the root's own rule of that name, so the caller's
// object need not outlive the call.
const ref_ptr<StatKey>& StatsTrackerNodeRoot::addStat(const std::string& name, const StatType& type) {
    return getOrCreateStatKey(name, type.name_);
}

const ref_ptr<StatMetaTag>& StatsTrackerNodeRoot::getTag(const std::string& name) { return getOrCreateMetaTag(name); }

const ref_ptr<StatKey>& StatsTrackerNodeRoot::findStat(const std::string& name) const { return findStatKey(name); }

const ref_ptr<StatMetaTag>& StatsTrackerNodeRoot::findTag(const std::string& name) const { return findMetaTag(name); }

// Listens at the root node only, so it hears of changes to the root's totals and not to those of
// the children.
void StatsTrackerNodeRoot::addListener(StatNotificationInterface* listener) { addNotificationListener(listener); }

void StatsTrackerNodeRoot::finalize() { finishSetup(); }

void StatsTrackerNodeRoot::addTaggedStatValue(const float& value, const ref_ptr<StatKey>& key,
                                              const ref_ptr<StatMetaTag>& tag1, const ref_ptr<StatMetaTag>& tag2,
                                              const ref_ptr<StatMetaTag>& tag3, const ref_ptr<StatMetaTag>& tag4) {
    addStatValueWithTags(value, key, tag1, tag2, tag3, tag4);
}

void StatsTrackerNodeRoot::setSuppressed(bool suppressed) { setTrackingDisabled(suppressed); }

// A null frame time counts as 0: the clocks don't move, but pending tag changes are still applied.
void StatsTrackerNodeRoot::update(const float* frameTime) { advanceTime(frameTime ? *frameTime : 0.0f); }

int32_t StatsTrackerNodeRoot::getNumStats() const { return static_cast<int32_t>(stat_keys_.size()); }

const ref_ptr<StatKey>& StatsTrackerNodeRoot::getStatAt(int32_t index) const { return getStatKey(index); }

std::string StatsTrackerNodeRoot::getTagText(const std::string& tagString) const {
    std::string names;
    // Every tag is its code byte and a space; the code is the tag's position in the tag list.
    for (std::size_t i = 0; i < tagString.size(); i += 2) {
        const ref_ptr<StatMetaTag>& tag = getMetaTag(static_cast<uint8_t>(tagString[i]));
        // A code without a tag is left out of the text rather than shown as a gap.
        if (!tag) continue;
        names += tag->name_;
        names += ' ';
    }
    return names;
}

// Returns the root's entries under readable names. They are added, not assigned, because two
// different tag strings can read the same: a tag and a key may share a name under separate codes.
std::map<std::string, float> StatsTrackerNodeRoot::getStatRecords(const ref_ptr<StatKey>& key) {
    std::map<std::string, float> records;
    if (!key) return records;
    for (const auto& [tags, slot] : getStatSlot(key).by_tags_) records[getTagText(tags)] += slot.value_;
    return records;
}

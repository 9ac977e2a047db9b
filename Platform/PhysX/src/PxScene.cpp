#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "Joints.h"
#include "PxPhysicsAPI.h"
#include "SceneData.h"

namespace physx {
namespace standin {

namespace {
constexpr float kTriggerOverlap = 0.0f;  // a trigger pair overlaps at this separation or less
constexpr float kDominanceBias = 0.2f;   // share of the penetration a dominated body is pushed out per step
constexpr float kQueryFatMargin = 0.1f;  // metres a moving ray-cast copy's box reaches beyond its shape
// A static copy is placed again only when its actor is: its box need not
// reach far, so rays passing near it are not made to test it.
constexpr float kQueryStaticMargin = 0.001f;
// Leaves a rebuild of the query tree pairs up bottom-up (Bullet's default is 128).
constexpr int kQueryBottomUpLeaves = 8;

PxVec3 px(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }
btVector3 sceneBt(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }

std::atomic<uint64_t> filterGenerationCount{1};

bool samePlace(const btTransform& a, const btTransform& b) {
    for (int r = 0; r < 3; ++r) {
        if (!(a.getBasis()[r] == b.getBasis()[r])) return false;
    }
    return a.getOrigin() == b.getOrigin();
}

PxRigidActor* actorOf(const btCollisionObject* o) { return static_cast<PxRigidActor*>(o->getUserPointer()); }

bool isDynamicActor(const PxRigidActor* a) { return a->getType() == PxActorType::eRIGID_DYNAMIC; }
bool isKinematic(const PxRigidActor* a) {
    return isDynamicActor(a) &&
           (static_cast<const PxRigidDynamic*>(a)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
}

PxFilterObjectAttributes attributesOf(const PxShape* s) {
    PxFilterObjectAttributes a =
        isDynamicActor(s->actor_) ? PxFilterObjectType::eRIGID_DYNAMIC : PxFilterObjectType::eRIGID_STATIC;
    if (isKinematic(s->actor_)) a |= PxFilterObjectFlag::eKINEMATIC;
    if (s->flags_ & PxShapeFlag::eTRIGGER_SHAPE) a |= PxFilterObjectFlag::eTRIGGER;
    return a;
}

// Which shape of the actor a contact point belongs to, by the index of the
// Bullet child it was found on (none for a body of a single shape).
size_t childIndex(const PxRigidActor* a, int index) {
    if (a->shapes_.size() <= 1) return 0;
    const std::vector<PxU32>& seen = a->bullet_shapes_;
    if (seen.empty()) return 0;
    if (index < 0) return seen[0];
    return seen[std::min(static_cast<size_t>(index), seen.size() - 1)];
}

struct StandInFilter : btOverlapFilterCallback {
    explicit StandInFilter(SceneData& d) : data(d) {}
    // Two kinematic bodies, or a kinematic and a static one, meet only when the scene asks for such pairs; their
    // triggers always meet.
    bool kinematicPairWanted(const PxRigidActor* a0, const PxRigidActor* a1) const {
        const bool k0 = isKinematic(a0), k1 = isKinematic(a1);
        if (!k0 && !k1) return true;
        const bool s0 = !isDynamicActor(a0), s1 = !isDynamicActor(a1);
        const PxSceneFlags flags = data.scene.getFlags();
        if (k0 && k1 && (flags & PxSceneFlag::eENABLE_KINEMATIC_PAIRS)) return true;
        if (((k0 && s1) || (k1 && s0)) && (flags & PxSceneFlag::eENABLE_KINEMATIC_STATIC_PAIRS)) return true;
        if (!((k0 && k1) || (k0 && s1) || (k1 && s0))) return true;
        auto anyTrigger = [](const PxRigidActor* a) {
            return std::any_of(a->shapes_.begin(), a->shapes_.end(),
                               [](const PxShape* sh) { return (sh->flags_ & PxShapeFlag::eTRIGGER_SHAPE) != 0; });
        };
        return anyTrigger(a0) || anyTrigger(a1);
    }
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0 ||
            (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) == 0) {
            return false;
        }
        auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        PxRigidActor* a0 = actorOf(o0);
        PxRigidActor* a1 = actorOf(o1);
        if (!a0 || !a1 || a0 == a1) return false;
        // A kinematic actor's body is kinematic to Bullet too: the flags at hand
        // spare reading the actors for the common pair of two simulated bodies.
        const bool anyKinematic =
            ((o0->getCollisionFlags() | o1->getCollisionFlags()) & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
        if (anyKinematic && !kinematicPairWanted(a0, a1)) return false;
        // The shader's verdict holds until a group, mask or flag changes; the
        // pair index keeps a copy of it, and only a pair without one of this
        // generation is filtered.
        const uint64_t generation = filterGeneration();
        bool known = false;
        const bool collides = data.pairs.collidesNow(makeKey(a0, a1), generation, known);
        if (known) return collides;
        return data.verdicts(a0, a1).collides;
    }
    SceneData& data;
};
}  // namespace

class StandInWorld : public btDiscreteDynamicsWorld {
public:
    StandInWorld(SceneData& d)
        : btDiscreteDynamicsWorld(&d.dispatcher, &d.broadphase, &d.solver, &d.configuration), data_(d) {}
    void performDiscreteCollisionDetection() override {
        btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
        data_.afterNarrowphase();
    }
    // The step's last pass over the bodies: it has no motion states to move,
    // so it notes instead which bodies the step moved. Sleeping bodies were
    // not integrated, and a body awake now was awake when it was.
    void synchronizeMotionStates() override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            const btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isActive()) data_.noteMoved(body);
        }
    }

private:
    SceneData& data_;
};

btDiscreteDynamicsWorld& worldOf(PxScene& scene) { return *scene.data_->world; }

namespace {
CalculateCombinedCallback bulletFriction = nullptr;
CalculateCombinedCallback bulletRestitution = nullptr;
// Two materials' values combined as combine() does for a pair's shapes, bit
// for bit. Sums and products come out the same either way round; the least
// or greatest of two equal values (zeros of both signs) is the first, which
// must be the earlier made actor's, as in a pair's record.
float combineInOrder(const btCollisionObject* b0, float v0, PxCombineMode::Enum c0, const btCollisionObject* b1,
                     float v1, PxCombineMode::Enum c1) {
    const PxCombineMode::Enum mode = std::max(c0, c1);
    if ((mode == PxCombineMode::eMIN || mode == PxCombineMode::eMAX) && actorOf(b1)->serial_ < actorOf(b0)->serial_)
        return PxCombine(v1, c1, v0, c0);
    return PxCombine(v0, c0, v1, c1);
}
btScalar frictionFromLoneMaterials(const btCollisionObject* b0, const btCollisionObject* b1) {
    const PxMaterial* m0 = loneMaterial(b0);
    const PxMaterial* m1 = loneMaterial(b1);
    if (!m0 || !m1) return bulletFriction(b0, b1);
    return combineInOrder(b0, m0->getDynamicFriction(), m0->getFrictionCombineMode(), b1, m1->getDynamicFriction(),
                          m1->getFrictionCombineMode());
}
btScalar restitutionFromLoneMaterials(const btCollisionObject* b0, const btCollisionObject* b1) {
    const PxMaterial* m0 = loneMaterial(b0);
    const PxMaterial* m1 = loneMaterial(b1);
    if (!m0 || !m1) return bulletRestitution(b0, b1);
    return combineInOrder(b0, m0->getRestitution(), m0->getRestitutionCombineMode(), b1, m1->getRestitution(),
                          m1->getRestitutionCombineMode());
}
}  // namespace

void combineFromLoneMaterials() {
    static std::once_flag once;
    std::call_once(once, [] {
        bulletFriction = gCalculateCombinedFrictionCallback;
        bulletRestitution = gCalculateCombinedRestitutionCallback;
        gCalculateCombinedFrictionCallback = frictionFromLoneMaterials;
        gCalculateCombinedRestitutionCallback = restitutionFromLoneMaterials;
    });
}

SceneData::SceneData(PxScene& owner) : scene(owner), dispatcher(&configuration) {
    combineFromLoneMaterials();
    world = new StandInWorld(*this);
    filter = new StandInFilter(*this);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(filter);
}
SceneData::~SceneData() {
    delete world;
    delete filter;
    for (auto& entry : copies) {
        for (QueryProxy* q : entry.second.shapes) delete q;
    }
}

namespace {
constexpr size_t kFirstPairSlots = 64;  // a power of two
}  // namespace

size_t PairTable::home(const PairKey& key) const {
    // Both pointers mixed, so that neighbouring allocations spread over the slots.
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.a)) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.b)) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    return static_cast<size_t>(h) & (slots_.size() - 1);
}

PairRecord* PairTable::find(const PairKey& key) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(key);; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.record) return nullptr;
        if (slot.key == key) return slot.record;
    }
}

bool PairTable::collidesNow(const PairKey& key, uint64_t generation, bool& known) const {
    known = false;
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(key);; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.record) return false;
        if (slot.key == key) {
            known = slot.filtered_in == generation;
            return known && slot.collides;
        }
    }
}

void PairTable::noteVerdict(const PairRecord& record) {
    if (slots_.empty()) return;
    const PairKey key{record.actor0, record.actor1};
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(key); slots_[i].record; i = (i + 1) & mask) {
        if (slots_[i].record != &record) continue;
        slots_[i].filtered_in = record.filtered_in;
        slots_[i].collides = record.collides;
        return;
    }
}

void PairTable::place(PairRecord* record) {
    const PairKey key{record->actor0, record->actor1};
    const size_t mask = slots_.size() - 1;
    size_t i = home(key);
    while (slots_[i].record) i = (i + 1) & mask;
    slots_[i].key = key;
    slots_[i].record = record;
    slots_[i].filtered_in = record->filtered_in;
    slots_[i].collides = record->collides;
}

void PairTable::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kFirstPairSlots : old.size() * 2, Slot());
    for (const Slot& slot : old) {
        if (slot.record) place(slot.record);
    }
}

PairRecord& PairTable::insert(const PairKey& key, bool& created) {
    created = false;
    if (PairRecord* r = find(key)) return *r;
    // At most half full, so that a probe stays short.
    if ((records_.size() + 1) * 2 > slots_.size()) grow();
    std::unique_ptr<PairRecord> record;
    if (spare_.empty()) {
        record = std::make_unique<PairRecord>();
    } else {
        record = std::move(spare_.back());
        spare_.pop_back();
        record->shapes.clear();
        record->seen = false;
        record->collides = false;
        record->reports_points = false;
        record->modifies_contacts = false;
        record->notifies = false;
        record->idle = 0;
        record->filtered_in = 0;
        record->filled_at = 0;
    }
    record->actor0 = static_cast<PxRigidActor*>(const_cast<void*>(key.a));
    record->actor1 = static_cast<PxRigidActor*>(const_cast<void*>(key.b));
    record->listed_at = records_.size();
    PairRecord* r = record.get();
    records_.push_back(std::move(record));
    place(r);
    created = true;
    return *r;
}

void PairTable::erase(PairRecord& record) {
    const PairKey key{record.actor0, record.actor1};
    const size_t mask = slots_.size() - 1;
    size_t hole = home(key);
    while (slots_[hole].record != &record) hole = (hole + 1) & mask;
    slots_[hole].record = nullptr;
    // Later records of the run move back into the hole unless they would
    // then stand before their home slot.
    for (size_t i = (hole + 1) & mask; slots_[i].record; i = (i + 1) & mask) {
        const size_t want = home(slots_[i].key);
        const bool stays = hole < i ? (want > hole && want <= i) : (want > hole || want <= i);
        if (stays) continue;
        slots_[hole] = slots_[i];
        slots_[i].record = nullptr;
        hole = i;
    }
    const size_t at = record.listed_at;
    std::swap(records_[at], records_.back());
    records_[at]->listed_at = at;
    spare_.push_back(std::move(records_.back()));
    records_.pop_back();
    // A pointer kept to an erased record then matches no pair.
    record.actor0 = nullptr;
    record.actor1 = nullptr;
}

ShapePairState& PairRecord::ofPoint(PxRigidActor* bodyA, int indexA, int indexB, bool swapped) {
    if (shapes.size() == 1) return shapes[0];
    PxRigidActor* bodyB = bodyA == actor0 ? actor1 : actor0;
    const size_t iA = childIndex(bodyA, indexA), iB = childIndex(bodyB, indexB);
    return swapped ? at(iB, iA) : at(iA, iB);
}

PairRecord* SceneData::findOrCreatePair(PxRigidActor* a, PxRigidActor* b) {
    bool created = false;
    PairRecord& r = pairs.insert(makeKey(a, b), created);
    if (created) fillPairRecord(r);
    return &r;
}

uint64_t filterGeneration() { return filterGenerationCount.load(std::memory_order_acquire); }
void filteringChanged(PxShape& shape) {
    const uint64_t now = filterGenerationCount.fetch_add(1, std::memory_order_acq_rel) + 1;
    shape.filter_changed_at_ = now;
    if (shape.actor_) shape.actor_->filter_changed_at_ = now;
}

namespace {
// Every contact of the pair is kept and solved as Bullet found it.
bool solvedWhole(const ShapePairState& s) {
    return !s.suppressed && !s.trigger &&
           (s.flags & (PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eDETECT_CCD_CONTACT)) != 0 &&
           (s.flags & PxPairFlag::eSOLVE_CONTACT) != 0;
}

// Brings the pair's combined values up to the materials' revision; false
// when a shape has no material, and Bullet's own values stand.
bool combine(ShapePairState& s, PxU32 revision) {
    // Values known are of two materials: the step's usual answer reads no further.
    if (s.combinedKnown && s.combinedAt == revision) return true;
    const PxMaterial* m0 = s.material0;
    const PxMaterial* m1 = s.material1;
    if (!m0 || !m1) return false;
    s.combinedFriction = PxCombine(m0->getDynamicFriction(), m0->getFrictionCombineMode(), m1->getDynamicFriction(),
                                   m1->getFrictionCombineMode());
    s.combinedRestitution = PxCombine(m0->getRestitution(), m0->getRestitutionCombineMode(), m1->getRestitution(),
                                      m1->getRestitutionCombineMode());
    s.combinedAt = revision;
    s.combinedKnown = true;
    return true;
}
}  // namespace

namespace {
// The shader's verdict on one shape pair, with the pair's materials as they are now.
void filterShapePair(const PxScene& scene, ShapePairState& s, PxShape* s0, PxShape* s1) {
    s.shape0 = s0;
    s.shape1 = s1;
    s.material0 = s0->materials_.empty() ? nullptr : s0->materials_[0];
    s.material1 = s1->materials_.empty() ? nullptr : s1->materials_[0];
    s.combinedKnown = false;
    const bool takesPart0 = (s0->flags_ & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) != 0;
    const bool takesPart1 = (s1->flags_ & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) != 0;
    const bool bothTriggers = (s0->flags_ & s1->flags_ & PxShapeFlag::eTRIGGER_SHAPE) != 0;
    if (!takesPart0 || !takesPart1 || bothTriggers) {
        s.suppressed = true;
        s.flags = 0;
        return;
    }
    PxPairFlags flags = 0;
    const PxFilterFlags ff = scene.shader_(attributesOf(s0), s0->simulation_filter_, attributesOf(s1),
                                           s1->simulation_filter_, flags, scene.shader_data_, scene.shader_data_size_);
    s.suppressed = (ff & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) != 0;
    s.flags = s.suppressed ? 0 : flags;
    s.trigger = ((s0->flags_ | s1->flags_) & PxShapeFlag::eTRIGGER_SHAPE) != 0;
}

// The record's summary of its shape verdicts.
void summarise(PairRecord& r) {
    r.collides = false;
    r.reports_points = false;
    r.modifies_contacts = false;
    r.notifies = false;
    constexpr PxPairFlags touchEvents =
        PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST;
    for (const ShapePairState& s : r.shapes) {
        if (!s.suppressed) r.collides = true;
        if (s.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) r.reports_points = true;
        if (s.flags & PxPairFlag::eMODIFY_CONTACTS) r.modifies_contacts = true;
        if (s.trigger || (s.flags & touchEvents)) r.notifies = true;
    }
}
}  // namespace

void SceneData::fillPairRecord(PairRecord& r) {
    r.filtered_in = filterGeneration();
    r.filled_at = static_cast<uint32_t>(narrowphases);
    const size_t n0 = r.actor0->shapes_.size(), n1 = r.actor1->shapes_.size();
    if (r.shapes.size() != n0 * n1) r.shapes.assign(n0 * n1, ShapePairState());
    for (size_t i = 0; i < n0; ++i) {
        for (size_t j = 0; j < n1; ++j) filterShapePair(scene, r.at(i, j), r.actor0->shapes_[i], r.actor1->shapes_[j]);
    }
    summarise(r);
    pairs.noteVerdict(r);
}

void SceneData::refilter(PairRecord& r) {
    const uint64_t now = filterGeneration();
    if (r.filtered_in == now) return;
    const size_t n0 = r.actor0->shapes_.size(), n1 = r.actor1->shapes_.size();
    // Shapes come and go only through a rebuild of the actor, which drops its
    // pairs; a record of another shape count is filled afresh all the same.
    if (r.shapes.size() != n0 * n1) {
        fillPairRecord(r);
        return;
    }
    const uint64_t since = r.filtered_in;
    if (r.actor0->filter_changed_at_ > since || r.actor1->filter_changed_at_ > since) {
        for (size_t i = 0; i < n0; ++i) {
            PxShape* s0 = r.actor0->shapes_[i];
            for (size_t j = 0; j < n1; ++j) {
                PxShape* s1 = r.actor1->shapes_[j];
                if (s0->filter_changed_at_ > since || s1->filter_changed_at_ > since)
                    filterShapePair(scene, r.at(i, j), s0, s1);
            }
        }
        summarise(r);
        // Contacts kept from before were judged under the old verdicts.
        r.filled_at = static_cast<uint32_t>(narrowphases);
    }
    r.filtered_in = now;
    pairs.noteVerdict(r);
}

PairRecord& SceneData::verdicts(PxRigidActor* a, PxRigidActor* b) {
    PairRecord& r = *findOrCreatePair(a, b);
    refilter(r);
    return r;
}

namespace {
// How many places ahead the record walks fetch records into the cache.
constexpr size_t kRecordsAhead = 12;
// A record's first line: what a step reads of it and of the single shape state it holds.
void prefetchRecord(const PairRecord* r) {
    if (r) __builtin_prefetch(r);
}
// How many report passes a record of a pair neither seen nor touching is
// kept for. Piled bodies come into and out of each other's boxes from step
// to step: a record kept that long is found again rather than made and
// filtered afresh, and a record apart from the rest holds nothing an event
// would tell. A quiet pair's record is not seen while its manifold is
// trusted: it goes too, and is made again when the pair is next judged.
constexpr uint8_t kIdleReportsKept = 8;
// How many places ahead the manifold walk fetches the first body's activation
// state, which tells a resting pair: nearer than the records, as the body is
// known from the last step's manifold at that place.
constexpr size_t kBodiesAhead = 6;
// Where a body keeps its activation state.
struct ActivationField : btCollisionObject {
    static int btCollisionObject::*field() { return &ActivationField::m_activationState1; }
};
void prefetchActivation(const btCollisionObject* body) {
    if (body) __builtin_prefetch(&(body->*ActivationField::field()));
}
// A manifold's bodies and point count sit at its end, after its points.
void prefetchManifoldTail(const btPersistentManifold* m) {
    const char* end = reinterpret_cast<const char*>(m) + sizeof(btPersistentManifold);
    __builtin_prefetch(end - 48);
    __builtin_prefetch(end - 1);
}
}  // namespace

void SceneData::afterNarrowphase() {
    // Named as Bullet names its own passes, so a profiler hooked into Bullet sees it beside them.
    BT_PROFILE("judgeContacts");
    // The report pass clears what it read; a narrowphase it did not follow
    // leaves its marks to be cleared here.
    if (!collected) {
        for (size_t k = 0; k < pairs.size(); ++k) {
            PairRecord& r = pairs[k];
            r.seen = false;
            for (ShapePairState& s : r.shapes) {
                s.touchedNow = false;
                s.points.clear();
            }
        }
    }
    collected = false;
    struct ModifyRef {
        btPersistentManifold* manifold;
        int index;
        bool swapped;
    };
    std::vector<PxContactModifyPair> modifyPairs;
    std::vector<std::vector<PxModifiableContact>> modifyContacts;
    std::vector<std::vector<ModifyRef>> modifyRefs;

    // Contacts kept from an earlier step hold the combined values of that
    // step's materials; when any changed, every contact is judged again.
    const PxU32 materials = PxMaterial::combinedValuesRevision();
    const bool keepResting = keepRestingContacts && materials == materialsAtLastNarrowphase;
    // Nothing the walk calls changes what filters read.
    const uint64_t generation = filterGeneration();
    // Dominance may clear a quiet pair's points after its turn: such scenes judge every pair.
    const bool trustQuiet = trustQuietPairs && takeSolvedPairsWhole && !unequalDominance &&
                            materials == materialsAtLastNarrowphase && generation == generationAtLastNarrowphase;
    materialsAtLastNarrowphase = materials;
    generationAtLastNarrowphase = generation;
    const int manifolds = dispatcher.getNumManifolds();
    // The list holds the last narrowphase's manifolds, place by place; each
    // place is read for the manifold there now, then made this one's. The
    // dispatcher's changes since are made to the list first: a manifold moved
    // keeps what was known of it, and a place taken by a new one holds nothing.
    for (const NotingDispatcher::Change& c : dispatcher.changes) {
        const size_t to = static_cast<size_t>(c.place);
        if (c.place < 0 || to >= manifoldPairs.size()) continue;
        const size_t from = static_cast<size_t>(c.from);
        if (c.from == NotingDispatcher::kMade || c.from == c.place || from >= manifoldPairs.size()) {
            manifoldPairs[to] = ManifoldPair();
        } else {
            manifoldPairs[to] = manifoldPairs[from];
            manifoldPairs[from] = ManifoldPair();
            manifoldsCarried += manifoldPairs[to].manifold != nullptr;
        }
    }
    dispatcher.changes.clear();
    if (checkManifoldPlaces) {
        for (size_t at = 0; at < manifoldPairs.size(); ++at) {
            const ManifoldPair& place = manifoldPairs[at];
            if (!place.manifold) continue;
            const btPersistentManifold* now = at < static_cast<size_t>(manifolds)
                                                  ? dispatcher.getManifoldByIndexInternal(static_cast<int>(at))
                                                  : nullptr;
            if (place.manifold != now || place.body0 != now->getBody0() || place.body1 != now->getBody1())
                ++manifoldPlacesUnlike;
        }
    }
    const size_t lastCount = std::min(manifoldPairs.size(), static_cast<size_t>(manifolds));
    manifoldPairs.resize(static_cast<size_t>(manifolds));
    manifoldsReportPoints = false;
    uint64_t quietTaken = 0, combinedAsMade = 0;
    // First the quiet manifolds found where they were, which only take their
    // values: a short pass over the two lists in order. The rest are judged
    // after, in the same order.
    std::vector<int>& judged = manifoldsToJudge;
    judged.clear();
    for (int m = 0; m < manifolds; ++m) {
        const size_t at = static_cast<size_t>(m);
        if (!trustQuiet || at >= lastCount || !manifoldPairs[at].quiet) {
            judged.push_back(m);
            continue;
        }
        btPersistentManifold* mf = dispatcher.getManifoldByIndexInternal(m);
        const ManifoldPair& place = manifoldPairs[at];
        // The dispatcher's notes keep each place to its manifold and bodies:
        // one whose points hold their values already is not read at all.
        if (place.combinedAsMade && place.manifold == mf) {
            ++quietTaken;
            ++combinedAsMade;
            continue;
        }
        if (m + static_cast<int>(kRecordsAhead) < manifolds)
            prefetchManifoldTail(dispatcher.getManifoldByIndexInternal(m + static_cast<int>(kRecordsAhead)));
        if (place.manifold != mf || place.body0 != mf->getBody0() || place.body1 != mf->getBody1()) {
            judged.push_back(m);
            continue;
        }
        if (place.combined) {
            for (int i = 0; i < mf->getNumContacts(); ++i) {
                btManifoldPoint& pt = mf->getContactPoint(i);
                pt.m_combinedFriction = place.friction;
                pt.m_combinedRestitution = place.restitution;
            }
        }
        ++quietTaken;
    }
    const size_t toJudge = judged.size();
    for (size_t k = 0; k < toJudge; ++k) {
        const int m = judged[k];
        const size_t at = static_cast<size_t>(m);
        // The records and bodies of the manifolds a few turns on are wanted
        // soon: they lie scattered in memory, so they are fetched ahead.
        if (k + kRecordsAhead < toJudge) {
            const size_t ahead = static_cast<size_t>(judged[k + kRecordsAhead]);
            if (ahead < lastCount) prefetchRecord(manifoldPairs[ahead].record);
            prefetchManifoldTail(dispatcher.getManifoldByIndexInternal(judged[k + kRecordsAhead]));
        }
        if (k + kBodiesAhead < toJudge) {
            const size_t ahead = static_cast<size_t>(judged[k + kBodiesAhead]);
            if (ahead < lastCount) prefetchActivation(manifoldPairs[ahead].body0);
        }
        btPersistentManifold* mf = dispatcher.getManifoldByIndexInternal(m);
        const btCollisionObject* body0 = mf->getBody0();
        const btCollisionObject* body1 = mf->getBody1();
        ManifoldPair& place = manifoldPairs[at];
        // Whether the place still holds this manifold, between the same two bodies.
        const bool samePlace = at < lastCount && place.manifold == mf && place.body0 == body0 && place.body1 == body1;
        // Manifolds mostly stay where they were: the last step's record of
        // this place serves if it is still held for these two actors.
        PairRecord* r = nullptr;
        PxRigidActor* aA = nullptr;
        PxRigidActor* aB = nullptr;
        if (samePlace) {
            const PairKey key = makeKey(place.actor0, place.actor1);
            // An erased record names no actors; one made again for the same pair is that pair's.
            if (place.record && place.actor0 && place.actor1 && place.record->actor0 == key.a &&
                place.record->actor1 == key.b) {
                r = place.record;
                aA = place.actor0;
                aB = place.actor1;
            }
        }
        // Without a record still held for them, the actors noted at this place
        // may be gone, their bodies' memory made over to new ones: the bodies say whose they are.
        if (!r) {
            aA = actorOf(body0);
            aB = actorOf(body1);
        }
        if (!aA || !aB) {
            place = ManifoldPair();
            continue;
        }
        if (!r) r = findOrCreatePair(aA, aB);
        // A pair Bullet keeps from before a change is judged afresh too.
        if (r->filtered_in != generation) refilter(*r);
        place = ManifoldPair{mf, body0, body1, aA, aB, r};
        place.reportsPoints = r->reports_points;
        if (r->shapes.size() == 1 && !r->notifies && !r->reports_points && !r->modifies_contacts &&
            solvedWhole(r->shapes[0])) {
            ShapePairState& s = r->shapes[0];
            place.quiet = true;
            place.combined = combine(s, materials);
            place.friction = s.combinedFriction;
            place.restitution = s.combinedRestitution;
            place.combinedAsMade = place.combined && loneMaterial(r->actor0->body_) == s.material0 &&
                                   loneMaterial(r->actor1->body_) == s.material1;
        }
        manifoldsReportPoints = manifoldsReportPoints || r->reports_points;
        r->seen = true;
        const bool swapped = r->actor0 != aA;
        // Bullet's narrowphase passed over two sleeping bodies, so their
        // points are those judged before under the same verdicts: they touch
        // still, and nothing else about them needs deciding again.
        // Pairs whose contacts are modified hand them to the callback every step.
        const bool modified = scene.modify_callback_ && r->modifies_contacts;
        if (keepResting && !modified && r->filled_at != static_cast<uint32_t>(narrowphases) &&
            !mf->getBody0()->isActive() && !mf->getBody1()->isActive()) {
            // A pair of single shapes touches if any point is left, and its points need not be read.
            if (r->shapes.size() == 1) {
                if (mf->getNumContacts() > 0) r->shapes[0].touchedNow = true;
                continue;
            }
            for (int i = 0; i < mf->getNumContacts(); ++i) {
                const btManifoldPoint& pt = mf->getContactPoint(i);
                r->ofPoint(aA, pt.m_index0, pt.m_index1, swapped).touchedNow = true;
            }
            continue;
        }
        // Two single shapes whose contacts are detected and solved keep every
        // point: each touches and takes the pair's combined values.
        const int points = mf->getNumContacts();
        const bool whole = takeSolvedPairsWhole && points > 0 && r->shapes.size() == 1 && solvedWhole(r->shapes[0]);
        if (whole) {
            ShapePairState& s = r->shapes[0];
            s.touchedNow = true;
            if (combine(s, materials)) {
                for (int i = 0; i < points; ++i) {
                    btManifoldPoint& pt = mf->getContactPoint(i);
                    pt.m_combinedFriction = s.combinedFriction;
                    pt.m_combinedRestitution = s.combinedRestitution;
                }
            }
        }
        for (int i = whole ? -1 : points - 1; i >= 0; --i) {
            btManifoldPoint& pt = mf->getContactPoint(i);
            ShapePairState& s = r->ofPoint(aA, pt.m_index0, pt.m_index1, swapped);
            if (s.suppressed) {
                mf->removeContactPoint(i);
                continue;
            }
            if (s.trigger) {
                if (pt.getDistance() <= kTriggerOverlap) s.touchedNow = true;
                mf->removeContactPoint(i);
                continue;
            }
            if ((s.flags & (PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eDETECT_CCD_CONTACT)) == 0) {
                mf->removeContactPoint(i);
                continue;
            }
            s.touchedNow = true;
            if (combine(s, materials)) {
                pt.m_combinedFriction = s.combinedFriction;
                pt.m_combinedRestitution = s.combinedRestitution;
            }
            if ((s.flags & PxPairFlag::eSOLVE_CONTACT) == 0) {
                // Detected but not solved: reported without impulse.
                PxVec3 n = px(pt.m_normalWorldOnB);
                if (swapped) n = -n;
                if (s.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS)
                    s.points.push_back(
                        PxContactPairPoint{px(pt.m_positionWorldOnB), pt.getDistance(), n, 0, PxVec3(0.0f), 0});
                mf->removeContactPoint(i);
            }
        }
        // Contact modification, gathered for one call after all pairs.
        if (modified) {
            for (size_t k = 0; k < r->shapes.size(); ++k) {
                ShapePairState& s = r->shapes[k];
                if (s.suppressed || s.trigger || (s.flags & PxPairFlag::eMODIFY_CONTACTS) == 0) continue;
                std::vector<PxModifiableContact> contacts;
                std::vector<ModifyRef> refs;
                for (int i = 0; i < mf->getNumContacts(); ++i) {
                    btManifoldPoint& pt = mf->getContactPoint(i);
                    const size_t iA = childIndex(aA, pt.m_index0), iB = childIndex(aB, pt.m_index1);
                    if (&(swapped ? r->at(iB, iA) : r->at(iA, iB)) != &s) continue;
                    PxModifiableContact c;
                    c.contact = px(pt.m_positionWorldOnB);
                    c.normal = swapped ? -px(pt.m_normalWorldOnB) : px(pt.m_normalWorldOnB);
                    c.separation = pt.getDistance();
                    c.restitution = pt.m_combinedRestitution;
                    c.dynamicFriction = pt.m_combinedFriction;
                    c.staticFriction = pt.m_combinedFriction;
                    contacts.push_back(c);
                    refs.push_back(ModifyRef{mf, i, swapped});
                }
                if (contacts.empty()) continue;
                PxContactModifyPair pair;
                pair.actor[0] = r->actor0;
                pair.actor[1] = r->actor1;
                pair.shape[0] = s.shape0;
                pair.shape[1] = s.shape1;
                pair.transform[0] = r->actor0->getGlobalPose() * s.shape0->local_pose_;
                pair.transform[1] = r->actor1->getGlobalPose() * s.shape1->local_pose_;
                modifyPairs.push_back(pair);
                modifyContacts.push_back(std::move(contacts));
                modifyRefs.push_back(std::move(refs));
            }
        }
    }

    quietManifoldsTaken += quietTaken;
    quietManifoldsCombinedAsMade += combinedAsMade;

    if (!modifyPairs.empty()) {
        for (size_t k = 0; k < modifyPairs.size(); ++k) {
            modifyPairs[k].contacts.contacts_ = modifyContacts[k].data();
            modifyPairs[k].contacts.count_ = static_cast<PxU32>(modifyContacts[k].size());
        }
        scene.modify_callback_->onContactModify(modifyPairs.data(), static_cast<PxU32>(modifyPairs.size()));
        // Write the edits back; removals go last, from the highest index down.
        std::vector<std::pair<btPersistentManifold*, int>> removals;
        for (size_t k = 0; k < modifyPairs.size(); ++k) {
            for (size_t c = 0; c < modifyContacts[k].size(); ++c) {
                const PxModifiableContact& mc = modifyContacts[k][c];
                const ModifyRef& ref = modifyRefs[k][c];
                if (mc.ignored || mc.maxImpulse <= 0.0f) {
                    removals.emplace_back(ref.manifold, ref.index);
                    continue;
                }
                btManifoldPoint& pt = ref.manifold->getContactPoint(ref.index);
                const btVector3 n = ref.swapped ? -sceneBt(mc.normal) : sceneBt(mc.normal);
                pt.m_normalWorldOnB = n;
                pt.m_positionWorldOnB = sceneBt(mc.contact);
                pt.m_positionWorldOnA = sceneBt(mc.contact) + n * mc.separation;
                pt.m_distance1 = mc.separation;
                pt.m_localPointA = ref.manifold->getBody0()->getWorldTransform().invXform(pt.m_positionWorldOnA);
                pt.m_localPointB = ref.manifold->getBody1()->getWorldTransform().invXform(pt.m_positionWorldOnB);
                pt.m_combinedRestitution = mc.restitution;
                pt.m_combinedFriction = mc.dynamicFriction;
            }
        }
        std::sort(removals.begin(), removals.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first < y.first : x.second > y.second;
        });
        for (const auto& rm : removals) rm.first->removeContactPoint(rm.second);
    }

    // Dominance: a body whose factor is 0 against the other is not moved by
    // the contact; the other body is stopped against it as against a wall.
    for (int m = 0; unequalDominance && m < manifolds; ++m) {
        btPersistentManifold* mf = dispatcher.getManifoldByIndexInternal(m);
        if (mf->getNumContacts() == 0) continue;
        PxRigidActor* aA = actorOf(mf->getBody0());
        PxRigidActor* aB = actorOf(mf->getBody1());
        if (!aA || !aB) continue;
        const PxU8* f = scene.dominance_[aA->getDominanceGroup()][aB->getDominanceGroup()];
        if (f[0] == f[1]) continue;
        // The moved body and the sign of Bullet's normal (B towards A) towards it.
        btRigidBody* moved = f[0] == 0 ? aB->body_ : aA->body_;
        btRigidBody* fixed = f[0] == 0 ? aA->body_ : aB->body_;
        const float sign = f[0] == 0 ? -1.0f : 1.0f;
        if (!moved->isStaticOrKinematicObject()) {
            for (int i = 0; i < mf->getNumContacts(); ++i) {
                const btManifoldPoint& pt = mf->getContactPoint(i);
                const btVector3 n = pt.m_normalWorldOnB * sign;
                const btVector3 p = pt.m_positionWorldOnB;
                const btVector3 rm = p - moved->getCenterOfMassPosition();
                const btVector3 rf = p - fixed->getCenterOfMassPosition();
                const btVector3 vRel = moved->getVelocityInLocalPoint(rm) - fixed->getVelocityInLocalPoint(rf);
                const float vn = vRel.dot(n);
                const float push = std::max(0.0f, -pt.getDistance()) * kDominanceBias / std::max(stepTime, 1e-6f);
                const float target =
                    std::max(-vn * (1.0f + pt.m_combinedRestitution), 0.0f) + (vn < push ? push : 0.0f);
                if (target <= 0.0f) continue;
                const btVector3 rxn = rm.cross(n);
                const float k = moved->getInvMass() + (moved->getInvInertiaTensorWorld() * rxn).cross(rm).dot(n);
                if (k <= 0.0f) continue;
                moved->applyImpulse(n * (target / k), rm);
            }
        }
        mf->clearManifold();
    }
    ++narrowphases;
}

namespace {
// The report of a trigger's shape pair, the trigger's shape first.
PxTriggerPair triggerPairOf(const ShapePairState& s, PxPairFlag::Enum status) {
    const bool firstIsTrigger = (s.shape0->flags_ & PxShapeFlag::eTRIGGER_SHAPE) != 0;
    PxTriggerPair t;
    t.triggerShape = firstIsTrigger ? s.shape0 : s.shape1;
    t.otherShape = firstIsTrigger ? s.shape1 : s.shape0;
    t.triggerActor = t.triggerShape->actor_;
    t.otherActor = t.otherShape->actor_;
    t.status = status;
    return t;
}
// A record that reports nothing only carries its touch marks over; true when
// some shape pair touched now or before.
bool carryTouches(PairRecord& r) {
    bool anyTouch = false;
    for (ShapePairState& s : r.shapes) {
        anyTouch = anyTouch || s.touchedNow || s.touching;
        if (s.suppressed) continue;
        s.touching = s.touchedNow;
        s.touchedNow = false;
    }
    return anyTouch;
}
}  // namespace

bool SceneData::reportTouches(PairRecord& r) {
    PendingContactReport report;
    report.header.actors[0] = r.actor0;
    report.header.actors[1] = r.actor1;
    bool anyTouch = false;
    for (ShapePairState& s : r.shapes) {
        anyTouch = anyTouch || s.touchedNow || s.touching;
        if (s.suppressed) continue;
        PxU16 events = 0;
        if (s.touchedNow && !s.touching) events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
        if (s.touchedNow && s.touching) events = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
        if (!s.touchedNow && s.touching) events = PxPairFlag::eNOTIFY_TOUCH_LOST;
        s.touching = s.touchedNow;
        s.touchedNow = false;
        if (s.trigger) {
            if ((events & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST)) & s.flags)
                triggerReports.push_back(triggerPairOf(s, static_cast<PxPairFlag::Enum>(events)));
            continue;
        }
        if ((events & s.flags) == 0) {
            s.points.clear();
            continue;
        }
        PxContactPair pair;
        pair.shapes[0] = s.shape0;
        pair.shapes[1] = s.shape1;
        pair.events = events;
        pair.flags = 0;
        if ((s.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) && events != PxPairFlag::eNOTIFY_TOUCH_LOST) {
            streams.push_back(std::move(s.points));
            const std::vector<PxContactPairPoint>& stream = streams.back();
            pair.contactStream = reinterpret_cast<const PxU8*>(stream.data());
            pair.contactCount = static_cast<PxU16>(stream.size());
            pair.requiredBufferSize = static_cast<PxU32>(stream.size() * sizeof(PxContactPairPoint));
            pair.contactStreamSize = static_cast<PxU16>(std::min<PxU32>(pair.requiredBufferSize, 0xFFFFu));
        }
        s.points.clear();
        report.pairs.push_back(pair);
    }
    if (!report.pairs.empty()) contactReports.push_back(std::move(report));
    return anyTouch;
}

void SceneData::collectReports() {
    BT_PROFILE("collectReports");
    // A step too short for Bullet to take found no contacts: nothing to report.
    if (collected) return;
    // Solved points with their impulses, after the solve.
    const int manifolds = dispatcher.getNumManifolds();
    const bool sameManifolds = manifoldPairs.size() == static_cast<size_t>(manifolds);
    // The manifolds the narrowphase saw have no points to give when none of their records reports them.
    const int firstToRead = sameManifolds && !manifoldsReportPoints ? manifolds : 0;
    for (int m = firstToRead; m < manifolds; ++m) {
        btPersistentManifold* mf = dispatcher.getManifoldByIndexInternal(m);
        // The record the narrowphase found, unless the manifolds changed since;
        // only a pair that reports points needs its bodies read.
        PairRecord* found = nullptr;
        PxRigidActor* aA = nullptr;
        PxRigidActor* aB = nullptr;
        if (sameManifolds && manifoldPairs[static_cast<size_t>(m)].manifold == mf) {
            const ManifoldPair& known = manifoldPairs[static_cast<size_t>(m)];
            if (!known.record || !known.reportsPoints) continue;
            found = known.record;
            aA = known.actor0;
            aB = known.actor1;
        } else {
            aA = actorOf(mf->getBody0());
            aB = actorOf(mf->getBody1());
            if (!aA || !aB) continue;
            found = pairs.find(makeKey(aA, aB));
        }
        if (!found || !found->reports_points) continue;
        PairRecord& r = *found;
        const bool swapped = r.actor0 != aA;
        for (int i = 0; i < mf->getNumContacts(); ++i) {
            const btManifoldPoint& pt = mf->getContactPoint(i);
            ShapePairState& s = r.ofPoint(aA, pt.m_index0, pt.m_index1, swapped);
            // Points are kept only for pairs that report them.
            if ((s.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) == 0) continue;
            PxVec3 n = px(pt.m_normalWorldOnB);
            if (swapped) n = -n;
            s.points.push_back(
                PxContactPairPoint{px(pt.m_positionWorldOnB), pt.getDistance(), n, 0, n * pt.getAppliedImpulse(), 0});
        }
    }
    for (size_t k = 0; k < pairs.size();) {
        if (k + kRecordsAhead < pairs.size()) prefetchRecord(&pairs[k + kRecordsAhead]);
        PairRecord& r = pairs[k];
        const bool anyTouch = r.notifies || r.reports_points ? reportTouches(r) : carryTouches(r);
        if (r.seen || anyTouch) {
            r.idle = 0;
            r.seen = false;
            ++k;
        } else if (++r.idle < kIdleReportsKept) {
            ++k;
        } else {
            pairs.erase(r);
        }
    }
    collected = true;
}

void SceneData::dropActorPairs(PxRigidActor* actor, bool wakeOthers) {
    // A quiet pair keeps no touch marks: its manifold's points tell that it touches.
    if (wakeOthers) {
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
            const btPersistentManifold* mf = dispatcher.getManifoldByIndexInternal(m);
            if (mf->getNumContacts() == 0) continue;
            const btCollisionObject* other = mf->getBody0() == actor->body_   ? mf->getBody1()
                                             : mf->getBody1() == actor->body_ ? mf->getBody0()
                                                                              : nullptr;
            PxRigidActor* otherActor = other ? actorOf(other) : nullptr;
            if (otherActor && isDynamicActor(otherActor)) otherActor->body_->activate(true);
        }
    }
    for (size_t k = 0; k < pairs.size();) {
        PairRecord& r = pairs[k];
        if (r.actor0 != actor && r.actor1 != actor) {
            ++k;
            continue;
        }
        PxRigidActor* other = r.actor0 == actor ? r.actor1 : r.actor0;
        bool touched = false;
        PendingContactReport report;
        report.header.actors[0] = r.actor0;
        report.header.actors[1] = r.actor1;
        report.header.flags =
            r.actor0 == actor ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1;
        for (ShapePairState& s : r.shapes) {
            if (!s.touching) continue;
            touched = true;
            if (s.trigger && (s.flags & PxPairFlag::eNOTIFY_TOUCH_LOST)) {
                PxTriggerPair t = triggerPairOf(s, PxPairFlag::eNOTIFY_TOUCH_LOST);
                t.flags = t.triggerActor == actor ? PxTriggerPairFlag::eDELETED_SHAPE_TRIGGER
                                                  : PxTriggerPairFlag::eDELETED_SHAPE_OTHER;
                triggerReports.push_back(t);
            } else if (!s.trigger && (s.flags & PxPairFlag::eNOTIFY_TOUCH_LOST)) {
                PxContactPair pair;
                pair.shapes[0] = s.shape0;
                pair.shapes[1] = s.shape1;
                pair.events = PxPairFlag::eNOTIFY_TOUCH_LOST;
                pair.flags =
                    r.actor0 == actor ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
                report.pairs.push_back(pair);
            }
        }
        if (!report.pairs.empty()) contactReports.push_back(std::move(report));
        if (touched && wakeOthers && isDynamicActor(other)) other->body_->activate(true);
        pairs.erase(r);
    }
}

namespace {
// The world box of a copy at its pose; the tree keeps a fattened box, moved
// only when the shape leaves it. A shape no query may see (a vehicle's wheel
// spheres) stays out of the tree. Returns whether the tree changed.
bool placeInTree(btDbvt& tree, QueryProxy& q) {
    if ((q.shape->flags_ & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0) {
        if (!q.leaf) return false;
        tree.remove(q.leaf);
        q.leaf = nullptr;
        return true;
    }
    PxVec3 lo, hi;
    worldBounds(q.geometry, q.pose, lo, hi);
    const btDbvtVolume volume = btDbvtVolume::FromMM(sceneBt(lo), sceneBt(hi));
    if (q.leaf && q.leaf->volume.Contain(volume)) return false;
    const PxVec3 margin(q.isStatic ? kQueryStaticMargin : kQueryFatMargin);
    btDbvtVolume fat = btDbvtVolume::FromMM(sceneBt(lo - margin), sceneBt(hi + margin));
    if (q.leaf) {
        tree.update(q.leaf, fat);
    } else {
        q.leaf = tree.insert(fat, &q);
    }
    return true;
}
}  // namespace

namespace {
// The copies placed by the body's transform at the last fetch that found it moved.
void placeAtLast(const ListedCopies& listed, btDbvt& tree, size_t& changes) {
    const btTransform& t = listed.last;
    const btQuaternion r = t.getRotation();
    // As PxRigidActor::getGlobalPose works it out from the body.
    const PxTransform pose = PxTransform(PxVec3(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()),
                                         PxQuat(r.x(), r.y(), r.z(), r.w())) *
                             listed.massFrame.getInverse();
    for (QueryProxy* q : listed.copies->shapes) {
        q->pose = pose * q->local;
        if (q->leaf && placeInTree(tree, *q)) ++changes;
    }
}
}  // namespace

void SceneData::prepareQueryTree() {
    for (ActorCopies* entry : pendingCopies) {
        ListedCopies& listed = copyList[entry->listed_at];
        listed.queued_at = ListedCopies::kNotQueued;
        placeAtLast(listed, queryTree, queryTreeChanges);
    }
    pendingCopies.clear();
    // A rebuild costs about as much as a few hundred rays; it waits until a
    // quarter of the leaves (at least 16) changed since the last one.
    const size_t leaves = static_cast<size_t>(queryTree.m_leaves);
    if (queryTreeChanges < 16 || queryTreeChanges * 4 < leaves) return;
    // Bullet pairs up the last few leaves of each split bottom-up, at a cost
    // cubic in their number: splitting down to a handful keeps a rebuild of a
    // few dozen moving shapes from costing more than their rays.
    queryTree.optimizeTopDown(kQueryBottomUpLeaves);
    queryTreeChanges = 0;
}

void SceneData::unqueue(ActorCopies& entry) {
    const size_t at = copyList[entry.listed_at].queued_at;
    if (at == ListedCopies::kNotQueued) return;
    ActorCopies* last = pendingCopies.back();
    pendingCopies[at] = last;
    copyList[last->listed_at].queued_at = at;
    pendingCopies.pop_back();
    copyList[entry.listed_at].queued_at = ListedCopies::kNotQueued;
}

void SceneData::syncQueryProxies(PxRigidActor& actor) {
    const PxTransform pose = actor.getGlobalPose();
    auto [at, added] = copies.try_emplace(&actor);
    ActorCopies& entry = at->second;
    if (added) {
        entry.listed_at = copyList.size();
        copyList.emplace_back();
        copyList.back().actor = &actor;
        copyList.back().copies = &entry;
        actor.body_->setUserIndex2(static_cast<int>(entry.listed_at));
    }
    // Copies of shapes the actor no longer has go; the rest follow its shape order.
    const size_t n = actor.shapes_.size();
    for (size_t i = n; i < entry.shapes.size(); ++i) {
        if (entry.shapes[i]->leaf) {
            queryTree.remove(entry.shapes[i]->leaf);
            ++queryTreeChanges;
        }
        delete entry.shapes[i];
    }
    entry.shapes.resize(n, nullptr);
    ListedCopies& listed = copyList[entry.listed_at];
    listed.isStatic = actor.getType() == PxActorType::eRIGID_STATIC;
    listed.body = actor.body_;
    listed.last = actor.body_->getWorldTransform();
    listed.remadeSinceFetch = true;
    listed.massFrame = actor.mass_frame_;
    // Made afresh here: a placement still pending would change nothing.
    unqueue(entry);
    for (size_t i = 0; i < n; ++i) {
        PxShape* s = actor.shapes_[i];
        QueryProxy*& q = entry.shapes[i];
        if (!q) q = new QueryProxy();
        q->shape = s;
        q->actor = &actor;
        q->geometry = geometryOf(*s);
        q->local = s->local_pose_;
        q->pose = pose * q->local;
        q->filter = s->query_filter_;
        q->isStatic = listed.isStatic;
        if (placeInTree(queryTree, *q)) ++queryTreeChanges;
    }
}

void SceneData::removeQueryProxies(PxRigidActor& actor) {
    auto it = copies.find(&actor);
    if (it == copies.end()) return;
    // A body that leaves between a step and its fetch is not followed at the
    // fetch, nor its copies placed after it.
    movedBodies.erase(std::remove_if(movedBodies.begin(), movedBodies.end(),
                                     [&](const MovedBody& m) { return m.body == actor.body_; }),
                      movedBodies.end());
    unqueue(it->second);
    for (QueryProxy* q : it->second.shapes) {
        if (q->leaf) {
            queryTree.remove(q->leaf);
            ++queryTreeChanges;
        }
        delete q;
    }
    const size_t at = it->second.listed_at;
    std::swap(copyList[at], copyList.back());
    copyList[at].copies->listed_at = at;
    const_cast<btCollisionObject*>(copyList[at].body)->setUserIndex2(static_cast<int>(at));
    actor.body_->setUserIndex2(-1);
    copyList.pop_back();
    copies.erase(it);
}

void SceneData::syncAllQueryProxies() {
    BT_PROFILE("syncQueryCopies");
    std::lock_guard<std::mutex> lock(queryMutex);
    // Every other change re-copies the actor when it is made; a step only
    // moves bodies, so a body it moved needs new poses and nothing else. The
    // fetch keeps where each body stands; the copies follow before the next query.
    auto listedAt = [&](int at, const btCollisionObject* body) -> ListedCopies* {
        if (at < 0 || static_cast<size_t>(at) >= copyList.size() || copyList[static_cast<size_t>(at)].body != body)
            return nullptr;
        return &copyList[static_cast<size_t>(at)];
    };
    for (const MovedBody& moved : movedBodies) {
        const btCollisionObject* body = moved.body;
        // A body whose copies moved in the list since the note was made is
        // found by its own index; one with no copies (not in the scene since)
        // is passed over.
        ListedCopies* found = listedAt(moved.listedAt, body);
        if (!found) found = listedAt(body->getUserIndex2(), body);
        if (!found) continue;
        ListedCopies& listed = *found;
        // A body noted twice (a kinematic one) may have been remade after both notes.
        if (listed.remadeSinceFetch) remade.push_back(&listed);
        const btTransform& now = listed.remadeSinceFetch ? body->getWorldTransform() : moved.transform;
        if (listed.isStatic || samePlace(listed.last, now)) continue;
        listed.last = now;
        if (listed.queued_at == ListedCopies::kNotQueued) {
            listed.queued_at = pendingCopies.size();
            pendingCopies.push_back(listed.copies);
        }
    }
    for (ListedCopies* listed : remade) listed->remadeSinceFetch = false;
    remade.clear();
    movedBodies.clear();
}

size_t SceneData::copiesUnlikeAFullSync() {
    std::lock_guard<std::mutex> lock(queryMutex);
    prepareQueryTree();
    size_t unlike = 0;
    for (PxActor* a : actors) {
        if (dynamic_cast<PxParticleBase*>(a)) continue;
        const auto& actor = static_cast<const PxRigidActor&>(*a);
        const auto it = copies.find(&actor);
        if (it == copies.end() || it->second.shapes.size() != actor.shapes_.size()) {
            ++unlike;
            continue;
        }
        const PxTransform pose = actor.getGlobalPose();
        for (size_t i = 0; i < actor.shapes_.size(); ++i) {
            const PxShape& s = *actor.shapes_[i];
            const QueryProxy& q = *it->second.shapes[i];
            const PxTransform want = pose * s.local_pose_;
            const ShapeGeometry g = geometryOf(s);
            const bool seen = (s.flags_ & PxShapeFlag::eSCENE_QUERY_SHAPE) != 0;
            bool same = q.shape == &s && q.actor == &actor && q.pose.p == want.p && q.pose.q.x == want.q.x &&
                        q.pose.q.y == want.q.y && q.pose.q.z == want.q.z && q.pose.q.w == want.q.w &&
                        q.geometry.type == g.type && q.filter.word0 == s.query_filter_.word0 &&
                        q.filter.word1 == s.query_filter_.word1 && q.filter.word2 == s.query_filter_.word2 &&
                        q.filter.word3 == s.query_filter_.word3 &&
                        q.isStatic == (actor.getType() == PxActorType::eRIGID_STATIC) && (q.leaf != nullptr) == seen;
            if (same && q.leaf) {
                PxVec3 lo, hi;
                worldBounds(g, want, lo, hi);
                same = q.leaf->volume.Contain(btDbvtVolume::FromMM(sceneBt(lo), sceneBt(hi)));
            }
            unlike += !same;
        }
    }
    return unlike + (copies.size() != copyList.size());
}

namespace {
// Puts the body in a list that keeps its place in `place`; a listed body stays where it is.
void putIn(std::vector<PxRigidDynamic*>& list, size_t PxRigidDynamic::*place, PxRigidDynamic& body) {
    if (body.*place != PxRigidDynamic::kUnlisted) return;
    body.*place = list.size();
    list.push_back(&body);
}
// The last body of the list takes the place of the one taken out.
void takeOut(std::vector<PxRigidDynamic*>& list, size_t PxRigidDynamic::*place, PxRigidDynamic& body) {
    const size_t at = body.*place;
    if (at == PxRigidDynamic::kUnlisted) return;
    PxRigidDynamic* last = list.back();
    list[at] = last;
    last->*place = at;
    list.pop_back();
    body.*place = PxRigidDynamic::kUnlisted;
}
}  // namespace

void SceneData::prepareBodiesFor(float dt) {
    if (dt != dampedFor) {
        for (PxActor* a : actors) {
            if (a->getType() == PxActorType::eRIGID_DYNAMIC) static_cast<PxRigidDynamic*>(a)->applyDamping(dt);
        }
        dampedFor = dt;
    } else {
        for (PxRigidDynamic* body : undamped) body->applyDamping(dt);
    }
    for (PxRigidDynamic* body : undamped) body->undamped_at_ = PxRigidDynamic::kUnlisted;
    undamped.clear();
    // Kinematic bodies move this step's share of the way to their targets first, as Bullet moves its own.
    for (size_t i = 0; i < stepping.size();) {
        PxRigidDynamic* body = stepping[i];
        if (body->stepTowardsTarget(dt)) noteMoved(body->body_);
        if (body->has_target_ || body->steps_since_target_ <= PxRigidDynamic::kMaxKinematicSpreadSteps) {
            ++i;
            continue;
        }
        // Long past its last target: its count stands still until the next.
        takeOut(stepping, &PxRigidDynamic::stepping_at_, *body);
    }
}

void SceneData::listStepping(PxRigidDynamic& body) { putIn(stepping, &PxRigidDynamic::stepping_at_, body); }
void SceneData::listUndamped(PxRigidDynamic& body) { putIn(undamped, &PxRigidDynamic::undamped_at_, body); }
void SceneData::unlist(PxRigidDynamic& body) {
    takeOut(stepping, &PxRigidDynamic::stepping_at_, body);
    takeOut(undamped, &PxRigidDynamic::undamped_at_, body);
}

}  // namespace standin

using standin::SceneData;

PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1,
                                              PxFilterData, PxPairFlags& pairFlags, const void*, PxU32) {
    if (PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1)) {
        pairFlags = PxPairFlag::eTRIGGER_DEFAULT;
        return PxFilterFlag::eDEFAULT;
    }
    pairFlags = PxPairFlag::eCONTACT_DEFAULT;
    return PxFilterFlag::eDEFAULT;
}

PxU32 PxContactPair::extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const {
    if (!contactStream || !userBuffer) return 0;
    const PxU32 n =
        std::min<PxU32>(bufferSize, std::min<PxU32>(contactCount, requiredBufferSize / sizeof(PxContactPairPoint)));
    const auto* points = reinterpret_cast<const PxContactPairPoint*>(contactStream);
    std::copy(points, points + n, userBuffer);
    return n;
}

PxScene::PxScene(PxPhysics& physics, const PxSceneDesc& desc)
    : physics_(&physics),
      event_callback_(desc.simulationEventCallback),
      modify_callback_(desc.contactModifyCallback),
      ccd_modify_callback_(desc.ccdContactModifyCallback),
      shader_(desc.filterShader),
      shader_data_(desc.filterShaderData),
      shader_data_size_(desc.filterShaderDataSize),
      dispatcher_(desc.cpuDispatcher),
      flags_(desc.flags) {
    for (auto& row : dominance_) {
        for (auto& pair : row) {
            pair[0] = 1;
            pair[1] = 1;
        }
    }
    data_ = new SceneData(*this);
    standin::registerScene(this);
    data_->world->setGravity(btVector3(desc.gravity.x, desc.gravity.y, desc.gravity.z));
    data_->world->getDispatchInfo().m_useContinuous = (flags_ & PxSceneFlag::eENABLE_CCD) != 0;
}

PxScene::~PxScene() {
    standin::unregisterScene(this);
    // A step not fetched has run all the same: its reports go with the scene,
    // and the actors can leave it.
    data_->outstanding = false;
    while (!data_->actors.empty()) removeActor(*data_->actors.back(), false);
    delete data_;
}
void PxScene::release() { delete this; }

void PxScene::addActor(PxActor& actor) {
    if (actor.scene_) {
        standin::reportError(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: the actor is in a scene");
        return;
    }
    if (data_->outstanding) {
        standin::reportError(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: a step is outstanding");
        return;
    }
    actor.scene_ = this;
    data_->actors.push_back(&actor);
    if (auto* particles = dynamic_cast<PxParticleBase*>(&actor)) {
        data_->particles.push_back(particles);
        return;
    }
    auto& rigid = static_cast<PxRigidActor&>(actor);
    if (isKinematicActor(rigid)) {
        data_->world->addRigidBody(rigid.body_, btBroadphaseProxy::DefaultFilter | btBroadphaseProxy::KinematicFilter,
                                   btBroadphaseProxy::AllFilter);
    } else {
        data_->world->addRigidBody(rigid.body_);
    }
    if (actor.getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) rigid.body_->setGravity(btVector3(0, 0, 0));
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC) {
        auto& body = static_cast<PxRigidDynamic&>(actor);
        data_->listUndamped(body);
        if (body.has_target_ || body.steps_since_target_ <= PxRigidDynamic::kMaxKinematicSpreadSteps)
            data_->listStepping(body);
    }
    std::lock_guard<std::mutex> lock(data_->queryMutex);
    data_->syncQueryProxies(rigid);
}

bool PxScene::isKinematicActor(const PxRigidActor& a) {
    return a.getType() == PxActorType::eRIGID_DYNAMIC &&
           (static_cast<const PxRigidDynamic&>(a).getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
}

void PxScene::removeActor(PxActor& actor, bool wakeOnLostTouch) {
    if (actor.scene_ != this) return;
    if (data_->outstanding) {
        standin::reportError(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor: a step is outstanding");
        return;
    }
    auto& list = data_->actors;
    list.erase(std::remove(list.begin(), list.end(), &actor), list.end());
    actor.scene_ = nullptr;
    if (auto* particles = dynamic_cast<PxParticleBase*>(&actor)) {
        auto& p = data_->particles;
        p.erase(std::remove(p.begin(), p.end(), particles), p.end());
        return;
    }
    auto& rigid = static_cast<PxRigidActor&>(actor);
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC) data_->unlist(static_cast<PxRigidDynamic&>(actor));
    data_->dropActorPairs(&rigid, wakeOnLostTouch);
    standin::jointsActorRemoved(*this, rigid);
    data_->world->removeRigidBody(rigid.body_);
    std::lock_guard<std::mutex> lock(data_->queryMutex);
    data_->removeQueryProxies(rigid);
}

void PxScene::resetFiltering(PxActor& actor) {
    if (actor.getType() != PxActorType::eRIGID_STATIC && actor.getType() != PxActorType::eRIGID_DYNAMIC) return;
    for (PxShape* s : static_cast<PxRigidActor&>(actor).shapes_) standin::filteringChanged(*s);
}

void PxScene::bodyMoved(PxRigidActor& actor) {
    if (actor.body_->getBroadphaseHandle()) data_->world->updateSingleAabb(actor.body_);
    std::lock_guard<std::mutex> lock(data_->queryMutex);
    data_->syncQueryProxies(actor);
}

void PxScene::shapesChanged(PxRigidActor& actor) {
    data_->dropActorPairs(&actor, false);
    data_->world->removeRigidBody(actor.body_);
    if (isKinematicActor(actor)) {
        data_->world->addRigidBody(actor.body_, btBroadphaseProxy::DefaultFilter | btBroadphaseProxy::KinematicFilter,
                                   btBroadphaseProxy::AllFilter);
    } else {
        data_->world->addRigidBody(actor.body_);
    }
    std::lock_guard<std::mutex> lock(data_->queryMutex);
    data_->removeQueryProxies(actor);
    data_->syncQueryProxies(actor);
}

PxU32 PxScene::getNbActors(PxActorTypeSelectionFlags types) const {
    PxU32 n = 0;
    for (PxActor* a : data_->actors) {
        if (types & (1u << a->getType())) ++n;
    }
    return n;
}
void PxScene::getSimulationStatistics(PxSimulationStatistics& stats) const {
    stats = PxSimulationStatistics();
    for (PxActor* a : data_->actors) {
        if (a->getType() == PxActorType::eRIGID_STATIC) ++stats.nbStaticBodies;
        if (a->getType() != PxActorType::eRIGID_DYNAMIC) continue;
        ++stats.nbDynamicBodies;
        if (!static_cast<const PxRigidDynamic*>(a)->isSleeping()) ++stats.nbActiveDynamicBodies;
    }
    for (size_t i = 0; i < data_->pairs.size(); ++i) {
        for (const standin::ShapePairState& state : data_->pairs[i].shapes) {
            if (!state.touching || state.trigger || state.suppressed || !state.shape0 || !state.shape1) continue;
            int a = state.shape0->getGeometryType();
            int b = state.shape1->getGeometryType();
            if (a < 0 || b < 0 || a >= PxGeometryType::eGEOMETRY_COUNT || b >= PxGeometryType::eGEOMETRY_COUNT)
                continue;
            if (a > b) std::swap(a, b);
            ++stats.nbDiscreteContactPairs[a][b];
        }
    }
}

PxU32 PxScene::getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 size, PxU32 start) const {
    PxU32 n = 0, seen = 0;
    for (PxActor* a : data_->actors) {
        if ((types & (1u << a->getType())) == 0) continue;
        if (seen++ < start) continue;
        if (n == size) break;
        buffer[n++] = a;
    }
    return n;
}

void PxScene::setGravity(const PxVec3& g) {
    data_->world->setGravity(btVector3(g.x, g.y, g.z));
    for (PxActor* a : data_->actors) {
        if (a->getType() == PxActorType::eRIGID_DYNAMIC && (a->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY)) {
            static_cast<PxRigidActor*>(a)->body_->setGravity(btVector3(0, 0, 0));
        }
    }
}
PxVec3 PxScene::getGravity() const {
    const btVector3 g = data_->world->getGravity();
    return PxVec3(g.x(), g.y(), g.z());
}
void PxScene::setFlag(PxSceneFlag::Enum flag, bool value) {
    if (value) {
        flags_ |= flag;
    } else {
        flags_ &= ~flag;
    }
    data_->world->getDispatchInfo().m_useContinuous = (flags_ & PxSceneFlag::eENABLE_CCD) != 0;
}
bool PxScene::setVisualizationParameter(PxVisualizationParameter::Enum p, float value) {
    if (p < 0 || p >= PxVisualizationParameter::eNUM_VALUES) return false;
    visualization_[p] = value;
    return true;
}
float PxScene::getVisualizationParameter(PxVisualizationParameter::Enum p) const {
    return (p >= 0 && p < PxVisualizationParameter::eNUM_VALUES) ? visualization_[p] : 0.0f;
}
void PxScene::setDominanceGroupPair(PxDominanceGroup g1, PxDominanceGroup g2, const PxDominanceGroupPair& pair) {
    if (g1 >= 32 || g2 >= 32 || g1 == g2 || pair.dominance0 > 1 || pair.dominance1 > 1) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "setDominanceGroupPair: invalid groups or factors");
        return;
    }
    dominance_[g1][g2][0] = pair.dominance0;
    dominance_[g1][g2][1] = pair.dominance1;
    dominance_[g2][g1][0] = pair.dominance1;
    dominance_[g2][g1][1] = pair.dominance0;
    data_->unequalDominance = false;
    for (const auto& row : dominance_) {
        for (const auto& factors : row) {
            if (factors[0] != factors[1]) data_->unequalDominance = true;
        }
    }
}
PxDominanceGroupPair PxScene::getDominanceGroupPair(PxDominanceGroup g1, PxDominanceGroup g2) const {
    if (g1 >= 32 || g2 >= 32) return PxDominanceGroupPair(1, 1);
    return PxDominanceGroupPair(dominance_[g1][g2][0], dominance_[g1][g2][1]);
}

void PxScene::simulate(float elapsedTime, void*, void*, PxU32, bool) {
    if (data_->outstanding) {
        standin::reportError(PxErrorCode::eINVALID_OPERATION, "PxScene::simulate: the last step was not fetched");
        return;
    }
    if (!(elapsedTime >= 0.0f) || !std::isfinite(elapsedTime)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::simulate: invalid time");
        return;
    }
    data_->outstanding = true;
    data_->stepTime = elapsedTime;
    if (elapsedTime <= 0.0f) return;
    data_->prepareBodiesFor(elapsedTime);
    standin::jointsBeforeStep(*this, elapsedTime);
    data_->world->stepSimulation(elapsedTime, 0, elapsedTime);
    standin::jointsAfterStep(*this);
    data_->collectReports();
    const PxVec3 g = getGravity();
    for (PxParticleBase* p : data_->particles) p->step(elapsedTime, g);
    ++timestamp_;
}

bool PxScene::checkResults(bool) const { return data_->outstanding; }

bool PxScene::fetchResults(bool, PxU32* errorState) {
    if (errorState) *errorState = 0;
    if (!data_->outstanding) return false;
    data_->outstanding = false;
    data_->syncAllQueryProxies();
    if (event_callback_) {
        for (standin::PendingContactReport& r : data_->contactReports) {
            event_callback_->onContact(r.header, r.pairs.data(), static_cast<PxU32>(r.pairs.size()));
        }
        if (!data_->triggerReports.empty()) {
            event_callback_->onTrigger(data_->triggerReports.data(), static_cast<PxU32>(data_->triggerReports.size()));
        }
    }
    data_->contactReports.clear();
    data_->triggerReports.clear();
    data_->streams.clear();
    return true;
}

namespace {
struct RayCollector : btDbvt::ICollide {
    const SceneData* data;
    PxVec3 origin, dir;
    float maxDistance;
    PxQueryFilterData filter;
    PxHitFlags hitFlags;
    bool any;
    bool found = false;
    PxRaycastHit best;
    btVector3 from, to;

    void Process(const btDbvtNode* leaf) override {
        const auto* q = static_cast<const standin::QueryProxy*>(leaf->data);
        if ((q->shape->flags_ & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0) return;
        if (q->isStatic ? (filter.flags & PxQueryFlag::eSTATIC) == 0 : (filter.flags & PxQueryFlag::eDYNAMIC) == 0) {
            return;
        }
        const PxFilterData& f = filter.data;
        if ((f.word0 | f.word1 | f.word2 | f.word3) != 0 &&
            ((f.word0 & q->filter.word0) | (f.word1 & q->filter.word1) | (f.word2 & q->filter.word2) |
             (f.word3 & q->filter.word3)) == 0) {
            return;
        }
        if (any && found) return;
        float t;
        PxVec3 n;
        if (!standin::raycastShape(q->geometry, q->pose, origin, dir, found ? best.distance : maxDistance, t, n))
            return;
        if (found && t >= best.distance) return;
        found = true;
        best.actor = q->actor;
        best.shape = q->shape;
        best.distance = t;
        best.position = origin + dir * t;
        best.normal = n;
        best.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE);
    }
    // Only a nearer hit matters now; any hit at all ends an any-hit query.
    float reach() const { return !found ? maxDistance : any ? -1.0f : best.distance; }
};
}  // namespace

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxRaycastCallback& hitCall,
                      PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback*,
                      const PxQueryCache*) const {
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!(distance >= 0.0f) || !origin.isFinite() || !unitDir.isFinite() || unitDir.magnitudeSquared() == 0.0f) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::raycast: invalid ray");
        return false;
    }
    RayCollector c;
    c.data = data_;
    c.origin = origin;
    c.dir = unitDir;
    c.maxDistance = std::min(distance, 1e18f);
    c.filter = filterData;
    c.hitFlags = hitFlags;
    c.any = (filterData.flags & PxQueryFlag::eANY_HIT) != 0;
    std::lock_guard<std::mutex> lock(data_->queryMutex);
    data_->prepareQueryTree();
    standin::walkRayTree(data_->queryTree, origin, unitDir, std::min(distance, 1e6f), data_->rayStack, c);
    if (!c.found) return false;
    hitCall.block = c.best;
    hitCall.hasBlock = true;
    return true;
}

}  // namespace physx

namespace physx {

namespace {
// The shape passes the query's static/dynamic flags and filter words, as for ray casts.
bool queryAccepts(const standin::QueryProxy& q, const PxQueryFilterData& filter) {
    if ((q.shape->flags_ & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0) return false;
    if (q.isStatic ? (filter.flags & PxQueryFlag::eSTATIC) == 0 : (filter.flags & PxQueryFlag::eDYNAMIC) == 0) {
        return false;
    }
    const PxFilterData& f = filter.data;
    return (f.word0 | f.word1 | f.word2 | f.word3) == 0 ||
           ((f.word0 & q.filter.word0) | (f.word1 & q.filter.word1) | (f.word2 & q.filter.word2) |
            (f.word3 & q.filter.word3)) != 0;
}

struct SphereCollector : btDbvt::ICollide {
    PxVec3 centre;
    float radius = 0.0f;
    PxQueryFilterData filter;
    bool any = false;
    PxOverlapCallback* out = nullptr;
    PxU32 found = 0;

    void Process(const btDbvtNode* leaf) override {
        if (any && found > 0) return;
        const auto* q = static_cast<const standin::QueryProxy*>(leaf->data);
        if (!queryAccepts(*q, filter) || !standin::sphereOverlapsShape(q->geometry, q->pose, centre, radius)) return;
        PxOverlapHit hit;
        hit.actor = q->actor;
        hit.shape = q->shape;
        if (out->maxNbTouches == 0) {
            if (!out->hasBlock) {
                out->block = hit;
                out->hasBlock = true;
            }
        } else if (out->nbTouches < out->maxNbTouches) {
            out->touches[out->nbTouches++] = hit;
        }
        ++found;
    }
};
}  // namespace

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback*) const {
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (geometry.getType() != PxGeometryType::eSPHERE) {
        standin::reportError(PxErrorCode::eINVALID_OPERATION, "PxScene::overlap: only sphere queries are supported");
        return false;
    }
    const float radius = static_cast<const PxSphereGeometry&>(geometry).radius;
    if (!(radius >= 0.0f) || !std::isfinite(radius) || !pose.p.isFinite() ||
        (hitCall.maxNbTouches > 0 && !hitCall.touches)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::overlap: invalid sphere or touch buffer");
        return false;
    }
    SphereCollector c;
    c.centre = pose.p;
    c.radius = radius;
    c.filter = filterData;
    c.any = (filterData.flags & PxQueryFlag::eANY_HIT) != 0;
    c.out = &hitCall;
    {
        std::lock_guard<std::mutex> lock(data_->queryMutex);
        data_->prepareQueryTree();
        if (!data_->queryTree.m_root) return false;
        const btDbvtVolume volume = btDbvtVolume::FromCR(btVector3(pose.p.x, pose.p.y, pose.p.z), radius);
        data_->queryTree.collideTV(data_->queryTree.m_root, volume, c);
    }
    const PxU32 kept = hitCall.maxNbTouches == 0 ? (hitCall.hasBlock ? 1u : 0u) : hitCall.nbTouches;
    if (c.found > kept && hitCall.maxNbTouches > 0) {
        const std::string message = "PxScene::overlap: " + std::to_string(c.found) + " touches overflow a buffer of " +
                                    std::to_string(hitCall.maxNbTouches);
        standin::reportError(PxErrorCode::eDEBUG_WARNING, message.c_str());
        return false;
    }
    return hitCall.hasAnyHits();
}

}  // namespace physx

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "SceneData.h"

using namespace physx;
using physx::standin::PairKey;
using physx::standin::PairRecord;
using physx::standin::PairTable;

namespace {
// Stand-ins for actors: only their addresses are keys; nothing is read through them.
alignas(16) char gActors[64][16];
const void* actorAt(size_t i) { return gActors[i]; }
// A pair's key as the scene makes it, the earlier actor first: here the lower index.
PairKey makeKey(const void* x, const void* y) { return x < y ? PairKey{x, y} : PairKey{y, x}; }

// Every record the reference map holds is in the table at the address it was
// made at, the table lists exactly those, and each knows its place in the list.
void expectSame(PairTable& table, const std::map<std::pair<const void*, const void*>, PairRecord*>& reference) {
    ASSERT_EQ(table.size(), reference.size());
    std::set<const PairRecord*> listed;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].listed_at, i);
        EXPECT_TRUE(table.holds(&table[i]));
        listed.insert(&table[i]);
    }
    for (const auto& [key, record] : reference) {
        EXPECT_EQ(table.find(PairKey{key.first, key.second}), record);
        EXPECT_EQ(listed.count(record), 1u);
        EXPECT_EQ(record->actor0, key.first);
        EXPECT_EQ(record->actor1, key.second);
    }
}
}  // namespace

// Random inserts, lookups and erasures, enough to grow the table several
// times and to wrap its probe runs, against an ordered map.
TEST(PairTableTest, AgreesWithAnOrderedMapOverRandomInsertsAndErasures) {
    std::mt19937 rng(7);
    PairTable table;
    std::map<std::pair<const void*, const void*>, PairRecord*> reference;
    for (int op = 0; op < 20000; ++op) {
        const size_t i = rng() % 64, j = rng() % 64;
        if (i == j) continue;
        const PairKey key = makeKey(actorAt(i), actorAt(j));
        const auto refKey = std::make_pair(key.a, key.b);
        const bool present = reference.count(refKey) != 0;
        // Inserts win early, so the table fills; later the two balance.
        if (rng() % 100 < (op < 5000 ? 70u : 45u)) {
            bool created = false;
            PairRecord& r = table.insert(key, created);
            EXPECT_EQ(created, !present);
            if (present) {
                EXPECT_EQ(&r, reference[refKey]);
            } else {
                reference[refKey] = &r;
            }
        } else if (present) {
            PairRecord* r = reference[refKey];
            table.erase(*r);
            reference.erase(refKey);
            EXPECT_FALSE(table.holds(r));
            EXPECT_EQ(r->actor0, nullptr);
            EXPECT_EQ(r->actor1, nullptr);
            EXPECT_EQ(table.find(key), nullptr);
        } else {
            EXPECT_EQ(table.find(key), nullptr);
        }
        if (op % 500 == 0) {
            SCOPED_TRACE(op);
            expectSame(table, reference);
        }
    }
    expectSame(table, reference);
    // Emptied completely and filled again, every key is found anew.
    while (table.size() > 0) table.erase(table[table.size() - 1]);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(table.find(makeKey(actorAt(i), actorAt((i + 1) % 64))), nullptr);
    bool created = false;
    PairRecord& again = table.insert(makeKey(actorAt(3), actorAt(5)), created);
    EXPECT_TRUE(created);
    EXPECT_EQ(again.actor0, makeKey(actorAt(3), actorAt(5)).a);
    EXPECT_TRUE(again.shapes.empty());
    EXPECT_EQ(table.find(makeKey(actorAt(5), actorAt(3))), &again);
}

// The index's copy of each verdict answers the broadphase as the record
// itself would, through inserts that grow the table, erasures that move
// slots back, and verdicts made again in later generations.
TEST(PairTableTest, IndexedVerdictsAnswerAsTheirRecordsDo) {
    std::mt19937 rng(11);
    PairTable table;
    std::map<std::pair<const void*, const void*>, PairRecord*> held;
    uint64_t generation = 1;
    auto expectAnswers = [&] {
        for (size_t i = 0; i < 64; ++i) {
            for (size_t j = i + 1; j < 64; ++j) {
                const PairKey key = makeKey(actorAt(i), actorAt(j));
                const auto it = held.find(std::make_pair(key.a, key.b));
                bool known = true;
                const bool collides = table.collidesNow(key, generation, known);
                if (it == held.end()) {
                    EXPECT_FALSE(known);
                    EXPECT_FALSE(collides);
                    continue;
                }
                const PairRecord& r = *it->second;
                EXPECT_EQ(known, r.filtered_in == generation) << i << "," << j;
                EXPECT_EQ(collides, r.filtered_in == generation && r.collides) << i << "," << j;
            }
        }
    };
    for (int op = 0; op < 6000; ++op) {
        const size_t i = rng() % 64, j = rng() % 64;
        if (i == j) continue;
        const PairKey key = makeKey(actorAt(i), actorAt(j));
        const auto refKey = std::make_pair(key.a, key.b);
        const unsigned what = rng() % 100;
        if (what < 55) {
            bool created = false;
            PairRecord& r = table.insert(key, created);
            held[refKey] = &r;
            // A verdict is made now and then, in this generation or the last.
            if (rng() % 2) {
                r.filtered_in = generation - rng() % 2;
                r.collides = rng() % 2 == 0;
                table.noteVerdict(r);
            }
        } else if (what < 85) {
            if (held.count(refKey)) {
                table.erase(*held[refKey]);
                held.erase(refKey);
            }
        } else if (what < 88) {
            ++generation;
        }
        if (op % 750 == 0) {
            SCOPED_TRACE(op);
            expectAnswers();
        }
    }
    expectAnswers();
}

// The scene orients a pair by the order its actors were made in, not by
// their addresses: two actors made into slots of one buffer, the first made
// in the higher slot or the lower, give the same key whichever is named first.
TEST(PairTableTest, APairsKeyNamesTheActorMadeFirstWhateverTheAddresses) {
    struct Case {
        const char* what;
        size_t firstSlot;
    };
    const Case cases[] = {{"first made at the higher address", 1}, {"first made at the lower address", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alignas(PxRigidStatic) unsigned char slots[2][sizeof(PxRigidStatic)];
        auto* first = new (slots[c.firstSlot]) PxRigidStatic(PxTransform(PxIdentity));
        auto* second = new (slots[1 - c.firstSlot]) PxRigidStatic(PxTransform(PxIdentity));
        for (const PairKey& key : {physx::standin::makeKey(first, second), physx::standin::makeKey(second, first)}) {
            EXPECT_EQ(key.a, first);
            EXPECT_EQ(key.b, second);
        }
        second->~PxRigidStatic();
        first->~PxRigidStatic();
    }
}

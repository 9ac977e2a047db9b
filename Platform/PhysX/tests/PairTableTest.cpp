#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "SceneData.h"

using namespace physx;
using physx::standin::makeKey;
using physx::standin::PairKey;
using physx::standin::PairRecord;
using physx::standin::PairTable;

namespace {
// Stand-ins for actors: only their addresses are keys; nothing is read through them.
alignas(16) char gActors[64][16];
const void* actorAt(size_t i) { return gActors[i]; }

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

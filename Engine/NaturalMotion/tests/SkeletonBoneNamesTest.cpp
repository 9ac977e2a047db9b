// The bone numbers of a character's skeleton: the place of each bone's name
// in the rig's fixed table, 0 for a name the table lacks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "NaturalMotion/MorphemeCharacterInstance.h"
#include "NaturalMotion/SkeletonBoneNames.h"

namespace {

// Names must be distinct because the lookup stops at the first match: a second copy would never
// have its own index returned.
TEST(SkeletonBoneNamesTest, TheTableHoldsSeventyOneDistinctRigNames) {
    std::set<std::string> distinct;
    for (const std::string& name : kSkeletonBoneNames) {
        EXPECT_TRUE(name.ends_with("__Skeleton")) << name;
        distinct.insert(name);
    }
    EXPECT_EQ(distinct.size(), 71u);
}

// One lookup, the number expected of it, and the reason shown when it fails.
struct BoneCase {
    const char* name;
    uint8_t number;
    const char* why;
};

// Covers both ends of the table and near misses. An expected 0 means "not found" in every row but
// the first, where it is the real index.
TEST(SkeletonBoneNamesTest, EachNameGetsItsPlaceInTheTable) {
    const BoneCase cases[] = {
        {"BASE__Skeleton", 0, "the first name"},
        {"BACKA__Skeleton", 1, "the second"},
        {"HEAD__Skeleton", 19, "in the middle of the spine's names"},
        {"LF_SC_TWIST_S__Skeleton", 27, "a shoulder twist bone"},
        {"RT_THUMB__Skeleton", 50, "the right thumb's root"},
        {"LF_FINGA1__Skeleton", 51, "the first of the second joints"},
        {"RT_THUMB2__Skeleton", 70, "the last name"},
        {"head__Skeleton", 0, "letter case counts"},
        {"HEAD", 0, "a whole name only, no prefix match"},
        {"HEAD__Skeleton ", 0, "a trailing space is another name"},
        {"", 0, "an empty name"},
    };
    for (const BoneCase& c : cases) EXPECT_EQ(skeletonBoneNumber(c.name), c.number) << c.name << ": " << c.why;
}

// "Prop_Gun" is not in the table and gives 0, the same number as the real base bone after it. The
// numbers follow the order in which the bones were set, not the table's.
TEST(SkeletonBoneNamesTest, ACharactersBonesAreNumberedInItsOwnOrder) {
    MorphemeCharacterInstance character;
    for (const char* name : {"RT_THUMB2__Skeleton", "NECK__Skeleton", "Prop_Gun", "BASE__Skeleton", "LF_W__Skeleton"})
        character.setBone(name, matrix_t());
    EXPECT_EQ(mapSkeletonBones(character), (std::vector<uint8_t>{70, 14, 0, 0, 33}));
    EXPECT_TRUE(mapSkeletonBones(MorphemeCharacterInstance()).empty());
}

// Sends the whole table through the list overload, so a repeated name or an index that did not fit
// in a byte would break the match.
TEST(SkeletonBoneNamesTest, EveryTableNameMapsBackToItsOwnIndex) {
    std::vector<std::string> names(std::begin(kSkeletonBoneNames), std::end(kSkeletonBoneNames));
    const std::vector<uint8_t> numbers = mapSkeletonBones(names);
    ASSERT_EQ(numbers.size(), names.size());
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i) << names[i];
}

}  // namespace

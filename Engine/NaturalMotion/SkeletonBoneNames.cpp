/*
 * Turns bone names into one-byte numbers by looking them up in a constant table. For a character,
 * the names are first gathered in its own bone order and handed to the overload for lists, which
 * looks them up one after another, so entry i of the result belongs to bone i. The functions keep
 * no state between calls and share nothing but the table.
 */
#include "NaturalMotion/SkeletonBoneNames.h"

#include "NaturalMotion/MorphemeCharacterInstance.h"

const std::string kSkeletonBoneNames[kSkeletonBoneNameCount] = {
    "BASE__Skeleton",      "BACKA__Skeleton",      "LF_H__Skeleton",          "RT_H__Skeleton",
    "SC_BASE__Skeleton",   "BACKB__Skeleton",      "LF_K__Skeleton",          "LF_SC_H__Skeleton",
    "RT_K__Skeleton",      "RT_SC_H__Skeleton",    "SC_BACKA__Skeleton",      "LF_A__Skeleton",
    "LF_C__Skeleton",      "LF_SC_K__Skeleton",    "NECK__Skeleton",          "RT_A__Skeleton",
    "RT_C__Skeleton",      "RT_SC_K__Skeleton",    "SC_BACKB__Skeleton",      "HEAD__Skeleton",
    "LF_S__Skeleton",      "LF_T__Skeleton",       "RT_S__Skeleton",          "RT_T__Skeleton",
    "SC_NECK__Skeleton",   "LF_E__Skeleton",       "LF_SC_S__Skeleton",       "LF_SC_TWIST_S__Skeleton",
    "RT_E__Skeleton",      "RT_SC_S__Skeleton",    "RT_SC_TWIST_S__Skeleton", "LF_E_TWIST__Skeleton",
    "LF_SC_E__Skeleton",   "LF_W__Skeleton",       "RT_E_TWIST__Skeleton",    "RT_SC_E__Skeleton",
    "RT_W__Skeleton",      "LF_FINGA__Skeleton",   "LF_FINGB__Skeleton",      "LF_FINGC__Skeleton",
    "LF_FINGD__Skeleton",  "LF_PROP__Skeleton",    "LF_SPECIAL__Skeleton",    "LF_THUMB__Skeleton",
    "RT_FINGA__Skeleton",  "RT_FINGB__Skeleton",   "RT_FINGC__Skeleton",      "RT_FINGD__Skeleton",
    "RT_PROP__Skeleton",   "RT_SPECIAL__Skeleton", "RT_THUMB__Skeleton",      "LF_FINGA1__Skeleton",
    "LF_FINGB1__Skeleton", "LF_FINGC1__Skeleton",  "LF_FINGD1__Skeleton",     "LF_THUMB1__Skeleton",
    "RT_FINGA1__Skeleton", "RT_FINGB1__Skeleton",  "RT_FINGC1__Skeleton",     "RT_FINGD1__Skeleton",
    "RT_THUMB1__Skeleton", "LF_FINGA2__Skeleton",  "LF_FINGB2__Skeleton",     "LF_FINGC2__Skeleton",
    "LF_FINGD2__Skeleton", "LF_THUMB2__Skeleton",  "RT_FINGA2__Skeleton",     "RT_FINGB2__Skeleton",
    "RT_FINGC2__Skeleton", "RT_FINGD2__Skeleton",  "RT_THUMB2__Skeleton",
};

// Scans from the front and stops at the first equal name, so a miss costs 71 string comparisons.
// The result alone does not tell a miss from the table's first name; a caller that must know has
// to compare the name itself.
uint8_t skeletonBoneNumber(const std::string& name) {
    for (size_t i = 0; i < kSkeletonBoneNameCount; ++i) {
        // The cast loses nothing while the table has at most 256 names; the highest index now is
        // 70.
        if (kSkeletonBoneNames[i] == name) return static_cast<uint8_t>(i);
    }
    return 0;
}

// The result is as long as the input: repeated names repeat their number, unknown ones still take
// a place, and an empty list gives an empty vector.
std::vector<uint8_t> mapSkeletonBones(const std::vector<std::string>& boneNames) {
    std::vector<uint8_t> numbers;
    numbers.reserve(boneNames.size());
    for (const std::string& name : boneNames) numbers.push_back(skeletonBoneNumber(name));
    return numbers;
}

std::vector<uint8_t> mapSkeletonBones(const MorphemeCharacterInstance& character) {
    std::vector<std::string> names;
    names.reserve(character.getBoneCount());
    for (size_t i = 0; i < character.getBoneCount(); ++i) names.push_back(character.getBoneName(i));
    return mapSkeletonBones(names);
}

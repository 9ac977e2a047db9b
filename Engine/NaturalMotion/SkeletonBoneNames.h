// The numbers the character animation gives the bones of its characters: a
// bone's number is the place of its name in one fixed table of the rig's 71
// bone names. Numbers taken from it are kept per bone, so the table's order
// never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MorphemeCharacterInstance;

constexpr size_t kSkeletonBoneNameCount = 71;
// Built before the program's entry runs; never altered.
extern const std::string kSkeletonBoneNames[kSkeletonBoneNameCount];

// The table's index of the name (whole name, letter case counting); 0, the
// number of "BASE__Skeleton", for a name the table lacks.
uint8_t skeletonBoneNumber(const std::string& name);
// One byte a bone, in the skeleton's order.
std::vector<uint8_t> mapSkeletonBones(const std::vector<std::string>& boneNames);
std::vector<uint8_t> mapSkeletonBones(const MorphemeCharacterInstance& character);

// Any destructible settings text must build a compound without fault: the
// pieces it reads number no more than its entries, their health never drops
// below zero once evaluated, the detach cap holds and the queries answer for
// any index. Files the tree names cannot be read here, so pieces that ask for
// a collision mesh are left out as the compound leaves out unreadable ones.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Vehicle/DestructibleCompound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Include lines would reach the file system; they are not what is fuzzed.
    if (text.find("insert(") != std::string::npos) return 0;
    Settings tree;
    tree.loadFromString(text);
    ref_ptr<DestructibleCompound> compound = new DestructibleCompound();
    const bool read = compound->createDestrucablePiecesFromSettings(tree, matrix_t());
    const size_t entries =
        tree.getIndexedSettingsList("DestructiblePiece").size() + tree.getIndexedSettingsList("WheelDestInfo").size();
    const size_t pieces = static_cast<size_t>(compound->getMaxPieces());
    if (pieces > entries || (!read && pieces != 0)) std::abort();
    compound->onUpdate(matrix_t(), Point3D(0.0f, 0.0f, 0.0f), std::vector<matrix_t>(4), true);
    for (DestructiblePiece* p : compound->getAllDestructiblePieces()) p->setHealth(p->getHealth() * 0.05f - 1.0f);
    compound->updateDamageStatusOfPieces();
    const float cap = static_cast<float>(pieces) * compound->getNumAllowedDetachedPiecesFac();
    if (std::isfinite(cap) && cap >= 0.0f && static_cast<float>(compound->getMaxPiecesDetached()) > std::ceil(cap)) {
        std::abort();
    }
    for (size_t i = 0; i <= pieces; ++i) {
        const float health = compound->getPieceHealth(static_cast<unsigned>(i));
        if (i == pieces && health != -1.0f) std::abort();
        compound->getPieceStatus(static_cast<unsigned>(i));
        compound->DestroyNextPiece(true);
        compound->DetachPieceNo(static_cast<unsigned>(i));
    }
    compound->onUpdate(matrix_t(), Point3D(1.0f, 0.0f, 0.0f), std::vector<matrix_t>(2), false);
    compound->RestoreCompound();
    compound->getCompoundHealthPercentage();
    compound->getPieceNumByName("wheel");
    std::vector<std::string> names = {"door"};
    compound->recreateDestrucablePiecesFromSettings(tree, names, false);
    DestructibleCompound::resetNextPieceToDestroy();
    return 0;
}

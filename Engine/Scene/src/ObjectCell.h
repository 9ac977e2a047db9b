// One cell of a CellObjectScene's grid: the cell's objects in three lists and
// every call made to them on the scene's behalf. The cell does not own its
// objects; the scene decides when a cell is entered, left, updated or cleared.
#pragma once

#include <vector>

#include "Kernel/Point2D.h"
#include "Scene/CellObject.h"

class AssetInstanceScene;

struct ObjectCell {
    // Appends to the pending list; calls nothing on the object.
    void addObject(CellObject* object);
    // Enters the pending objects (those appended meanwhile too) and sorts each
    // by its needPerFrameUpdate answer; the pending list's storage is released.
    void enterPending(AssetInstanceScene* scene, const Point2D& viewerPos);
    // Enters the objects entered before again, then the pending ones.
    void enterAll(AssetInstanceScene* scene, const Point2D& viewerPos);
    // Enters the pending objects, then updates the per-frame ones.
    void update(AssetInstanceScene* scene, const Point2D& viewerPos);
    // Leaves every entered object; they stay listed for the next enterAll.
    void leaveAll(AssetInstanceScene* scene, const Point2D& viewerPos);
    // Takes every occurrence out; entered ones are left at (0, 0). A removal
    // asked by an object's callback during one of this cell's passes is made
    // when the pass ends, so the pass never loses its place.
    bool removeObject(AssetInstanceScene* scene, CellObject* object);
    // Drops every object without a call; the lists keep their storage.
    void clear();
    // Appends per-frame, then passive, then pending objects to out.
    void collectObjects(std::vector<CellObject*>& out) const;

    std::vector<CellObject*> per_frame_objects_;
    std::vector<CellObject*> passive_objects_;
    std::vector<CellObject*> pending_objects_;

private:
    struct DeferredRemoval {
        AssetInstanceScene* scene;
        CellObject* object;
    };
    // Counts the cell's passes under way and applies the removals they deferred.
    class PassScope {
    public:
        explicit PassScope(ObjectCell& cell) : cell_(cell) { ++cell_.passes_; }
        ~PassScope();
        PassScope(const PassScope&) = delete;
        PassScope& operator=(const PassScope&) = delete;

    private:
        ObjectCell& cell_;
    };
    bool removeNow(AssetInstanceScene* scene, CellObject* object);
    bool isListed(const CellObject* object) const;
    static void enterEach(std::vector<CellObject*>& list, AssetInstanceScene* scene, const Point2D& viewerPos);
    static void leaveEach(std::vector<CellObject*>& list, AssetInstanceScene* scene, const Point2D& viewerPos);

    int passes_ = 0;
    std::vector<DeferredRemoval> deferred_;
};

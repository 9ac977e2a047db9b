/*
 * Makes the enter, leave and update calls to the objects of one grid cell and keeps its lists
 * usable while those callbacks change them. An added object waits in the pending list until a pass
 * enters it, then moves to the per-frame or the passive list. Passes hold a PassScope; a removal
 * requested meanwhile is stored and carried out when the outermost scope ends. The loops go by
 * index and test the size again after a call, since a callback may append objects or clear the
 * cell.
 */
#include "Scene/ObjectCell.h"

#include <algorithm>

ObjectCell::PassScope::~PassScope() {
    if (--cell_.passes_ > 0) return;
    // removeNow opens a scope of its own, whose end comes back here. Swapping the list out first
    // leaves that nested end only the removals asked for meanwhile, and keeps the vector this loop
    // walks from changing.
    std::vector<DeferredRemoval> removals;
    removals.swap(cell_.deferred_);
    for (const DeferredRemoval& removal : removals) cell_.removeNow(removal.scene, removal.object);
}

void ObjectCell::addObject(CellObject* object) { pending_objects_.push_back(object); }

void ObjectCell::enterPending(AssetInstanceScene* scene, const Point2D& viewerPos) {
    if (pending_objects_.empty()) return;
    PassScope pass(*this);
    // The length is read again after each object: a callback may append to this list.
    for (size_t i = 0; i < pending_objects_.size(); ++i) {
        pending_objects_[i]->cellEnter(scene, viewerPos);
        if (i >= pending_objects_.size()) break;  // a callback cleared the cell
        CellObject* object = pending_objects_[i];
        if (object->needPerFrameUpdate())
            per_frame_objects_.push_back(object);
        else
            passive_objects_.push_back(object);
    }
    std::vector<CellObject*>().swap(pending_objects_);
}

void ObjectCell::enterEach(std::vector<CellObject*>& list, AssetInstanceScene* scene, const Point2D& viewerPos) {
    const size_t count = list.size();
    for (size_t i = 0; i < count && i < list.size(); ++i) list[i]->cellEnter(scene, viewerPos);
}

void ObjectCell::leaveEach(std::vector<CellObject*>& list, AssetInstanceScene* scene, const Point2D& viewerPos) {
    const size_t count = list.size();
    for (size_t i = 0; i < count && i < list.size(); ++i) list[i]->cellLeave(scene, viewerPos);
}

void ObjectCell::enterAll(AssetInstanceScene* scene, const Point2D& viewerPos) {
    PassScope pass(*this);
    enterEach(per_frame_objects_, scene, viewerPos);
    enterEach(passive_objects_, scene, viewerPos);
    // Pending objects come last: entered earlier, they would already stand in the two lists above
    // and be entered twice.
    enterPending(scene, viewerPos);
}

void ObjectCell::update(AssetInstanceScene* scene, const Point2D& viewerPos) {
    PassScope pass(*this);
    enterPending(scene, viewerPos);
    // Counted after the pending objects were sorted in, so a new per-frame object gets its first
    // update in the same call.
    const size_t count = per_frame_objects_.size();
    for (size_t i = 0; i < count && i < per_frame_objects_.size(); ++i) per_frame_objects_[i]->updateInCell(viewerPos);
}

void ObjectCell::leaveAll(AssetInstanceScene* scene, const Point2D& viewerPos) {
    PassScope pass(*this);
    leaveEach(per_frame_objects_, scene, viewerPos);
    leaveEach(passive_objects_, scene, viewerPos);
}

bool ObjectCell::isListed(const CellObject* object) const {
    for (const auto* list : {&per_frame_objects_, &passive_objects_, &pending_objects_}) {
        if (std::find(list->begin(), list->end(), object) != list->end()) return true;
    }
    return false;
}

bool ObjectCell::removeObject(AssetInstanceScene* scene, CellObject* object) {
    if (passes_ == 0) return removeNow(scene, object);
    const bool listed = isListed(object);
    // An object may be stored twice in one pass; the second removeNow finds nothing and makes no
    // call.
    if (listed) deferred_.push_back(DeferredRemoval{scene, object});
    return listed;
}

bool ObjectCell::removeNow(AssetInstanceScene* scene, CellObject* object) {
    // Removals that the leave callbacks ask for wait until this one is done.
    PassScope pass(*this);
    bool found = false;
    const Point2D origin(0.0f, 0.0f);
    for (auto* list : {&per_frame_objects_, &passive_objects_}) {
        for (size_t i = 0; i < list->size();) {
            if ((*list)[i] != object) {
                ++i;
                continue;
            }
            // The leave call comes before the erase, and i stays put afterwards so that a second
            // entry of the same object is caught too. If the callback clears the cell, the size
            // test skips the erase.
            object->cellLeave(scene, origin);
            if (i < list->size()) list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
            found = true;
        }
    }
    const size_t before = pending_objects_.size();
    // Objects still pending were not entered, so they go without a cellLeave.
    pending_objects_.erase(std::remove(pending_objects_.begin(), pending_objects_.end(), object),
                           pending_objects_.end());
    return found || pending_objects_.size() != before;
}

void ObjectCell::clear() {
    per_frame_objects_.clear();
    passive_objects_.clear();
    pending_objects_.clear();
    // passes_ is left as it is, because scopes still open count it down themselves.
    deferred_.clear();
}

void ObjectCell::collectObjects(std::vector<CellObject*>& out) const {
    out.insert(out.end(), per_frame_objects_.begin(), per_frame_objects_.end());
    out.insert(out.end(), passive_objects_.begin(), passive_objects_.end());
    out.insert(out.end(), pending_objects_.begin(), pending_objects_.end());
}

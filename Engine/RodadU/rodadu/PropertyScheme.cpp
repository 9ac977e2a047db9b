/*
 * Finds the scheme whose looks stand in for widgets without their own, and writes a scheme to XML.
 * For writing, save wraps the scheme in a SchemeBody, which lists the entries to the archive under
 * the element Scheme.
 */
#include "rodadu/PropertyScheme.h"

#include "rodadu/WindowManager.h"
#include "rodadu/core/StandardException.h"
#include "rodadu/core/XMLArchive.h"

namespace Rodad {
namespace {

const char kPropertySchemeUnit[] = "Engine/GUI/RodadU/libs/rodadu/PropertyScheme";

// Holds a reference, so it must not outlive the scheme; save keeps it on the stack. Its serialize
// accepts just the output archive, so it cannot read a scheme back.
struct SchemeBody {
    PropertyScheme& scheme;
    void serialize(Core::XMLOutputArchive& ar) {
        ar.value("buttonDesc", scheme.buttonDesc_);
        ar.value("panelDesc", scheme.panelDesc_);
        ar.value("editFieldDesc", scheme.editFieldDesc_);
        ar.value("scrollBarDesc", scheme.scrollBarDesc_);
        ar.value("listBoxDesc", scheme.listBoxDesc_);
        ar.value("listControlDesc", scheme.listControlDesc_);
        ar.value("progressBarDesc", scheme.progressBarDesc_);
        ar.value("checkBoxDesc", scheme.checkBoxDesc_);
        ar.value("sliderDesc", scheme.sliderDesc_);
        ar.value("frameWindowDesc", scheme.frameWindowDesc_);
        ar.value("staticTextDesc", scheme.staticTextDesc_);
        ar.value("comboBoxDesc", scheme.comboBoxDesc_);
        ar.value("staticImageDesc", scheme.staticImageDesc_);
        ar.value("animatedImageDesc", scheme.animatedImageDesc_);
    }
};

}  // namespace

PropertyScheme& schemeForDefaults() {
    WindowManager* manager = WindowManager::getInstance();
    // No manager and a manager without a scheme both end as null, so one assertion covers them
    // before the dereference.
    PropertyScheme* scheme = manager ? manager->propertyScheme() : nullptr;
    RODAD_ASSERT_IN(kPropertySchemeUnit, scheme != 0);
    return *scheme;
}

bool PropertyScheme::save(const std::string& file) {
    Core::XMLOutputArchive archive(file);
    SchemeBody body{*this};
    archive.value("Scheme", body);
    return archive.save();
}

}  // namespace Rodad

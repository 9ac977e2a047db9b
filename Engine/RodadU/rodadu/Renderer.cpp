/*
 * Keeps the one live GUI renderer and a table of makers by kind. A backend registers a maker;
 * createGuiRenderer looks it up, runs it and stores the result as the owned instance, while a
 * failure is logged and answered with false.
 */
#include "rodadu/Renderer.h"

#include <map>

#include "Kernel/Log.h"

namespace Rodad {
namespace {

// Built on the first call, so a registration made during static initialisation finds the table
// ready.
std::map<int32_t, Renderer::Maker>& makers() {
    static std::map<int32_t, Renderer::Maker> table;
    return table;
}

}  // namespace

std::unique_ptr<Renderer> Renderer::instance_;
int32_t Renderer::mRendererKind = Renderer::NONE;

Renderer* Renderer::getInstance() {
    if (!instance_) LOG_ERROR(Log::NO_NAME, "HR: NOT_NULL(mRenderer)");
    return instance_.get();
}

// A second maker for the same kind replaces the first.
void Renderer::registerKind(int32_t kind, Maker maker) { makers()[kind] = std::move(maker); }

void Renderer::unregisterKind(int32_t kind) { makers().erase(kind); }

bool createGuiRenderer(int32_t kind) {
    auto found = makers().find(kind);
    if (found == makers().end()) {
        LOG_ERROR(Log::NO_NAME, "HR: NOT_NULL(mRenderer): no GUI renderer of kind " + std::to_string(kind) +
                                    (Renderer::instance_ ? "; the current one stays" : ""));
        return false;
    }
    // Made before the old one goes, so a maker that returns null leaves the working renderer and
    // its kind untouched.
    Renderer* made = found->second();
    if (!made) {
        LOG_ERROR(Log::NO_NAME,
                  "HR: NOT_NULL(mRenderer): the GUI renderer of kind " + std::to_string(kind) + " could not be made");
        return false;
    }
    if (Renderer::instance_) LOG_ERROR(Log::NO_NAME, "HR: IS_NULL(mRenderer)");
    Renderer::instance_.reset(made);
    Renderer::mRendererKind = kind;
    return true;
}

void destroyGuiRenderer() {
    if (!Renderer::instance_) LOG_ERROR(Log::NO_NAME, "HR: NOT_NULL(mRenderer)");
    Renderer::instance_.reset();
}

}  // namespace Rodad

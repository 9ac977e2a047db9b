/*
 * Registers the entity type and answers each open request by keeping the name, logging a warning
 * and returning false.
 */
#include "Korvane/VideoPlayerEntity.h"

#include "Kernel/Log.h"
#include "Scene/EntityFactory.h"

ENTITY_FACTORY_REGISTER(VideoPlayerEntity)

bool VideoPlayerEntity::openFile(const std::string& file) {
    file_requested_ = true;
    file_name_ = file;
    LOG_WARNING(Log::NO_NAME, "no movie player exists in this build; the video " + file + " does not play");
    return false;
}

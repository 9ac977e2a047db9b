/*
 * Supplies empty default hooks, so a job overrides only what it needs.
 */
#include "Graphics/gfx/SceneRenderJob.h"

SceneRenderJob::SceneRenderJob() = default;

SceneRenderJob::~SceneRenderJob() = default;

void SceneRenderJob::prepare(AbstractRenderer*) {}

void SceneRenderJob::execute(AbstractRenderer*) {}

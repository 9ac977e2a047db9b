#pragma once

#include <cstdint>

// Process-wide counters of created and removed buffers and textures and of
// the memory they use. Buffers and textures change them from any thread, so
// every change goes through addRendererStat.
struct RendererMemoryStats {
    volatile int32_t created_vb_ = 0;
    volatile int32_t created_ib_ = 0;
    volatile int32_t created_tex_ = 0;
    volatile int32_t removed_vb_ = 0;
    volatile int32_t removed_ib_ = 0;
    volatile int32_t removed_tex_ = 0;
    volatile int32_t used_tex_vmem_ = 0;
    volatile int32_t used_tex_vmem_rt_ = 0;
    volatile int32_t num_rt_tex_ = 0;
    volatile int32_t used_vb_vmem_ = 0;
    volatile int32_t used_ib_vmem_ = 0;
    volatile int32_t used_ib_vb_sysmem_ = 0;
};

void addRendererStat(volatile int32_t& counter, int32_t delta);

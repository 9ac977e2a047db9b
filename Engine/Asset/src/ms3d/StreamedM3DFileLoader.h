// Carries one mesh load through the memory manager's one-shot stages: the
// file's bytes on the IO thread, the reader's buffers on the render-context
// thread, the parse on the stream thread and the buffers' finish on the
// render-context thread again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Kernel/OneShotLoader.h"
#include "Kernel/ThreadEvent.h"
#include "Kernel/ref_ptr.h"

#include "Asset/ms3d/M3DFile.h"
#include "Asset/ms3d/M3DFileInfoContent.h"

class StreamedM3DFileLoader : public OneShotLoader {
public:
    StreamedM3DFileLoader(const std::string& path, const std::string& textureFolder, const std::string& defaultMaterial,
                          uint32_t stampLow, uint32_t stampHigh, float scale, M3DLoadingFlags flags);

    ref_ptr<M3DFileInfoContent> readFileInfo();

    void streamedIOLoading() override;
    void contextLocking() override;
    void streamedFilling() override;
    void contextUnlocking() override;

    void releaseFile();
    M3DFile* getFile() const { return file_.get(); }
    ref_ptr<M3DFileInfoContent> getFileInfo() const { return summary_; }
    bool hasFailed() const { return failed_.load(std::memory_order_acquire); }
    M3DLoadingFlags getFlags() const { return flags_; }
    float getScale() const { return scale_; }
    const std::string& getPath() const { return path_; }
    const std::string& getTextureFolder() const { return texture_folder_; }
    const std::string& getDefaultMaterial() const { return default_material_; }
    uint32_t getDataSize() const { return data_size_; }

    // Signalled at the end of every stage, so an owner waiting for the load
    // to finish sleeps on it instead of polling.
    void resetStageEvent() { stage_event_.reset(); }
    bool waitForStage(uint32_t milliseconds) { return stage_event_.wait(milliseconds); }

protected:
    ~StreamedM3DFileLoader() override;

private:
    void freeData();

    std::string path_;
    std::string texture_folder_;
    std::string default_material_;
    uint32_t stamp_low_;
    uint32_t stamp_high_;
    float scale_;
    std::unique_ptr<uint8_t[]> data_;
    uint32_t data_size_ = 0;
    std::unique_ptr<M3DFile> file_;
    ref_ptr<M3DFileInfoContent> summary_;
    // Read by the owner while a stage may be setting it.
    std::atomic<bool> failed_{false};
    M3DLoadingFlags flags_;
    ThreadEvent stage_event_{"StreamedM3DFileLoader stage"};
};

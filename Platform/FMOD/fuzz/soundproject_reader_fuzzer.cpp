// Feeds arbitrary bytes as a ".soundproject" to the event system, with a small
// valid bank beside it: a project is loaded whole or refused, and a refused or
// released project gives back all the memory it took.
#include <fmod_event.hpp>
#include <platform_fmod/SoundBank.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// One open file: a view of bytes it doesn't own and the read position. The position never passes
// size, so size - at can't wrap below zero.
struct Served {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// The current fuzz input, borrowed for one run and set before the project is loaded.
const uint8_t* g_project = nullptr;
size_t g_project_size = 0;

// Built once and kept for the whole process, so open files can point into it. Both sounds use the
// same 800 samples: 0.1 s at 8000 Hz for "tone" and 0.05 s at 16000 Hz for "beep".
const std::vector<uint8_t>& bank() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<float> tone(800);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.1f * static_cast<float>(i));
        platform::fmod::SoundBankBuilder builder;
        builder.add("tone", platform::fmod::encodeWav(tone, 1, 8000));
        builder.add("beep", platform::fmod::encodeWav(tone, 1, 16000));
        return builder.build();
    }();
    return bytes;
}

// Picks the content by the name's ending alone. The length is tested first because size() - 13
// would wrap for a shorter name. The new Served belongs to the handle until close deletes it.
FMOD_RESULT F_CALLBACK open(const char* name, int, unsigned int* size, void** handle, void**) {
    const std::string path = name;
    Served* served = nullptr;
    if (path.size() > 13 && path.compare(path.size() - 13, 13, ".soundproject") == 0) {
        served = new Served{g_project, g_project_size, 0};
    } else if (path.size() > 10 && path.compare(path.size() - 10, 10, ".soundbank") == 0) {
        served = new Served{bank().data(), bank().size(), 0};
    } else {
        return FMOD_ERR_FILE_NOTFOUND;
    }
    *size = static_cast<unsigned int>(served->size);
    *handle = served;
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK close(void* handle, void*) {
    delete static_cast<Served*>(handle);
    return FMOD_OK;
}

// A short read still delivers what is left: asked for 10 bytes with 4 remaining, it copies 4,
// reports 4 and returns FMOD_ERR_FILE_EOF.
FMOD_RESULT F_CALLBACK read(void* handle, void* buffer, unsigned int size, unsigned int* got, void*) {
    Served& s = *static_cast<Served*>(handle);
    const size_t n = std::min<size_t>(size, s.size - s.at);
    if (n) std::memcpy(buffer, s.data + s.at, n);
    s.at += n;
    *got = static_cast<unsigned int>(n);
    return n < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT F_CALLBACK seek(void* handle, unsigned int pos, void*) {
    Served& s = *static_cast<Served*>(handle);
    // A position equal to the size is allowed; the next read then gives 0 bytes and end of file.
    if (pos > s.size) return FMOD_ERR_FILE_BAD;
    s.at = pos;
    return FMOD_OK;
}

// Created on first use and reused by every run, with the file callbacks installed before anything
// is loaded.
FMOD::EventSystem* events() {
    static FMOD::EventSystem* system = [] {
        FMOD::EventSystem* created = nullptr;
        FMOD_EventSystem_Create(&created);
        created->init(16, FMOD_INIT_NORMAL, nullptr);
        FMOD::System* low = nullptr;
        created->getSystemObject(&low);
        low->setFileSystem(open, close, read, seek, nullptr, nullptr, 2048);
        return created;
    }();
    return system;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_project = data;
    g_project_size = size;
    int before = 0;
    // Called before the first measurement so that the system's own one-time memory isn't counted
    // against the project.
    events();
    FMOD_Memory_GetStats(&before, nullptr);
    FMOD::EventProject* project = nullptr;
    if (events()->load("fuzz.fev", nullptr, &project) == FMOD_OK) {
        FMOD::Event* event = nullptr;
        FMOD::EventGroup* group = nullptr;
        int groups = 0;
        project->getNumGroups(&groups);
        if (groups > 0 && project->getGroupByIndex(0, false, &group) == FMOD_OK) {
            if (group->getEventByIndex(0, FMOD_EVENT_DEFAULT, &event) == FMOD_OK) {
                event->start();
                events()->update();
            }
        }
        // The event was started but never stopped, so release must also give back the memory of an
        // event in use.
        project->release();
    } else if (project) {
        // A refused load must leave the project pointer null.
        std::abort();
    }
    int after = 0;
    FMOD_Memory_GetStats(&after, nullptr);
    if (after != before) std::abort();
    return 0;
}

// The low-level sound library as the engine calls it: result codes, memory
// pool statistics, file callbacks, the system object with its sounds, channels,
// and the channel groups of the event categories. Mixing and output live in the event system's
// mixer (see fmod_event.hpp); a System belongs to one EventSystem.
#pragma once

#include <cstdint>

#define F_CALLBACK
#define F_API

enum FMOD_RESULT {
    FMOD_OK = 0,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_EOF = 21,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INITIALIZED = 30,
    FMOD_ERR_UNINITIALIZED = 31,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NOTREADY = 53,
    FMOD_ERR_OUTPUT_INIT = 63,
    FMOD_ERR_PLUGIN = 66,
    FMOD_ERR_UNSUPPORTED = 77,
    FMOD_ERR_EVENT_FAILED = 83,
    FMOD_ERR_EVENT_INFOONLY = 84,
    FMOD_ERR_EVENT_INTERNAL = 85,
    FMOD_ERR_EVENT_NOTFOUND = 87,
    FMOD_ERR_EVENT_ALREADY_LOADED = 92,
};

typedef unsigned int FMOD_INITFLAGS;
#define FMOD_INIT_NORMAL 0x00000000u
#define FMOD_INIT_STREAM_FROM_UPDATE 0x00000001u
#define FMOD_INIT_3D_RIGHTHANDED 0x00000002u

typedef unsigned int FMOD_MODE;
#define FMOD_DEFAULT 0x00000000u
#define FMOD_LOOP_OFF 0x00000001u
#define FMOD_LOOP_NORMAL 0x00000002u
#define FMOD_2D 0x00000008u
#define FMOD_3D 0x00000010u
#define FMOD_HARDWARE 0x00000020u  // accepted; mixing is always in software
#define FMOD_SOFTWARE 0x00000040u
#define FMOD_CREATESTREAM 0x00000080u
#define FMOD_CREATECOMPRESSEDSAMPLE 0x00000200u  // accepted; sounds are always decoded
#define FMOD_OPENMEMORY 0x00000800u
#define FMOD_NONBLOCKING 0x00010000u

typedef unsigned int FMOD_TIMEUNIT;
#define FMOD_TIMEUNIT_MS 0x00000001u
#define FMOD_TIMEUNIT_PCM 0x00000002u
#define FMOD_TIMEUNIT_PCMBYTES 0x00000004u
#define FMOD_TIMEUNIT_RAWBYTES 0x00000008u

typedef unsigned int FMOD_MEMORY_TYPE;
#define FMOD_MEMORY_ALL 0xFFFFFFFFu

typedef unsigned int FMOD_DEBUGLEVEL;

enum FMOD_CHANNELINDEX { FMOD_CHANNEL_FREE = -1, FMOD_CHANNEL_REUSE = -2 };

enum FMOD_OPENSTATE {
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING,
    FMOD_OPENSTATE_ERROR,
    FMOD_OPENSTATE_PLAYING = 6,  // open, and a channel or an event plays it now
};

enum FMOD_DSP_TYPE {
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER,
    FMOD_DSP_TYPE_OSCILLATOR,
    FMOD_DSP_TYPE_LOWPASS,
    FMOD_DSP_TYPE_ITLOWPASS,
    FMOD_DSP_TYPE_HIGHPASS,
    FMOD_DSP_TYPE_ECHO,
    FMOD_DSP_TYPE_FLANGE,
    FMOD_DSP_TYPE_DISTORTION,
    FMOD_DSP_TYPE_NORMALIZE,
    FMOD_DSP_TYPE_PARAMEQ,
    FMOD_DSP_TYPE_PITCHSHIFT,
    FMOD_DSP_TYPE_CHORUS,
    FMOD_DSP_TYPE_VSTPLUGIN,
    FMOD_DSP_TYPE_WINAMPPLUGIN,
    FMOD_DSP_TYPE_ITECHO,
    FMOD_DSP_TYPE_COMPRESSOR,
    FMOD_DSP_TYPE_SFXREVERB,
    FMOD_DSP_TYPE_LOWPASS_SIMPLE,
    FMOD_DSP_TYPE_DELAY,
    FMOD_DSP_TYPE_TREMOLO,
    FMOD_DSP_TYPE_LADSPAPLUGIN,
    FMOD_DSP_TYPE_HIGHPASS_SIMPLE,
};
// Parameters of the three units the stand-in runs.
enum { FMOD_DSP_LOWPASS_CUTOFF = 0, FMOD_DSP_LOWPASS_RESONANCE = 1 };
enum { FMOD_DSP_LOWPASS_SIMPLE_CUTOFF = 0 };
enum { FMOD_DSP_DISTORTION_LEVEL = 0 };

struct FMOD_VECTOR {
    float x;
    float y;
    float z;
};

typedef FMOD_RESULT(F_CALLBACK* FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize,
                                                        void** handle, void** userdata);
typedef FMOD_RESULT(F_CALLBACK* FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT(F_CALLBACK* FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes,
                                                        unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT(F_CALLBACK* FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
typedef FMOD_RESULT(F_CALLBACK* FMOD_FILE_ASYNCREADCALLBACK)(void* info, void* userdata);
typedef FMOD_RESULT(F_CALLBACK* FMOD_FILE_ASYNCCANCELCALLBACK)(void* handle, void* userdata);

typedef void*(F_CALLBACK* FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
typedef void*(F_CALLBACK* FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type,
                                                       const char* source);
typedef void(F_CALLBACK* FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type, const char* source);

// Only the fields the stand-in honours are named; the rest keep the record's size.
struct FMOD_ADVANCEDSETTINGS {
    int cbsize;
    int maxMPEGcodecs;
    int maxADPCMcodecs;
    int maxXMAcodecs;
    int maxCELTcodecs;
    int maxVORBIScodecs;
    int maxAT9Codecs;
    int maxPCMcodecs;
    int ASIONumChannels;
    char** ASIOChannelList;
    void* ASIOSpeakerList;
    int max3DReverbDSPs;
    float HRTFMinAngle;
    float HRTFMaxAngle;
    float HRTFFreq;
    float vol0virtualvol;
    int eventqueuesize;
    unsigned int defaultDecodeBufferSize;
    char* debugLogFilename;
    unsigned short profileport;
    unsigned int geometryMaxFadeTime;
    unsigned int maxSpectrumWaveDataBuffers;
    unsigned int musicSystemCacheDelay;
    float distanceFilterCenterFreq;
    unsigned int stackSizeStream;
    unsigned int stackSizeNonBlocking;
    unsigned int stackSizeMixer;
};

// Extra information for createSound; only the size fields are read.
struct FMOD_CREATESOUNDEXINFO {
    int cbsize;
    unsigned int length;
    unsigned int fileoffset;
    int numchannels;
    int defaultfrequency;
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;
};

FMOD_RESULT F_API FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                         FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                                         FMOD_MEMORY_TYPE memtypeflags = FMOD_MEMORY_ALL);
// Bytes in use now and the most ever in use, counted against the pool.
FMOD_RESULT F_API FMOD_Memory_GetStats(int* currentalloced, int* maxalloced, bool blocking = true);
FMOD_RESULT F_API FMOD_Debug_SetLevel(FMOD_DEBUGLEVEL level);

namespace FMOD {
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;

// Handles: the engine keeps only pointers, the stand-in owns the objects.
class System {
public:
    FMOD_RESULT setAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings);
    FMOD_RESULT getAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings);
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT getSoftwareChannels(int* numsoftwarechannels);
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                              FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                              FMOD_FILE_ASYNCREADCALLBACK userasyncread, FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel,
                              int blockalign);
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
    FMOD_RESULT getStreamBufferSize(unsigned int* filebuffersize, FMOD_TIMEUNIT* filebuffersizetype);
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    // Names ending in ".fsb" read the stem's ".soundbank": each named sound is a sub-sound.
    // With FMOD_NONBLOCKING the file is read and decoded on the loader thread: the sound is
    // FMOD_OPENSTATE_LOADING until then, and its sub-sounds and playSound answer FMOD_ERR_NOTREADY.
    FMOD_RESULT createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    // Low-pass (cutoff 10 to 22000 Hz, resonance 1 to 10), simple low-pass (cutoff 10 to 22000 Hz) and
    // distortion (level 0 to 1); any other type answers FMOD_ERR_UNSUPPORTED.
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    // Plug-ins are never loaded by this build: always FMOD_ERR_PLUGIN.
    FMOD_RESULT loadPlugin(const char* filename, unsigned int* handle, unsigned int priority = 0);
    FMOD_RESULT getVersion(unsigned int* version);
    // Mixing is in software: no hardware channels.
    FMOD_RESULT getHardwareChannels(int* num2d, int* num3d, int* total);
    FMOD_RESULT getChannelsPlaying(int* channels);
    // The sample frames the event system has mixed since it began, in two 32-bit halves: a voice started now is
    // heard from this point of the mix on.
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);

protected:
    System() = default;
    ~System() = default;
};

class Sound {
public:
    FMOD_RESULT release();
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getFormat(int* channels, int* frequency);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving);
    FMOD_RESULT setMode(FMOD_MODE mode);

protected:
    Sound() = default;
    ~Sound() = default;
};

class Channel {
public:
    FMOD_RESULT stop();
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    // Virtual: still playing and keeping time, but not heard, because louder voices fill the
    // channel count given to init or it is no louder than the advanced settings' vol0virtualvol.
    FMOD_RESULT isVirtual(bool* isvirtual);

protected:
    Channel() = default;
    ~Channel() = default;
};

class ChannelGroup {
public:
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT stop();
    // Runs the unit on everything the group's category plays, after the units added before.
    FMOD_RESULT addDSP(DSP* dsp, void** connection);
    FMOD_RESULT getName(char* name, int namelen);
    // A category's group lists the plain channels playing in it; an event's group holds the
    // event's one channel while it plays.
    FMOD_RESULT getNumChannels(int* numchannels);
    FMOD_RESULT getChannel(int index, Channel** channel);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP {
public:
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    // Takes the unit out of its group; release also frees it.
    FMOD_RESULT remove();
    FMOD_RESULT release();

protected:
    DSP() = default;
    ~DSP() = default;
};
}  // namespace FMOD

// The head-mounted display library's C interface, the part the engine calls:
// the library's start and end, one display with its description, rendering
// and tracking configuration, the frame (begin, eye poses, end with
// distortion and present), recentring and the eye projection. Without a
// connected display `ovrHmd_Create` finds none (see ovr_platform.h for the
// scripted display tests connect).
#pragma once

#include <cstdint>

typedef char ovrBool;
#define ovrFalse 0
#define ovrTrue 1

struct ovrVector2i {
    int x, y;
};
struct ovrSizei {
    int w, h;
};
struct ovrRecti {
    ovrVector2i Pos;
    ovrSizei Size;
};
struct ovrVector2f {
    float x, y;
};
struct ovrVector3f {
    float x, y, z;
};
struct ovrQuatf {
    float x, y, z, w;
};
struct ovrPosef {
    ovrQuatf Orientation;
    ovrVector3f Position;
};
// Row-major, for column vectors: M[row][column].
struct ovrMatrix4f {
    float M[4][4];
};
// Tangents of the half-angles from the centre of view to each edge.
struct ovrFovPort {
    float UpTan, DownTan, LeftTan, RightTan;
};

enum ovrEyeType { ovrEye_Left = 0, ovrEye_Right = 1, ovrEye_Count = 2 };

enum ovrHmdCaps : unsigned {
    ovrHmdCap_LowPersistence = 0x0080,
    ovrHmdCap_DynamicPrediction = 0x0200,
};

enum ovrTrackingCaps : unsigned {
    ovrTrackingCap_Orientation = 0x0010,
    ovrTrackingCap_MagYawCorrection = 0x0020,
    ovrTrackingCap_Position = 0x0040,
};

enum ovrDistortionCaps : unsigned {
    ovrDistortionCap_Chromatic = 0x01,
    ovrDistortionCap_TimeWarp = 0x02,
    ovrDistortionCap_Vignette = 0x08,
    ovrDistortionCap_Overdrive = 0x80,
};

enum ovrRenderAPIType {
    ovrRenderAPI_None = 0,
    ovrRenderAPI_OpenGL = 1,
    ovrRenderAPI_Android_GLES = 2,
    ovrRenderAPI_D3D9 = 3,
    ovrRenderAPI_D3D10 = 4,
    ovrRenderAPI_D3D11 = 5,
};

struct ovrHmdDesc {
    const char* ProductName;
    const char* Manufacturer;
    short FirmwareMajor;
    short FirmwareMinor;
    ovrSizei Resolution;
    ovrFovPort DefaultEyeFov[ovrEye_Count];
};
typedef const ovrHmdDesc* ovrHmd;

struct ovrEyeRenderDesc {
    ovrEyeType Eye;
    ovrFovPort Fov;
    ovrRecti DistortedViewport;
    ovrVector2f PixelsPerTanAngleAtCenter;
    // Where the eye sits relative to the centre of the head.
    ovrVector3f HmdToEyeViewOffset;
};

struct ovrPoseStatef {
    ovrPosef ThePose;
    double TimeInSeconds;
};

struct ovrTrackingState {
    ovrPoseStatef HeadPose;
    unsigned StatusFlags;
};

struct ovrFrameTiming {
    double ThisFrameSeconds;
    double NextFrameSeconds;
};

struct ovrRenderAPIConfigHeader {
    ovrRenderAPIType API;
    ovrSizei BackBufferSize;
    int Multisample;
};
struct ovrRenderAPIConfig {
    ovrRenderAPIConfigHeader Header;
    uintptr_t PlatformData[8];
};

struct ovrTextureHeader {
    ovrRenderAPIType API;
    ovrSizei TextureSize;
    ovrRecti RenderViewport;
};
struct ovrTexture {
    ovrTextureHeader Header;
    uintptr_t PlatformData[8];
};

// Always succeeds; calls after the first change nothing.
ovrBool ovr_Initialize();
void ovr_Shutdown();
// "libOVR:" and the version.
const char* ovr_GetVersionString();

// Null when no display is connected at that index or the library is not initialised.
ovrHmd ovrHmd_Create(int index);
void ovrHmd_Destroy(ovrHmd hmd);
ovrBool ovrHmd_AttachToWindow(ovrHmd hmd, void* window, const ovrRecti* destMirrorRect,
                              const ovrRecti* sourceRenderTargetRect);
// Fills both eye descriptions from the fields of view asked for; false (and
// nothing filled) for a configuration the display cannot use.
ovrBool ovrHmd_ConfigureRendering(ovrHmd hmd, const ovrRenderAPIConfig* apiConfig, unsigned distortionCaps,
                                  const ovrFovPort eyeFovIn[2], ovrEyeRenderDesc eyeRenderDescOut[2]);
void ovrHmd_SetEnabledCaps(ovrHmd hmd, unsigned hmdCaps);
ovrBool ovrHmd_ConfigureTracking(ovrHmd hmd, unsigned supportedTrackingCaps, unsigned requiredTrackingCaps);
ovrFrameTiming ovrHmd_BeginFrame(ovrHmd hmd, unsigned frameIndex);
void ovrHmd_GetEyePoses(ovrHmd hmd, unsigned frameIndex, const ovrVector3f hmdToEyeViewOffset[2],
                        ovrPosef outEyePoses[2], ovrTrackingState* outHmdTrackingState);
// Distorts both eye textures onto the display and presents them.
void ovrHmd_EndFrame(ovrHmd hmd, const ovrPosef renderPose[2], const ovrTexture eyeTexture[2]);
void ovrHmd_RecenterPose(ovrHmd hmd);

// The off-centre projection of the four tangents: depth 0 at the near plane
// and 1 at the far one; right-handed looks along -z, left-handed along +z.
ovrMatrix4f ovrMatrix4f_Projection(ovrFovPort fov, float znear, float zfar, ovrBool rightHanded);

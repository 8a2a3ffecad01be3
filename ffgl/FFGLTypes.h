// The binary interface of FreeFrame GL 2.x as hosts speak it: function codes, result values,
// parameter types and the records that cross plugMain. Shared by the plug-in side (ffgl/) and by
// our headless host (host/), so both agree on every byte.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
// C linkage keeps the exported name unmangled, so a host can look it up by its plain name.
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#else
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Results. Numbers travel in the low 32 bits of FFMixed.
constexpr uint32_t FF_SUCCESS = 0;
// All bits set, which as a float is a NaN, so it cannot be confused with an ordinary numeric
// result.
constexpr uint32_t FF_FAIL = 0xFFFFFFFFu;
constexpr uint32_t FF_TRUE = 1;
// Has the same value as FF_SUCCESS, so a caller must know whether a function answers a status or a
// yes/no question.
constexpr uint32_t FF_FALSE = 0;

// Plug-in types.
constexpr uint32_t FF_EFFECT = 0;
constexpr uint32_t FF_SOURCE = 1;
constexpr uint32_t FF_MIXER = 2;

// Function codes.
enum : uint32_t {
    // The values are part of the interface and have gaps, so each one is written out; renumbering
    // a code would break existing hosts and plug-ins.
    FF_GET_INFO = 0,
    FF_INITIALISE = 1,  // retired: a 2.x plug-in fails it
    FF_DEINITIALISE = 2,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_GET_EXTENDED_INFO = 13,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAMETER_ELEMENT_NAME = 35,
    FF_GET_PARAMETER_ELEMENT_VALUE = 36,
    FF_SET_PARAMETER_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAMETER_VISIBILITY = 45,
    FF_GET_PARAMETER_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_ELEMENT_SEPARATOR = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAM_GROUP = 50,
    FF_GET_PARAM_DISPLAY_NAME = 51,
};

// Capability codes (input of FF_GET_PLUGIN_CAPS).
enum : uint32_t {
    // These codes are numbered separately from the function codes: 5 here is a capability, while
    // function code 5 asks for a parameter name.
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

// Parameter types.
enum : uint32_t {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_RED = 2,
    FF_TYPE_GREEN = 3,
    FF_TYPE_BLUE = 4,
    FF_TYPE_XPOS = 5,
    FF_TYPE_YPOS = 6,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_BUFFER = 12,
    FF_TYPE_INTEGER = 13,
    // Together with FF_TYPE_TEXT, this is a type whose value is a string pointer rather than a
    // number; CFFGLPluginManager::IsTextType makes that distinction.
    FF_TYPE_FILE = 14,
    FF_TYPE_TEXT = 100,
    FF_TYPE_HUE = 200,
    FF_TYPE_SATURATION = 201,
    FF_TYPE_BRIGHTNESS = 202,
    FF_TYPE_ALPHA = 203,
};

// Parameter event flags (FF_GET_PARAMETER_EVENTS).
constexpr uint64_t FF_EVENT_FLAG_VISIBILITY = 0x01;
// Each flag is a bit of its own, so several events of one parameter can be combined in a single
// eventFlags value.
constexpr uint64_t FF_EVENT_FLAG_DISPLAY_NAME = 0x02;
constexpr uint64_t FF_EVENT_FLAG_VALUE = 0x04;
constexpr uint64_t FF_EVENT_FLAG_ELEMENTS = 0x08;

// Some hosts read only the low half of a pointer result, where null would look like success;
// a failing pointer call therefore answers this pattern.
constexpr uint64_t FF_FAIL_POINTER_PATTERN = 0x00000000FFFFFFFFull;

// Both members share the same storage. On x64, writing UIntValue sets only four of the eight
// bytes, so a reader of PointerValue would see undefined upper bits unless they were cleared
// first. There is no float member: a float crosses as its bit pattern, 1.0f being 0x3F800000.
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};

// Neither character array is sure to end in a NUL, so readers must stop at 4 and 16 bytes. The
// fields follow each other without padding: 4 + 4 + 4 + 16 + 4 = 32 bytes.
struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];
    uint32_t PluginType;
};

// Holds pointers, not copies, so the texts and the data block must stay valid for as long as the
// host may read them. On x64 four padding bytes follow the data size to align the last pointer,
// which makes 40 bytes.
struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

// On x64 the union's 8-byte alignment leaves four unused bytes after the parameter number, so the
// value starts at byte 8.
struct SetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;
};

// Origin and size, not two corners; all four are unsigned, so a negative origin cannot be
// expressed.
struct FFGLViewportStruct {
    uint32_t x, y, width, height;
};

// The image may fill only part of the allocated texture, so the largest texture coordinates are
// Width / HardwareWidth and Height / HardwareHeight. An image 640 wide in a texture 1024 wide ends
// at 0.625.
struct FFGLTextureStruct {
    uint32_t Width, Height, HardwareWidth, HardwareHeight;
    uint32_t Handle;
};

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    // An array of numInputTextures pointers to texture records, not an array of the records
    // themselves.
    FFGLTextureStruct** inputTextures;
    // The framebuffer the host wants the result in. A plug-in that binds one of its own has to
    // bind this one again before its final draw.
    uint32_t HostFBO;
};

struct RangeStruct {
    float min, max;
};

// Carries the question and the answer: the caller sets the parameter number and the range is
// filled in. With 4-byte members only, it needs no padding and takes 12 bytes.
struct GetRangeStruct {
    uint32_t parameterNumber;
    RangeStruct range;
};

// The buffer belongs to the caller, and maxToWrite limits what may be stored at address.
struct StringBufferStruct {
    char* address;
    uint32_t maxToWrite;
};

struct GetStringStruct {
    uint32_t parameterNumber;
    StringBufferStruct stringBuffer;
};

// The pixel buffer is supplied by the caller, unlike FFGLThumbnail, whose bytes belong to the
// plug-in.
struct GetThumbnailStruct {
    uint32_t width;
    uint32_t height;
    void* rgbaPixelBuffer;
};

// Element, file-extension and separator queries share this shape.
struct GetParameterElementNameStruct {
    uint32_t ParameterNumber;
    // Holds the index of the element, file extension or separator, depending on which query uses
    // the record.
    uint32_t ElementNumber;
};
using GetParameterElementValueStruct = GetParameterElementNameStruct;
using GetFileParameterExtensionStruct = GetParameterElementNameStruct;
using GetElementSeparatorStruct = GetParameterElementNameStruct;

// Two 4-byte numbers already reach byte 8, so the value follows without padding.
struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};

// The 64-bit flags are aligned to 8 bytes on x64, so four bytes after the number are unused and
// consecutive records in an events buffer lie 16 bytes apart.
struct ParamEventStruct {
    uint32_t ParameterNumber;
    uint64_t eventFlags;
};

// A null events pointer asks only for the count. Otherwise numEvents gives the buffer's room in
// records, not bytes, and comes back as the number written.
struct GetParamEventsStruct {
    uint32_t numEvents;
    ParamEventStruct* events;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

using FFGLPlugMainFn = FFMixed (*)(uint32_t functionCode, FFMixed inputValue, void* instanceID);
using FFGLLogCallbackFn = void (*)(char* text);
using FFGLSetLogCallbackFn = void (*)(FFGLLogCallbackFn log);

// Hosts built with other compilers lay these records out the same way; a mismatch here would
// corrupt every call, so it is checked at compile time.
static_assert(sizeof(void*) != 8 || sizeof(FFMixed) == 8, "FFMixed is 8 bytes on x64");
#if defined(__x86_64__) || defined(_M_X64)
// The figures below hold for 64-bit x86 only, since narrower pointers would move the fields. The
// offsets are checked besides the sizes because two swapped fields of equal width would leave the
// size unchanged.
static_assert(sizeof(PluginInfoStruct) == 32, "PluginInfoStruct");
static_assert(offsetof(PluginInfoStruct, PluginUniqueID) == 8, "PluginUniqueID offset");
static_assert(offsetof(PluginInfoStruct, PluginName) == 12, "PluginName offset");
static_assert(offsetof(PluginInfoStruct, PluginType) == 28, "PluginType offset");
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "PluginExtendedInfoStruct");
static_assert(offsetof(PluginExtendedInfoStruct, Description) == 8, "Description offset");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataSize) == 24,
              "data size offset");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32,
              "data block offset");
static_assert(sizeof(SetParameterStruct) == 16, "SetParameterStruct");
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8, "NewParameterValue offset");
static_assert(sizeof(FFGLViewportStruct) == 16, "FFGLViewportStruct");
static_assert(sizeof(FFGLTextureStruct) == 20, "FFGLTextureStruct");
static_assert(sizeof(ProcessOpenGLStruct) == 24, "ProcessOpenGLStruct");
// The 4-byte count is followed by padding up to the pointer's alignment, so a packed layout would
// fail here.
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8, "inputTextures offset");
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16, "HostFBO offset");
static_assert(sizeof(RangeStruct) == 8, "RangeStruct");
static_assert(sizeof(GetRangeStruct) == 12, "GetRangeStruct");
static_assert(offsetof(GetRangeStruct, range) == 4, "range offset");
static_assert(sizeof(StringBufferStruct) == 16, "StringBufferStruct");
static_assert(sizeof(GetStringStruct) == 24, "GetStringStruct");
static_assert(offsetof(GetStringStruct, stringBuffer) == 8, "stringBuffer offset");
static_assert(sizeof(GetThumbnailStruct) == 16, "GetThumbnailStruct");
static_assert(offsetof(GetThumbnailStruct, rgbaPixelBuffer) == 8, "rgbaPixelBuffer offset");
static_assert(sizeof(GetParameterElementNameStruct) == 8, "element query");
static_assert(sizeof(SetParameterElementValueStruct) == 16, "SetParameterElementValueStruct");
static_assert(offsetof(SetParameterElementValueStruct, NewParameterValue) == 8,
              "element value offset");
static_assert(sizeof(ParamEventStruct) == 16, "ParamEventStruct");
// Guards the padding before the 64-bit flags; a compiler setting that packs structs would put them
// at byte 4.
static_assert(offsetof(ParamEventStruct, eventFlags) == 8, "eventFlags offset");
static_assert(sizeof(GetParamEventsStruct) == 16, "GetParamEventsStruct");
static_assert(offsetof(GetParamEventsStruct, events) == 8, "events offset");
static_assert(sizeof(SetHostinfoStruct) == 16, "SetHostinfoStruct");
static_assert(sizeof(SetBeatinfoStruct) == 8, "SetBeatinfoStruct");
#endif

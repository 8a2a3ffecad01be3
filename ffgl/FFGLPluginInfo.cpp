/*
 * Fills the two structs that identify the plug-in and publishes the object through a file-local
 * pointer, which Current hands out. Construction registers the record and destruction withdraws
 * it. Only the identifier and the name are copied; description, about text, extended data and
 * thumbnail stay pointers to the caller's storage and must outlive the record.
 */
#include "FFGLPluginInfo.h"

#include <cstring>

namespace {
const CFFGLPluginInfo* moduleRecord = nullptr;
}

CFFGLPluginInfo::CFFGLPluginInfo(FPCREATEINSTANCEGL createInstance, const char* uniqueId,
                                 const char* name, uint32_t apiMajorVersion,
                                 uint32_t apiMinorVersion, uint32_t pluginMajorVersion,
                                 uint32_t pluginMinorVersion, uint32_t pluginType,
                                 const char* description, const char* about,
                                 uint32_t extendedDataSize, const void* extendedDataBlock,
                                 FPMAININITIALISE initialise, FPMAINDEINITIALISE deinitialise,
                                 const FFGLThumbnail* thumbnail)
    : factory(createInstance),
      mainInitialise(initialise),
      mainDeinitialise(deinitialise),
      thumbnail(thumbnail) {
    info.APIMajorVersion = apiMajorVersion;
    info.APIMinorVersion = apiMinorVersion;
    // The identifier fills its four bytes without a terminator; the name is NUL-padded.
    for (size_t i = 0; i < sizeof(info.PluginUniqueID); ++i) {
        info.PluginUniqueID[i] = uniqueId[i];
        // A short identifier ends the loop at its terminator, so nothing beyond it is read; the
        // remaining bytes keep the zeros of info{}.
        if (uniqueId[i] == '\0') break;
    }
    // The bounded length cuts a longer name to 16 bytes, which then leaves no room for a
    // terminator.
    const size_t nameLength = strnlen(name, sizeof(info.PluginName));
    std::memcpy(info.PluginName, name, nameLength);
    info.PluginType = pluginType;

    extendedInfo.PluginMajorVersion = pluginMajorVersion;
    extendedInfo.PluginMinorVersion = pluginMinorVersion;
    extendedInfo.Description = description;
    extendedInfo.About = about;
    extendedInfo.FreeFrameExtendedDataSize = extendedDataSize;
    extendedInfo.FreeFrameExtendedDataBlock = const_cast<void*>(extendedDataBlock);
    moduleRecord = this;
}

CFFGLPluginInfo::~CFFGLPluginInfo() {
    // A record constructed later has taken over the pointer, so destroying an older one must leave
    // it alone.
    if (moduleRecord == this) moduleRecord = nullptr;
}

const CFFGLPluginInfo* CFFGLPluginInfo::Current() {
    return moduleRecord;
}

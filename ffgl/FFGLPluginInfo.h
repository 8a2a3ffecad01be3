// The plug-in's identity: the one static information record of the module, from which the
// dispatcher answers the host's identity queries and which knows the factory for instances.
#pragma once

#include <cstdint>

#include "FFGLTypes.h"

class CFFGLPlugin;

using FPCREATEINSTANCEGL = uint32_t (*)(CFFGLPlugin** instance);
using FPMAININITIALISE = uint32_t (*)();
using FPMAINDEINITIALISE = uint32_t (*)();

// A picture for the host's plug-in browser: width x height pixels, 4 bytes each (red, green,
// blue, alpha; straight alpha), rows top first. The bytes are the plug-in's static data and must
// outlive the record.
struct FFGLThumbnail {
    uint32_t width;
    uint32_t height;
    const uint8_t* rgba;
};

class CFFGLPluginInfo {
public:
    CFFGLPluginInfo(FPCREATEINSTANCEGL createInstance, const char* uniqueId, const char* name,
                    uint32_t apiMajorVersion, uint32_t apiMinorVersion, uint32_t pluginMajorVersion,
                    uint32_t pluginMinorVersion, uint32_t pluginType, const char* description,
                    const char* about, uint32_t extendedDataSize = 0,
                    const void* extendedDataBlock = nullptr, FPMAININITIALISE initialise = nullptr,
                    FPMAINDEINITIALISE deinitialise = nullptr,
                    const FFGLThumbnail* thumbnail = nullptr);
    ~CFFGLPluginInfo();

    CFFGLPluginInfo(const CFFGLPluginInfo&) = delete;
    CFFGLPluginInfo& operator=(const CFFGLPluginInfo&) = delete;

    const PluginInfoStruct* GetPluginInfo() const { return &info; }
    const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extendedInfo; }
    FPCREATEINSTANCEGL GetFactoryMethod() const { return factory; }
    FPMAININITIALISE GetMainInitialise() const { return mainInitialise; }
    FPMAINDEINITIALISE GetMainDeinitialise() const { return mainDeinitialise; }
    // Null when the plug-in offers no thumbnail.
    const FFGLThumbnail* GetThumbnail() const { return thumbnail; }

    // The module's record, or null while none is constructed.
    static const CFFGLPluginInfo* Current();

private:
    PluginInfoStruct info{};
    PluginExtendedInfoStruct extendedInfo{};
    FPCREATEINSTANCEGL factory;
    FPMAININITIALISE mainInitialise;
    FPMAINDEINITIALISE mainDeinitialise;
    const FFGLThumbnail* thumbnail;
};

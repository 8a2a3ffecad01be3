// A minimal FFGL source module for the host's own tests: just enough answers to exercise every
// typed call of the host, with a frame that clears to (Level, 0, 0, 1), a switch that leaks a
// texture binding so the host's state check has something to catch, and a file that is opened
// in the first frame after it is set, with a log line saying whether that worked.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ffgl/FFGLTypes.h"

namespace {

// The order is the parameter index that the host sends. The label array here and the type array in
// Dispatch follow it by position, and the count must stay last.
enum : uint32_t { kLevel, kMode, kFile, kLeak, kParameterCount };

// Both records are static, because the host is handed their addresses and not copies, so they have
// to live as long as the module.
const PluginInfoStruct kInfo = {2, 1, {'H', 'F', 'i', 'x'}, "Host fixture", FF_SOURCE};
const PluginExtendedInfoStruct kExtended = {1, 3, "Fixture for host tests", "Velcora", 0, nullptr};
const char* const kLabels[kParameterCount] = {"Level", "Mode", "File", "Leak"};
const char* const kModeElements[2] = {"Alpha", "Beta"};
const char* const kExtensions[2] = {"png", "svg"};

// State of one instance, created by FF_INSTANTIATE_GL and deleted by FF_DEINSTANTIATE_GL. The
// starting values equal the defaults that Dispatch reports for each parameter.
struct FixtureInstance {
    float level = 0.5f;
    float mode = 0;
    float leak = 0;
    std::string file;
    bool fileChanged = false;
    // Holds the last display text, because the host receives a pointer into it. The next display
    // query overwrites it, so the host must read the text before asking again.
    std::string display;
    bool levelChanged = false;
    // Zero until the first leaking frame creates the texture.
    GLuint leakedTexture = 0;
};

// Shared by all instances of the module and null until the host sets it; Log drops lines while it
// is null.
FFGLLogCallbackFn gLog = nullptr;
bool gInitialised = false;

// The union is cleared first because the number fills only 32 bits. On a 64-bit build the upper
// half of the pointer member would otherwise be left undefined.
FFMixed Number(uint32_t value) {
    FFMixed m;
    std::memset(&m, 0, sizeof m);
    m.UIntValue = value;
    return m;
}

// A float travels as its bit pattern and not as a converted number: 0.5 is sent as 0x3F000000,
// where a plain conversion would send 0.
FFMixed Float(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Number(bits);
}

FFMixed Pointer(const void* p) {
    FFMixed m;
    std::memset(&m, 0, sizeof m);
    m.PointerValue = const_cast<void*>(p);
    return m;
}

// Queries that answer with a pointer report failure as FF_FAIL in the number member, not as null,
// so a caller has to test for that value before following the pointer.
FFMixed FailPointer() {
    FFMixed m;
    std::memset(&m, 0, sizeof m);
    m.UIntValue = FF_FAIL;
    return m;
}

float FloatOf(FFMixed m) {
    float value;
    std::memcpy(&value, &m.UIntValue, sizeof value);
    return value;
}

void Log(const char* text) {
    if (gLog) gLog(const_cast<char*>(text));
}

// Writes no terminator: "Look" puts exactly four bytes in the buffer, and the caller must clear or
// end it. Longer text is cut to maxToWrite and still counts as success, so a limit of 3 gives
// "Loo". An empty text succeeds without writing anything.
uint32_t CopyString(const char* text, GetStringStruct* query) {
    if (!query || !query->stringBuffer.address || query->stringBuffer.maxToWrite == 0)
        return FF_FAIL;
    size_t length = std::strlen(text);
    if (length > query->stringBuffer.maxToWrite) length = query->stringBuffer.maxToWrite;
    std::memcpy(query->stringBuffer.address, text, length);
    return FF_SUCCESS;
}

// Works in two stages: the first switch answers calls that need no instance, and whatever it does
// not handle goes on to the second, which does. A new code that touches self belongs in the
// second.
FFMixed Dispatch(uint32_t code, FFMixed input, FixtureInstance* self) {
    // Only meaningful for codes whose input is a number. For the others the input is a pointer,
    // and the index is not used.
    const uint32_t index = input.UIntValue;
    switch (code) {
        case FF_GET_INFO: return Pointer(&kInfo);
        case FF_GET_EXTENDED_INFO: return Pointer(&kExtended);
        case FF_INITIALISE_V2: gInitialised = true; return Number(FF_SUCCESS);
        case FF_DEINITIALISE: gInitialised = false; return Number(FF_SUCCESS);
        case FF_GET_NUM_PARAMETERS: return Number(kParameterCount);
        case FF_GET_PARAMETER_NAME:
            return index < kParameterCount ? Pointer(kLabels[index]) : FailPointer();
        case FF_GET_PARAMETER_TYPE: {
            const uint32_t types[kParameterCount] = {FF_TYPE_STANDARD, FF_TYPE_OPTION, FF_TYPE_FILE,
                                                     FF_TYPE_BOOLEAN};
            return Number(index < kParameterCount ? types[index] : FF_FAIL);
        }
        case FF_GET_PARAMETER_DEFAULT:
            if (index == kLevel) return Float(0.5f);
            if (index == kMode || index == kLeak) return Float(0.0f);
            if (index == kFile) return Pointer("");
            // A bad index ends here, after the known parameters have been matched one by one.
            return Number(FF_FAIL);
        case FF_GET_RANGE: {
            auto* query = static_cast<GetRangeStruct*>(input.PointerValue);
            // The index is unsigned, so this one comparison covers every bad value. The null test
            // must come first, because the query is read right after it.
            if (!query || query->parameterNumber >= kParameterCount) return Number(FF_FAIL);
            query->range = query->parameterNumber == kLevel ? RangeStruct{0, 2} : RangeStruct{0, 1};
            return Number(FF_SUCCESS);
        }
        case FF_GET_NUM_PARAMETER_ELEMENTS: return Number(index == kMode ? 2 : 0);
        case FF_GET_PARAMETER_ELEMENT_NAME:
        case FF_GET_PARAMETER_ELEMENT_VALUE: {
            auto* query = static_cast<GetParameterElementNameStruct*>(input.PointerValue);
            // Name and value share one check but differ in the kind of answer. An element's value
            // is its own index, so "Beta" is 1.0.
            if (!query || query->ParameterNumber != kMode || query->ElementNumber >= 2)
                return code == FF_GET_PARAMETER_ELEMENT_NAME ? FailPointer() : Number(FF_FAIL);
            return code == FF_GET_PARAMETER_ELEMENT_NAME
                       ? Pointer(kModeElements[query->ElementNumber])
                       : Float(float(query->ElementNumber));
        }
        case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS: return Number(index == kFile ? 2 : 0);
        case FF_GET_FILE_PARAMETER_EXTENSION: {
            auto* query = static_cast<GetFileParameterExtensionStruct*>(input.PointerValue);
            if (!query || query->ParameterNumber != kFile || query->ElementNumber >= 2)
                return FailPointer();
            return Pointer(kExtensions[query->ElementNumber]);
        }
        case FF_GET_PARAMETER_VISIBILITY:
            if (index >= kParameterCount) return Number(FF_FAIL);
            // Leak is hidden until there is an instance, which gives the host's tests a parameter
            // whose answer depends on self.
            return Number(index == kLeak && !self ? 0 : 1);
        case FF_GET_PARAM_GROUP: {
            auto* query = static_cast<GetStringStruct*>(input.PointerValue);
            if (!query || query->parameterNumber >= kParameterCount) return Number(FF_FAIL);
            // Parameters outside a group answer with an empty string and success, so "no group"
            // differs from a failed query.
            return Number(CopyString(query->parameterNumber == kLevel ? "Look" : "", query));
        }
        case FF_GET_PLUGIN_CAPS: return Number(index == FF_CAP_SET_TIME ? 1 : 0);
        case FF_INSTANTIATE_GL: {
            // An instance needs FF_INITIALISE_V2 beforehand and a non-null input. A refusal comes
            // before the log line, so it leaves no trace in the log.
            if (!gInitialised || !input.PointerValue) return FailPointer();
            Log("fixture: instantiated");
            // The host now owns this object through its address and must hand it back with
            // FF_DEINSTANTIATE_GL, since nothing else here deletes it.
            return Pointer(new FixtureInstance);
        }
        default: break;
    }
    // Every case below reads self, so a call without an instance has to stop here.
    if (!self) return Number(FF_FAIL);
    switch (code) {
        case FF_DEINSTANTIATE_GL:
            // Deleting the texture needs the GL context to be current, and it must happen before
            // the object that holds its name is deleted.
            if (self->leakedTexture) glDeleteTextures(1, &self->leakedTexture);
            delete self;
            return Number(FF_SUCCESS);
        case FF_SET_PARAMETER: {
            auto* set = static_cast<SetParameterStruct*>(input.PointerValue);
            if (!set || set->ParameterNumber >= kParameterCount) return Number(FF_FAIL);
            FFMixed v = set->NewParameterValue;
            switch (set->ParameterNumber) {
                case kLevel:
                    self->level = FloatOf(v);
                    // Set even when the new value equals the old one, so setting a parameter
                    // always raises an event.
                    self->levelChanged = true;
                    break;
                case kMode: self->mode = FloatOf(v); break;
                case kLeak: self->leak = FloatOf(v); break;
                case kFile:
                    // The text is copied, so the host's buffer need only last for this call. Null
                    // becomes an empty string, since building a std::string from null is
                    // undefined.
                    self->file = v.PointerValue ? static_cast<const char*>(v.PointerValue) : "";
                    self->fileChanged = true;
                    break;
            }
            return Number(FF_SUCCESS);
        }
        case FF_GET_PARAMETER:
            if (index == kLevel) return Float(self->level);
            if (index == kMode) return Float(self->mode);
            if (index == kLeak) return Float(self->leak);
            // Points into the instance's own string, so it is valid only until the file is set
            // again.
            if (index == kFile) return Pointer(self->file.c_str());
            return Number(FF_FAIL);
        case FF_GET_PARAMETER_DISPLAY:
            if (index >= kParameterCount) return FailPointer();
            self->display =
                index == kFile ? self->file : std::to_string(int(self->level * 100)) + "%";
            return Pointer(self->display.c_str());
        case FF_GET_PARAM_DISPLAY_NAME: {
            auto* query = static_cast<GetStringStruct*>(input.PointerValue);
            if (!query || query->parameterNumber >= kParameterCount) return Number(FF_FAIL);
            return Number(CopyString(query->parameterNumber == kLevel ? "Brightness" : "", query));
        }
        case FF_GET_PARAMETER_EVENTS: {
            auto* query = static_cast<GetParamEventsStruct*>(input.PointerValue);
            if (!query) return Number(FF_FAIL);
            // Collecting takes two calls. With no array the host asks for the count, which leaves
            // the flag set; with an array of at least one entry the event is written and the flag
            // cleared. After one change of Level the calls give 1, then the event, then a count of
            // 0.
            if (!query->events) {
                query->numEvents = self->levelChanged ? 1 : 0;
            } else if (query->numEvents > 0 && self->levelChanged) {
                query->events[0] = {kLevel, FF_EVENT_FLAG_VALUE};
                query->numEvents = 1;
                self->levelChanged = false;
            } else {
                // Reached with nothing to report or with room for no entries. In the second case
                // the flag stays set, so the event is not lost.
                query->numEvents = 0;
            }
            return Number(FF_SUCCESS);
        }
        case FF_SET_TIME:
        case FF_RESIZE: return Number(FF_SUCCESS);
        case FF_PROCESS_OPENGL: {
            auto* frame = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
            if (!frame) return Number(FF_FAIL);
            // Opens the file on the first frame after it was set, not when it is set. Since the
            // flag is cleared below whatever happened, a file that cannot be opened is logged once
            // and not on every frame.
            if (self->fileChanged && !self->file.empty()) {
                std::FILE* file = std::fopen(self->file.c_str(), "rb");
                // The joined text is a temporary that lives until the end of this statement, long
                // enough for the callback, which must copy it to keep it.
                Log(((file ? "fixture: opened " : "fixture: error, cannot open ") + self->file)
                        .c_str());
                if (file) std::fclose(file);
            }
            self->fileChanged = false;
            glClearColor(self->level, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            if (self->leak != 0) {
                // The texture is created once and bound again on later frames, so a long run with
                // the switch on does not pile up textures.
                if (!self->leakedTexture) glGenTextures(1, &self->leakedTexture);
                glBindTexture(GL_TEXTURE_2D, self->leakedTexture);
            }
            return Number(FF_SUCCESS);
        }
        default: return Number(FF_FAIL);
    }
}

}  // namespace

// The only entry point for calls. Exceptions, such as a failed allocation in new or in a string,
// are turned into FF_FAIL here, because they must not cross the C interface into the host.
FFGL_EXPORT FFMixed plugMain(uint32_t code, FFMixed input, void* instance) {
    try {
        return Dispatch(code, input, static_cast<FixtureInstance*>(instance));
    } catch (...) {
        return Number(FF_FAIL);
    }
}

// Takes effect for the whole module at once. It has to be called before an instance is created for
// the host to receive that instance's first line, and null turns logging off.
FFGL_EXPORT void SetLogCallback(FFGLLogCallbackFn log) {
    gLog = log;
}

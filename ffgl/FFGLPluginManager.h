// Parameter declarations of a plug-in object: what the host is told about each parameter (label,
// type, default, range, option elements, file extensions, group) and its visibility with the
// pending host events. Every instance, the prototype included, holds its own records.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FFGLTypes.h"

class CFFGLPluginManager {
public:
    CFFGLPluginManager();
    virtual ~CFFGLPluginManager();

    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

    // Queries the dispatcher answers from the records. Bad indices give the documented failures.
    uint32_t GetNumParams() const { return static_cast<uint32_t>(params.size()); }
    bool IsValidIndex(uint32_t index) const { return index < params.size(); }
    const char* GetParamName(uint32_t index) const;
    uint32_t GetParamType(uint32_t index) const;  // FF_FAIL on a bad index
    bool IsTextType(uint32_t index) const;        // file or text: values travel as pointers
    bool GetParamDefault(uint32_t index, float& value) const;
    const char* GetParamDefaultText(uint32_t index) const;
    RangeStruct GetParamRange(uint32_t index) const;  // 0..1 where none is declared
    uint32_t GetNumParamElements(uint32_t index) const;
    const char* GetParamElementName(uint32_t index, uint32_t element) const;
    bool GetParamElementValue(uint32_t index, uint32_t element, float& value) const;
    uint32_t GetNumFileParamExtensions(uint32_t index) const;
    const char* GetFileParamExtension(uint32_t index, uint32_t extension) const;
    const char* GetParamGroup(uint32_t index) const;  // empty when none
    bool GetParamVisibility(uint32_t index, bool& visible) const;

    // Host event collection: with a null buffer, the number of parameters with pending flags;
    // otherwise up to numEvents records, whose flags are then cleared.
    uint32_t GetParamEvents(GetParamEventsStruct& request);

    uint32_t GetMinInputs() const { return minInputs; }
    uint32_t GetMaxInputs() const { return maxInputs; }

protected:
    // Declarations, used by a plug-in's constructor. An index may be declared once.
    void SetParamInfo(uint32_t index, const char* name, uint32_t type, float defaultValue);
    void SetParamInfo(uint32_t index, const char* name, uint32_t type, bool defaultValue);
    void SetOptionParamInfo(uint32_t index, const char* name, uint32_t numElements,
                            float defaultValue);
    void SetParamElementInfo(uint32_t index, uint32_t element, const char* label, float value);
    void SetFileParamInfo(uint32_t index, const char* name,
                          const std::vector<std::string>& extensions, const char* defaultText);
    void SetParamRange(uint32_t index, float min, float max);
    void SetParamGroup(uint32_t index, const char* group);
    // Stores the flag; when it changes and notifyHost is set, marks a visibility event.
    void SetParamVisibility(uint32_t index, bool visible, bool notifyHost);
    void RaiseParamEvent(uint32_t index, uint64_t flags);

    void SetMinInputs(uint32_t count) { minInputs = count; }
    void SetMaxInputs(uint32_t count) { maxInputs = count; }

private:
    struct ParamElement {
        std::string label;
        float value;
    };
    struct ParamRecord {
        std::string name;
        uint32_t type = FF_TYPE_STANDARD;
        float defaultValue = 0.0f;
        std::string defaultText;
        bool hasRange = false;
        RangeStruct range{0.0f, 1.0f};
        std::string group;
        std::vector<ParamElement> elements;
        std::vector<std::string> extensions;
        // Written by the thread that sets parameters, read by the one that queries the host's
        // view of them.
        std::atomic<bool> visible{true};
        std::atomic<uint64_t> pendingEvents{0};
    };

    ParamRecord* Record(uint32_t index);
    const ParamRecord* Record(uint32_t index) const;
    ParamRecord& Declare(uint32_t index, const char* name, uint32_t type);

    std::vector<std::unique_ptr<ParamRecord>> params;
    uint32_t minInputs = 0;
    uint32_t maxInputs = 0;
};

/*
 * Keeps the parameter records in a table indexed by the host's parameter number. The declaring
 * methods create or fill records through Declare; the setters and queries look them up through
 * Record and treat a null result as an unknown parameter. Strings are returned as pointers into
 * the records, so they last only until the text is replaced or the object is destroyed. Visibility
 * and pending events are atomic, while the rest is plain data that must be fully declared before
 * another thread reads it.
 */
#include "FFGLPluginManager.h"

CFFGLPluginManager::CFFGLPluginManager() = default;
CFFGLPluginManager::~CFFGLPluginManager() = default;

// Null covers both an index past the end and a gap left by declaring a higher index first, so
// callers need a single test. IsValidIndex checks only the table size and accepts such a gap.
CFFGLPluginManager::ParamRecord* CFFGLPluginManager::Record(uint32_t index) {
    return index < params.size() ? params[index].get() : nullptr;
}

const CFFGLPluginManager::ParamRecord* CFFGLPluginManager::Record(uint32_t index) const {
    return index < params.size() ? params[index].get() : nullptr;
}

// Grows the table on demand: declaring index 5 in an empty table makes six slots, of which 0 to 4
// stay null. Records live on the heap because their atomics cannot be moved when the vector grows,
// and so a reference to one survives that growth. An existing record is reused, and fields other
// than name and type keep their values.
CFFGLPluginManager::ParamRecord& CFFGLPluginManager::Declare(uint32_t index, const char* name,
                                                             uint32_t type) {
    if (index >= params.size()) params.resize(index + 1);
    if (!params[index]) params[index] = std::make_unique<ParamRecord>();
    ParamRecord& record = *params[index];
    record.name = name != nullptr ? name : "";
    record.type = type;
    return record;
}

void CFFGLPluginManager::SetParamInfo(uint32_t index, const char* name, uint32_t type,
                                      float defaultValue) {
    Declare(index, name, type).defaultValue = defaultValue;
}

// The default is held as 1 or 0, so GetParamDefault serves both overloads. The argument must
// really be a bool or a float: an int or double literal converts equally well to either and makes
// the call ambiguous.
void CFFGLPluginManager::SetParamInfo(uint32_t index, const char* name, uint32_t type,
                                      bool defaultValue) {
    Declare(index, name, type).defaultValue = defaultValue ? 1.0f : 0.0f;
}

void CFFGLPluginManager::SetOptionParamInfo(uint32_t index, const char* name, uint32_t numElements,
                                            float defaultValue) {
    ParamRecord& record = Declare(index, name, FF_TYPE_OPTION);
    record.defaultValue = defaultValue;
    // Each element starts with an empty label and the value 0 until SetParamElementInfo fills it;
    // assign also discards elements set before.
    record.elements.assign(numElements, ParamElement{std::string(), 0.0f});
}

void CFFGLPluginManager::SetParamElementInfo(uint32_t index, uint32_t element, const char* label,
                                             float value) {
    ParamRecord* record = Record(index);
    // Elements can be filled only after SetOptionParamInfo has sized the list: with numElements 3,
    // elements 0 to 2 are accepted and 3 is ignored without notice.
    if (record == nullptr || element >= record->elements.size()) return;
    record->elements[element] = ParamElement{label != nullptr ? label : "", value};
}

void CFFGLPluginManager::SetFileParamInfo(uint32_t index, const char* name,
                                          const std::vector<std::string>& extensions,
                                          const char* defaultText) {
    ParamRecord& record = Declare(index, name, FF_TYPE_FILE);
    record.extensions = extensions;
    record.defaultText = defaultText != nullptr ? defaultText : "";
}

// Takes effect only on a parameter already declared. The bounds are stored as given, with no check
// of their order.
void CFFGLPluginManager::SetParamRange(uint32_t index, float min, float max) {
    if (ParamRecord* record = Record(index)) {
        record->hasRange = true;
        record->range = RangeStruct{min, max};
    }
}

void CFFGLPluginManager::SetParamGroup(uint32_t index, const char* group) {
    if (ParamRecord* record = Record(index)) record->group = group != nullptr ? group : "";
}

void CFFGLPluginManager::SetParamVisibility(uint32_t index, bool visible, bool notifyHost) {
    ParamRecord* record = Record(index);
    if (record == nullptr) return;
    // The exchange stores the new flag and fetches the old one in one step, so two threads making
    // the same change raise one event between them. It comes before the event is raised, so a host
    // that collects the event already finds the new visibility.
    const bool previous = record->visible.exchange(visible, std::memory_order_acq_rel);
    if (previous != visible && notifyHost) RaiseParamEvent(index, FF_EVENT_FLAG_VISIBILITY);
}

void CFFGLPluginManager::RaiseParamEvent(uint32_t index, uint64_t flags) {
    // Flags accumulate until collected: a visibility event (0x01) followed by a value event (0x04)
    // leaves 0x05, reported as one record. Raising the same flag twice is reported once.
    if (ParamRecord* record = Record(index))
        record->pendingEvents.fetch_or(flags, std::memory_order_acq_rel);
}

const char* CFFGLPluginManager::GetParamName(uint32_t index) const {
    const ParamRecord* record = Record(index);
    return record != nullptr ? record->name.c_str() : nullptr;
}

uint32_t CFFGLPluginManager::GetParamType(uint32_t index) const {
    const ParamRecord* record = Record(index);
    return record != nullptr ? record->type : FF_FAIL;
}

// False for an unknown index too, since FF_FAIL equals neither type.
bool CFFGLPluginManager::IsTextType(uint32_t index) const {
    const uint32_t type = GetParamType(index);
    return type == FF_TYPE_FILE || type == FF_TYPE_TEXT;
}

bool CFFGLPluginManager::GetParamDefault(uint32_t index, float& value) const {
    const ParamRecord* record = Record(index);
    if (record == nullptr) return false;
    value = record->defaultValue;
    return true;
}

const char* CFFGLPluginManager::GetParamDefaultText(uint32_t index) const {
    const ParamRecord* record = Record(index);
    return record != nullptr ? record->defaultText.c_str() : nullptr;
}

RangeStruct CFFGLPluginManager::GetParamRange(uint32_t index) const {
    const ParamRecord* record = Record(index);
    // An unknown index also gets 0..1, so a caller that must report a bad index has to check it
    // separately.
    if (record == nullptr || !record->hasRange) return RangeStruct{0.0f, 1.0f};
    return record->range;
}

uint32_t CFFGLPluginManager::GetNumParamElements(uint32_t index) const {
    const ParamRecord* record = Record(index);
    return record != nullptr ? static_cast<uint32_t>(record->elements.size()) : 0;
}

const char* CFFGLPluginManager::GetParamElementName(uint32_t index, uint32_t element) const {
    const ParamRecord* record = Record(index);
    if (record == nullptr || element >= record->elements.size()) return nullptr;
    return record->elements[element].label.c_str();
}

bool CFFGLPluginManager::GetParamElementValue(uint32_t index, uint32_t element,
                                              float& value) const {
    const ParamRecord* record = Record(index);
    if (record == nullptr || element >= record->elements.size()) return false;
    value = record->elements[element].value;
    return true;
}

uint32_t CFFGLPluginManager::GetNumFileParamExtensions(uint32_t index) const {
    const ParamRecord* record = Record(index);
    return record != nullptr ? static_cast<uint32_t>(record->extensions.size()) : 0;
}

const char* CFFGLPluginManager::GetFileParamExtension(uint32_t index, uint32_t extension) const {
    const ParamRecord* record = Record(index);
    if (record == nullptr || extension >= record->extensions.size()) return nullptr;
    return record->extensions[extension].c_str();
}

const char* CFFGLPluginManager::GetParamGroup(uint32_t index) const {
    const ParamRecord* record = Record(index);
    return record != nullptr ? record->group.c_str() : nullptr;
}

bool CFFGLPluginManager::GetParamVisibility(uint32_t index, bool& visible) const {
    const ParamRecord* record = Record(index);
    if (record == nullptr) return false;
    visible = record->visible.load(std::memory_order_acquire);
    return true;
}

uint32_t CFFGLPluginManager::GetParamEvents(GetParamEventsStruct& request) {
    // Counting leaves the flags in place, so the host can size its buffer and then call again to
    // collect. More events may arrive between the two calls.
    if (request.events == nullptr) {
        uint32_t pending = 0;
        for (const auto& record : params)
            if (record && record->pendingEvents.load(std::memory_order_acquire) != 0) ++pending;
        request.numEvents = pending;
        return FF_SUCCESS;
    }
    // On entry numEvents is the room in the buffer; on return it is the number of records written.
    const uint32_t capacity = request.numEvents;
    uint32_t written = 0;
    // Stopping at a full buffer leaves the later parameters' flags pending. With room for 2 and
    // events on parameters 1, 4 and 7, this call delivers 1 and 4, and the next one delivers 7.
    for (uint32_t index = 0; index < params.size() && written < capacity; ++index) {
        ParamRecord* record = params[index].get();
        if (record == nullptr) continue;
        // Reading and clearing in one step loses nothing: a flag raised at the same moment is
        // either part of this result or stays for the next collection.
        const uint64_t flags = record->pendingEvents.exchange(0, std::memory_order_acq_rel);
        if (flags == 0) continue;
        request.events[written].ParameterNumber = index;
        request.events[written].eventFlags = flags;
        ++written;
    }
    request.numEvents = written;
    return FF_SUCCESS;
}

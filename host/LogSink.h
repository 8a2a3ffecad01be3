// Collects the lines a plug-in sends through its log callback.
//
// The callback a module accepts is a plain C function without a user pointer, so each sink owns
// one of a fixed set of distinct callback functions (a slot); that is how lines from several
// loaded modules stay apart. Lines may arrive on any thread; every access is under one mutex.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"

namespace host {

class LogSink {
public:
    static constexpr size_t kSlotCount = 16;

    // Null when every slot is taken.
    static std::unique_ptr<LogSink> Claim();
    ~LogSink();
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    // The function to hand to the module's SetLogCallback.
    FFGLLogCallbackFn Callback() const;

    // Copies of the texts received so far, oldest first, exactly as sent.
    std::vector<std::string> Lines() const;
    std::vector<std::string> TakeLines();
    void Clear();
    // True when any collected line contains the fragment.
    bool Contains(const std::string& fragment) const;

    // Also writes each line to the stream as it arrives (null: stop echoing).
    void EchoTo(FILE* stream);

private:
    explicit LogSink(size_t slot) : slot_(slot) {}
    size_t slot_;
};

}  // namespace host

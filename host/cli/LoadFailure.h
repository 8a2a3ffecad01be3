// How velcora-render tells that the plug-in could not load a file it was given. FFGL has no call
// that reports it (setting a file parameter succeeds, the loading happens later, on the render
// thread), so the tool reads what the plug-in logs while it draws.
#pragma once

#include <string>
#include <vector>

namespace host::cli {

// True when the plug-in's log line reports that the file at `path` failed: the line names the
// file (the path as it was set, or its last component, since a plug-in may print the path
// resolved or shortened) and, apart from that name, holds one of the words of failure listed
// by LoadFailureWords, in any ASCII case. A line without the name is never counted, since it
// cannot be told apart from other trouble; an empty path never fails.
bool ReportsLoadFailure(const std::string& line, const std::string& path);

// The words of failure, in lower case: English, and German for the plug-in this tool was made
// beside.
const std::vector<std::string>& LoadFailureWords();

}  // namespace host::cli

/*
 * Gets video recorders from the host services; null when no host is installed.
 */
#include "host/HXE_VideoRecorder.h"

#include "host/Host.h"

std::shared_ptr<HXE_VideoRecorder> HXE_VideoRecorder::initWithPath(const std::string& path) {
    return host::services().videoRecorderWithPath(path);
}

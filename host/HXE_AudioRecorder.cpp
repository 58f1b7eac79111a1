/*
 * Gets audio recorders from the host services; null when no host is installed.
 */
#include "host/HXE_AudioRecorder.h"

#include "host/Host.h"

std::shared_ptr<HXE_AudioRecorder> HXE_AudioRecorder::initWithPath(const std::string& path) {
    return host::services().audioRecorderWithPath(path);
}

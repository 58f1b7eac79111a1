#pragma once
#include "host/UploadState.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

// A recording's upload: what the share screens show and what the host moves. The host writes
// the fields; the components read them and set the title. Main thread only.
class HXEUploadInfo {
public:
    virtual ~HXEUploadInfo() = default;

    const std::optional<std::string>& title() const { return title_; }
    virtual void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

    UploadState state() const { return state_; }
    void setState(UploadState s) { state_ = s; }
    std::int64_t loadBytes() const { return loadBytes_; }
    std::int64_t totalBytes() const { return totalBytes_; }
    void setLoadBytes(std::int64_t n) { loadBytes_ = n; }
    void setTotalBytes(std::int64_t n) { totalBytes_ = n; }

    // Handed back to the host as the upload's user data.
    const std::shared_ptr<void>& attachData() const { return attachData_; }
    void setAttachData(std::shared_ptr<void> d) { attachData_ = std::move(d); }

    const std::shared_ptr<ui::Image>& thumbImage() const { return thumbImage_; }
    void setThumbImage(std::shared_ptr<ui::Image> i) { thumbImage_ = std::move(i); }

    // Present once the server knows the clip.
    const std::optional<std::string>& videoId() const { return videoId_; }
    void setVideoId(std::optional<std::string> id) { videoId_ = std::move(id); }
    const std::optional<std::string>& videoPageURL() const { return videoPageURL_; }
    void setVideoPageURL(std::optional<std::string> u) { videoPageURL_ = std::move(u); }

private:
    std::optional<std::string> title_;
    UploadState state_ = UploadState::NotUploaded;
    std::int64_t loadBytes_ = 0, totalBytes_ = 0;
    std::shared_ptr<void> attachData_;
    std::shared_ptr<ui::Image> thumbImage_;
    std::optional<std::string> videoId_;
    std::optional<std::string> videoPageURL_;
};

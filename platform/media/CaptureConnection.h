#pragma once

namespace av {

// The link between a camera and what shows its picture: it carries the picture's orientation.
// Values are the platform's: 1 portrait, 2 portrait upside down, 3 landscape right, 4 landscape
// left.
class CaptureConnection {
public:
    bool isVideoOrientationSupported() const { return true; }
    int videoOrientation() const { return orientation_; }
    // Values outside 1..4 are ignored.
    void setVideoOrientation(int orientation) {
        if (orientation >= 1 && orientation <= 4) orientation_ = orientation;
    }

private:
    int orientation_ = 1;
};

}  // namespace av

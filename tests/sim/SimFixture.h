#pragma once
// A clean process with the reference host installed: manual clock on the main run loop, a fresh
// application and screen, the built resources as the main bundle, and one small sample clip
// (2 s, 320 x 180, with sound) made once by the build.
#include "sim/SimHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class HXEVideoEditorViewController;

namespace simtest {

// The editor shown in some visible window (presented or the root), or none.
std::shared_ptr<HXEVideoEditorViewController> shownEditor();

class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The shared small clip (2 s unless asked): the build makes the 2 s and 8 s ones once for
    // every test process; other lengths are made on first use. Never to be changed by a test.
    static const std::string& clip(int seconds = 2);
    // A fresh folder for this test.
    static std::string scratch(const std::string& name);
    // Moves the manual clock a display tick at a time, letting the players' decoding answers
    // in after each tick.
    void advance(double seconds);
    // Runs posts until `done` (bounded real wait).
    bool runUntil(const std::function<bool()>& done, double timeout = 10);

    std::shared_ptr<sim::SimHost> host;
};

}  // namespace simtest

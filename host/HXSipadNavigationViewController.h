#pragma once
#include "platform/ui/NavigationController.h"

#include <memory>

// The host's navigation container for share screens: a navigation controller that can be a
// window's root.
class HXSipadNavigationViewController : public ui::NavigationController {
public:
    // The installed host's container with `root` at the bottom of its stack.
    static std::shared_ptr<HXSipadNavigationViewController> initWithRootViewController(
        std::shared_ptr<ui::ViewController> root);
};

/*
 * Hands the root controller to the host services, which build the navigation container around it.
 */
#include "host/HXSipadNavigationViewController.h"

#include "host/Host.h"

std::shared_ptr<HXSipadNavigationViewController> HXSipadNavigationViewController::initWithRootViewController(
    std::shared_ptr<ui::ViewController> root) {
    return host::services().navigationControllerWithRoot(std::move(root));
}

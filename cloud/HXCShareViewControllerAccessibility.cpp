/*
 * Gives the share screen's thumbnail, title field and avatar their spoken labels, skipping a
 * control that is null, so a layout may call it without having built all three.
 */
#include "cloud/HXCContext.h"
#include "cloud/HXCShareViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

void HXCShareViewController::labelControlsForAccessibility(const std::shared_ptr<ui::Button>& avatarButton) {
    auto context = HXCContext::defaultContext();
    if (_videoThumbView) {
        _videoThumbView->setAccessibilityLabel(context->localizedStringWithName("ACCESSIBILITY_PLAY_CLIP"));
        _videoThumbView->setAccessibilityTraits(ui::AccessibilityTraitButton | ui::AccessibilityTraitImage);
    }
    if (_textView) _textView->setAccessibilityLabel(context->localizedStringWithName("ACCESSIBILITY_TITLE"));
    if (avatarButton) avatarButton->setAccessibilityLabel(context->localizedStringWithName("ACCESSIBILITY_PROFILE"));
}

/*
 * Turns a set of trait flags into readable text by testing the set against a fixed table and
 * joining the names that match.
 */
#include "platform/ui/AccessibilityTraits.h"

#include <utility>

namespace ui {

std::string accessibilityTraitsDescription(AccessibilityTraits traits) {
    // Rows are tested from first to last, so their order is the order of the output. A bit without
    // a row adds nothing.
    static constexpr std::pair<AccessibilityTraits, const char*> kNames[] = {
        {AccessibilityTraitButton, "button"},         {AccessibilityTraitLink, "link"},
        {AccessibilityTraitImage, "image"},           {AccessibilityTraitSelected, "selected"},
        {AccessibilityTraitStaticText, "text"},       {AccessibilityTraitHeader, "header"},
        {AccessibilityTraitAdjustable, "adjustable"}, {AccessibilityTraitNotEnabled, "not enabled"},
        {AccessibilityTraitUpdatesFrequently, "updates frequently"},
        {AccessibilityTraitTextEntry, "text entry"},
    };
    std::string out;
    for (const auto& [flag, name] : kNames) {
        if (!(traits & flag)) continue;
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

}  // namespace ui

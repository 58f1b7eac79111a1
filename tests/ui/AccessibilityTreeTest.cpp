/*
 * Checks what the accessibility tree reads from a view hierarchy: which elements appear, in what
 * order, with what text, traits and frames, and what their actions do. Each test builds views
 * under the fixture's window, takes a snapshot of the screen or of one view, and compares labels,
 * single elements or the printed description. Tests that change a view take a new snapshot before
 * looking again.
 */
#include "platform/ui/AccessibilityTree.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/ui/UiFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> labels(const ui::AccessibilityTree& tree) {
    std::vector<std::string> out;
    for (const auto& e : tree.elements()) out.push_back(e.label);
    return out;
}

std::shared_ptr<ui::Label> label(const std::string& text, ui::Rect frame) {
    auto l = ui::Label::initWithFrame(frame);
    l->setText(text);
    return l;
}

// A view with one adjustable part of its own that counts its steps.
class Stepper : public ui::View {
public:
    using ui::View::View;
    int value = 0;
    std::vector<ui::AccessibilityElement> accessibilityElements() const override {
        ui::AccessibilityElement e;
        e.label = "Stepper";
        e.value = std::to_string(value);
        e.traits = ui::AccessibilityTraitAdjustable;
        e.frame = {10, 0, 20, 10};  // in the view's bounds
        // In a const method shared_from_this yields a pointer to const, while the action has to
        // change value, so the const is cast away. The view must already be owned by a shared
        // pointer, which is why the test builds it with make_shared.
        auto self = std::const_pointer_cast<ui::View>(shared_from_this());
        // The action holds the view weakly, so an element kept in a snapshot does not keep its
        // view alive.
        std::weak_ptr<Stepper> weak = std::static_pointer_cast<Stepper>(self);
        e.increment = [weak] {
            if (auto s = weak.lock()) ++s->value;
        };
        return {e};
    }
};

class AccessibilityTreeTest : public UiFixture {
protected:
    ui::View& root() { return *window; }
};

// Lines read top to bottom and each line left to right, whatever the order of the views: an
// element whose middle lies within the line so far joins it.
TEST_F(AccessibilityTreeTest, ReadsLinesTopToBottomAndLeftToRight) {
    root().addSubview(label("right", {300, 12, 50, 20}));
    root().addSubview(label("below", {0, 100, 50, 20}));
    // "left" spans y 10 to 50. The middle of "right" is 22 and that of "middle" is 30 + 7.5 =
    // 37.5, so both join its line and x decides: 0, 100, 300. Against "right" alone, which ends at
    // 32, "middle" would have started a line of its own. "below" and "last" both have their middle
    // at 110 and share the second line.
    root().addSubview(label("left", {0, 10, 50, 40}));   // taller: it carries the line down
    root().addSubview(label("middle", {100, 30, 50, 15}));
    root().addSubview(label("last", {200, 100, 50, 20}));
    EXPECT_EQ(labels(ui::AccessibilityTree::ofScreen()),
              (std::vector<std::string>{"left", "middle", "right", "below", "last"}));
}

TEST_F(AccessibilityTreeTest, SkipsWhatIsNotOnScreen) {
    auto hidden = label("hidden", {0, 0, 50, 20});
    hidden->setHidden(true);
    auto clear = label("clear", {0, 30, 50, 20});
    clear->setAlpha(0);
    auto clip = ui::View::initWithFrame({0, 60, 100, 40});
    clip->setClipsToBounds(true);
    // Starts at x 150 in a clipping view 100 wide, so no part of it shows.
    clip->addSubview(label("clipped away", {150, 0, 50, 20}));
    clip->addSubview(label("inside", {0, 0, 50, 20}));
    auto container = ui::View::initWithFrame({0, 200, 10, 10});  // does not clip
    // Starts at x 100, wholly outside its 10 wide container, yet it is read because the container
    // does not clip.
    container->addSubview(label("overhanging", {100, 0, 50, 20}));
    // The braced list needs a single element type, hence the conversion of the two label pointers
    // to view pointers.
    for (auto& v : {std::shared_ptr<ui::View>(hidden), std::shared_ptr<ui::View>(clear), clip, container})
        root().addSubview(v);
    root().addSubview(label("", {0, 250, 50, 20}));             // nothing to read
    root().addSubview(label("off screen", {600, 0, 50, 20}));
    EXPECT_EQ(labels(ui::AccessibilityTree::ofScreen()), (std::vector<std::string>{"inside", "overhanging"}));
}

TEST_F(AccessibilityTreeTest, ButtonsAreReadByTitleWithTheirStateAndActivateAsATap) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame({10, 10, 80, 30});
    button->setTitle("Go", ui::ControlStateNormal);
    button->setTitle("Going", ui::ControlStateSelected);
    button->addSubview(label("inner", {0, 0, 10, 10}));  // an element's subviews are not read
    int taps = 0;
    // An empty target pointer means the action is tied to no object's life. It still runs, unlike
    // an action whose target has died.
    button->addTarget(std::weak_ptr<void>(), [&](ui::Control*) { ++taps; }, ui::ControlEventTouchUpInside);
    root().addSubview(button);

    auto tree = ui::AccessibilityTree::ofScreen();
    ASSERT_EQ(labels(tree), std::vector<std::string>{"Go"});
    EXPECT_EQ(tree.elements()[0].traits, ui::AccessibilityTraitButton);
    expectRect(tree.elements()[0].frame, 10, 10, 80, 30);
    EXPECT_TRUE(tree.elements()[0].activate());
    EXPECT_EQ(taps, 1);

    button->setSelected(true);
    // The selected title replaces the normal one as the label, and the state is added to the
    // traits.
    EXPECT_EQ(ui::AccessibilityTree::ofScreen().description(), "Going [button, selected]\n");
    button->setEnabled(false);
    tree = ui::AccessibilityTree::ofScreen();
    EXPECT_EQ(tree.elements()[0].traits, ui::AccessibilityTraitButton | ui::AccessibilityTraitSelected |
                                             ui::AccessibilityTraitNotEnabled);
    // A disabled button stays in the tree, marked as not enabled, but activate reports false and
    // the tap count stays at 1.
    EXPECT_FALSE(tree.elements()[0].activate());
    EXPECT_EQ(taps, 1);

    // What is set wins over what the class says.
    button->setAccessibilityLabel("Start");
    // Set traits replace the class's own entirely: the button is still selected and disabled here,
    // yet only "link" is printed.
    button->setAccessibilityTraits(ui::AccessibilityTraitLink);
    tree = ui::AccessibilityTree::ofScreen();
    EXPECT_EQ(tree.description(), "Start [link]\n");
}

TEST_F(AccessibilityTreeTest, ALabelledLabelReadsItsTextAsItsValue) {
    auto time = label("00:05", {0, 0, 50, 20});
    // The text would otherwise be the label. Once a label is set, the text moves to the value, so
    // the description prints label, value, traits and hint in that order.
    time->setAccessibilityLabel("Elapsed");
    time->setAccessibilityHint("Time played");
    root().addSubview(time);
    EXPECT_EQ(ui::AccessibilityTree::ofScreen().description(), "Elapsed = 00:05 [text] (Time played)\n");
}

TEST_F(AccessibilityTreeTest, PartsAreReadInPlaceOfSubviewsAndStepTheLiveView) {
    auto stepper = std::make_shared<Stepper>(ui::Rect{100, 50, 100, 10});
    stepper->addSubview(label("hidden by the parts", {0, 0, 10, 10}));
    root().addSubview(stepper);
    auto tree = ui::AccessibilityTree::ofScreen();
    ASSERT_EQ(labels(tree), std::vector<std::string>{"Stepper"});
    // The part's x of 10 is added to the view's 100, giving 110; its y of 0 becomes 50, and the
    // size is unchanged.
    expectRect(tree.elements()[0].frame, 110, 50, 20, 10);  // moved onto the screen
    tree.elements()[0].increment();
    tree.elements()[0].increment();
    EXPECT_EQ(stepper->value, 2);
    // The snapshot outlives the view: its actions then do nothing.
    stepper->removeFromSuperview();
    // Both owners, the window and this test, must let go before the action's weak pointer fails to
    // lock.
    stepper.reset();
    tree.elements()[0].increment();
}

TEST_F(AccessibilityTreeTest, AModalViewHidesWhatLiesBeneathIt) {
    root().addSubview(label("beneath", {0, 0, 50, 20}));
    auto sheet = ui::View::initWithFrame({0, 100, 568, 100});
    sheet->setAccessibilityViewIsModal(true);
    sheet->addSubview(label("on the sheet", {0, 0, 100, 20}));
    root().addSubview(sheet);
    root().addSubview(label("above", {300, 0, 50, 20}));
    // Only the sibling added before the sheet is shut out. "above" was added later, so it is read,
    // and it comes first because its line is at y 0 and the sheet starts at y 100.
    EXPECT_EQ(labels(ui::AccessibilityTree::ofScreen()), (std::vector<std::string>{"above", "on the sheet"}));
    // A hidden modal view shuts nothing out. Both remaining labels lie at y 0, so x orders them.
    sheet->setHidden(true);
    EXPECT_EQ(labels(ui::AccessibilityTree::ofScreen()), (std::vector<std::string>{"beneath", "above"}));
}

// The key window and what lies above it are read; the windows below it are not.
TEST_F(AccessibilityTreeTest, ReadsTheKeyWindowAndTheWindowsAboveIt) {
    root().addSubview(label("game", {0, 0, 50, 20}));
    auto overlay = ui::Window::initWithFrame({0, 0, 568, 320});
    overlay->setWindowLevel(ui::WindowLevelNormal + 1);
    overlay->addSubview(label("editor", {0, 40, 50, 20}));
    overlay->makeKeyAndVisible();
    auto alert = ui::Window::initWithFrame({0, 0, 568, 320});
    alert->setWindowLevel(ui::WindowLevelAlert);
    alert->addSubview(label("alert", {0, 80, 50, 20}));
    // Shown without being made key, so the overlay remains the lowest window that is read.
    alert->setHidden(false);
    EXPECT_EQ(labels(ui::AccessibilityTree::ofScreen()), (std::vector<std::string>{"editor", "alert"}));
    // Reading from a given view ignores which window is key, so the covered window can still be
    // read.
    EXPECT_EQ(labels(ui::AccessibilityTree::ofView(*window)), std::vector<std::string>{"game"});
}

}  // namespace

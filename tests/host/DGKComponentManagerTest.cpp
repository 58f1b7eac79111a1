/*
 * Checks that the component manager finds components by the interface they implement, and that the
 * installed test host supplies exactly one core. The manager is shared, so the first test empties
 * it before registering its own probes, while the second relies on what the fixture installed.
 */
#include "host/DGKComponentManager.h"
#include "host/Hovrex.h"
#include "host/IHovrexSocial.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

namespace {

class Probe : public IDGKComponent {
public:
    void onInit() override { ++inits; }
    int inits = 0;
};

class ProbeSocial : public IHovrexSocial {
public:
    void openByTitle(std::optional<std::string>, std::shared_ptr<void>, std::int64_t, std::function<void()>) override {}
};

class DGKComponentManagerTest : public testhost::HostTest {};

TEST_F(DGKComponentManagerTest, FindsByProtocolInRegistrationOrder) {
    auto manager = DGKComponentManager::defaultManager();
    // Clears what the fixture registered; otherwise the core it installs would already answer the
    // IHovrex lookup below.
    manager->reset();
    EXPECT_TRUE(manager->getComponents<IHovrex>().empty());

    auto first = std::make_shared<ProbeSocial>();
    auto plain = std::make_shared<Probe>();
    auto second = std::make_shared<ProbeSocial>();
    manager->registerComponent(first);
    manager->registerComponent(plain);
    manager->registerComponent(Hovrex::classObject());
    manager->registerComponent(second);
    manager->registerComponent(first);  // again: still once, still first
    manager->registerComponent(nullptr);

    auto socials = manager->getComponents<IHovrexSocial>();
    ASSERT_EQ(socials.size(), 2u);
    EXPECT_EQ(socials[0], first);
    EXPECT_EQ(socials[1], second);
    EXPECT_EQ(manager->getComponents<IHovrex>().size(), 1u);
    // Six registrations leave four entries: first, plain, the core object and second. The repeat
    // and the null add nothing.
    EXPECT_EQ(manager->getComponents<IDGKComponent>().size(), 4u);
    EXPECT_EQ(plain->inits, 1);

    manager->unregisterComponent(first.get());
    ASSERT_EQ(manager->getComponents<IHovrexSocial>().size(), 1u);
    EXPECT_EQ(manager->getComponents<IHovrexSocial>()[0], second);
}

TEST_F(DGKComponentManagerTest, TheInstalledHostRegistersItsCore) {
    auto cores = DGKComponentManager::defaultManager()->getComponents<IHovrex>();
    ASSERT_EQ(cores.size(), 1u);
    cores[0]->pauseAllSound();
    cores[0]->setInterfaceOrientationLocked(true);
    // The static call lands in the same log as the two made through the interface, in call order.
    Hovrex::resumeAllSound();
    EXPECT_EQ(host->calls().commands(),
              (std::vector<std::string>{"Hovrex.pauseAllSound", "Hovrex.setInterfaceOrientationLocked(true)",
                                        "Hovrex.resumeAllSound"}));

    host->coreComponentAbsent();
    // cores still holds the old pointer, so the absence shows only in a fresh lookup.
    EXPECT_TRUE(DGKComponentManager::defaultManager()->getComponents<IHovrex>().empty());
}

}  // namespace

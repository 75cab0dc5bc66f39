// Non-object assets: made once on first load, shared, typed by path.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"

namespace {
// The default of 7 differs from the 42 set by the replacement factory in the last test, so the
// value alone tells which factory built the asset.
struct SettingsAsset {
    int value = 7;
};
// Never registered: it only serves to ask for a path under a type other than the registered one.
struct OtherAsset {};
}  // namespace

TEST(EngineAssets, MadeOnceOnFirstLoadAndSharedAfterwards) {
    eng::Engine engine;
    int made = 0;
    engine.registerAsset<SettingsAsset>("Assets/Settings", [&made] {
        ++made;
        return std::make_shared<SettingsAsset>();
    });
    EXPECT_EQ(made, 0);
    auto first = engine.loadAsset<SettingsAsset>("Assets/Settings");
    auto second = engine.loadAsset<SettingsAsset>("Assets/Settings");
    // Two null pointers compare equal, so without this stop the next check would pass with nothing
    // loaded.
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(made, 1);
}

TEST(EngineAssets, WrongTypeOrUnknownPathGivesNull) {
    eng::Engine engine;
    engine.registerAsset<SettingsAsset>("Assets/Settings", [] { return std::make_shared<SettingsAsset>(); });
    // The path is registered here, so the null comes from the type alone.
    EXPECT_EQ(engine.loadAsset<OtherAsset>("Assets/Settings"), nullptr);
    EXPECT_EQ(engine.loadAsset<SettingsAsset>("Assets/Missing"), nullptr);
}

TEST(EngineAssets, RegisteringAgainReplacesTheFactory) {
    eng::Engine engine;
    engine.registerAsset<SettingsAsset>("Assets/Settings", [] { return std::make_shared<SettingsAsset>(); });
    engine.registerAsset<SettingsAsset>("Assets/Settings", [] {
        auto s = std::make_shared<SettingsAsset>();
        s->value = 42;
        return s;
    });
    // Both registrations come before the first load, so this covers replacing a factory that has
    // not yet run.
    EXPECT_EQ(engine.loadAsset<SettingsAsset>("Assets/Settings")->value, 42);
}

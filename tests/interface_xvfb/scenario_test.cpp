// The whole scenario on a real X server: the same steps with the xcb platform's windows, focus
// and event delivery.
#include "scenario/scenario.h"

#include <gtest/gtest.h>

TEST(ScenarioXvfb, FirstHourOfANewUser) {
    Scenario scenario;
    scenario.runAll();
}

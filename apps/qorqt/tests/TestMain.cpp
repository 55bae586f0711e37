#include "AppEnums.h"
#include "MetaTypes.h"
#include "QMLGuiApp.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The tests run inside the app's own application object, offscreen.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    Brannor::Velk::QMLGuiApp app(argc, argv);
    return RUN_ALL_TESTS();
}

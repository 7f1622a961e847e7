#include "ZTextLayout.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace {

// The dialogs draw text: cairo's and fontconfig's process-wide caches are
// emptied at the end so the leak checker sees only real leaks.
class DrawingEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        osmy::ZTextLayout::ReleaseCaches();
        cairo_debug_reset_static_data();
        FcFini();
    }
};

::testing::Environment* const gDrawingEnvironment = ::testing::AddGlobalTestEnvironment(new DrawingEnvironment);

} // namespace

#include "ZTextLayout.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace {

// cairo and fontconfig keep fonts in caches for the life of the process; they
// are emptied at the end so the leak checker sees only real leaks.
class ProductViewsEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        osmy::ZTextLayout::ReleaseCaches();
        cairo_debug_reset_static_data();
        FcFini();
    }
};

::testing::Environment* const gProductViewsEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProductViewsEnvironment);

} // namespace

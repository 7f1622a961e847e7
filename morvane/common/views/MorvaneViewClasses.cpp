#include "MorvaneViewClasses.h"

#include "ZApp.h"
#include "ZClassRegistry.h"
#include "ZScaleView.h"

namespace osmy {

void RegisterMorvaneViewClasses(ZApp* app)
{
    if (app == nullptr)
        return;
    ZClassRegistry* registry = app->GetClassRegistry();
    if (registry == nullptr)
        return;
    // One line per class, in the set's order; the product's own views and the
    // generic views built elsewhere join here as they are built.
    registry->RegisterStandard<ZScaleView>("ZScaleViewClass");
}

} // namespace osmy

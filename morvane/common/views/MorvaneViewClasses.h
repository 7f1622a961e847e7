#pragma once

namespace osmy {

class ZApp;

// Registers the product's view classes, and the generic views only the
// product layout names, with the application's class registry, in their
// fixed order. Called once per application that shows the editor, before it
// loads its description; the processing application does not call it.
void RegisterMorvaneViewClasses(ZApp* app);

} // namespace osmy

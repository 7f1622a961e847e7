#pragma once

namespace osmy {

class ZApp;

// Adds the windows, views and controls of this library to the framework class
// set (each once per process; the set's own order decides the registration
// order) and makes the string view the stand-in for a registered class that
// is not a view. Called at module attach, before any application is made.
void AddViewFrameworkClasses();

} // namespace osmy

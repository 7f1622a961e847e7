#pragma once

namespace osmy::test {
// How often this test binary opened an X display.
int GetXOpenDisplayCalls();
}

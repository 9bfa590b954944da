// Compiled with the widgets' include folders by the include-direction check (tests/CMakeLists.txt):
// the control, a widget including a widget header, must compile.
#include "ui/window_host.h"

// Compiled with the widgets' include folders by the include-direction check (tests/CMakeLists.txt):
// a widget may not see the main window's headers, so this must fail to compile.
#include "app/main_window.h"

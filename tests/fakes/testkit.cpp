#include "fakes/testkit.h"

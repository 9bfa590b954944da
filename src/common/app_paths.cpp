/*
 * Keeps the process's one set of paths, created on first use.
 */
#include "common/app_paths.h"

namespace rc {

AppPaths& app_paths() {
    static AppPaths paths;
    return paths;
}

}  // namespace rc

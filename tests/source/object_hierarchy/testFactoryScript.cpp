/*
 * Hands out one shared tFactoryScript, built on the first factoryScript() call.
 */
#include "tests/source/object_hierarchy/testFactories.h"

namespace qztest {

tFactoryScript& factoryScript() {
    static tFactoryScript s_script;
    return s_script;
}

} // namespace qztest

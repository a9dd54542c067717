/*
 * Defines the worker-thread base's empty run, which returns without setting the finished flag.
 */
#include "source/object_hierarchy/iObjectThread.h"

namespace nQZPXISYSEXPERT_4_0_1 {

iObjectThread::~iObjectThread() = default;

void iObjectThread::run() {}

} // namespace nQZPXISYSEXPERT_4_0_1

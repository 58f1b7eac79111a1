/*
 * Asks the current host services for the context on each call; nothing is cached here.
 */
#include "host/HXEContext.h"

#include "host/Host.h"

std::shared_ptr<HXEContext> HXEContext::defaultContext() { return host::services().defaultContext(); }

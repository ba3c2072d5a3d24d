/*
 * The link state is read from the test hook once, at construction.
 */
#include "plugin/core/TestHookLink.h"

#include "platform/TestHooks.h"

TestHookLink::TestHookLink()
    : m_state(TestHooks::linkState())
{
}

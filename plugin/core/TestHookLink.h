#pragma once

#include "plugin/core/ISimulatorLink.h"

// The link state given by the VE_TEST_LINK_STATE hook; with the hook unset the
// link never runs, so the server answers every request but hello as not ready.
class TestHookLink : public ISimulatorLink
{
public:
    TestHookLink();
    int linkState() const override { return m_state; }

private:
    int m_state;
};

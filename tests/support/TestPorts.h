#pragma once

#include <QtGlobal>

namespace TestPorts {

// The first of `count` consecutive loopback ports, free for TCP and UDP, for
// this test or a program it starts to bind later; 0 when none is found.
//
// Under CTest each test has a block of ports of its own (VE_TEST_PORT_BASE,
// below the system's range for ports it picks itself), so between this call
// and the bind no other test is handed the same port, and no connection takes
// it as its own end. Run by hand, a test gets ports the system picks.
quint16 freePort(int count = 1);

} // namespace TestPorts

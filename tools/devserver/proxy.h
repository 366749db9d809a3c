// A forward proxy on 127.0.0.1 that knows only CONNECT, so that tests can put
// the launcher's client behind a proxy the way players' networks do. It opens
// tunnels to loopback ports only, never to another host.
#pragma once

#include "state.h"

namespace devserver {

// Listens on 127.0.0.1:`port` (0: the system chooses) and serves each
// connection on a thread of its own until the process ends. The port, or -1
// when it cannot listen.
int start_connect_proxy(int port, State& state);

}  // namespace devserver

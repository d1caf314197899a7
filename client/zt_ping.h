#pragma once

#include "foundation/zt_string.h"

// Asks a peer to identify itself. On a reply with tag 1, out becomes the
// peer's address and what it says of itself: an old peer's error text, or its
// MAC address and introduction; a peer without content gets a version marker
// after the address. Any other content leaves out as it was and still answers
// true. Every other outcome answers false and leaves out unchanged.

// The supervisor: host when one is given (for this call only), else the
// supervisor override, else the supervisor found as usual.
bool ztping(ZtString& out, const ZtString* host = nullptr);
// The worker on host, on the configured worker port.
bool ztworkerping(const ZtString& host, ZtString& out);
// Whatever listens on host and port.
bool zthostping(const ZtString& host, int port, ZtString& out);

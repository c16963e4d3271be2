// The test seam of the HTTPS layer: a local server on another port, with its own certificate
// authority and a short read time-out. Production never calls it and keeps 443, the system store
// and the library's 5 s read time-out.
#pragma once

#include <string>

struct HttpsTransport {
    int port = 443;
    std::string caFile; // empty: the system's certificate store
    long readTimeoutSeconds = 5;
};

// Applies to requests started afterwards.
void setHttpsTransportForTests(const HttpsTransport& transport);
